// The process's USB drive watcher. On this host a drive is a mounted file system on a removable
// disk or on the USB bus; its drive name and root path are its mount point in the system's
// backslash form, so the same disk mounted at another place is another drive. One thread waits on
// the mount table and re-reads it after each change.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "agents/usb/USBDriveWatcher.h"

namespace DVPlatform {
class MountTableMonitor;
}

namespace USBDriveWatcherLocal {

class WinUSBDriveWatcher : public DraveneMIMEEngineCommon::USBDriveWatcher {
public:
    // Made on the first call; the start-up controller makes that call before other threads.
    static WinUSBDriveWatcher* Instance();

    WinUSBDriveWatcher();
    ~WinUSBDriveWatcher() override;

    void StartMonitoring() override;
    void StopMonitoring() override;
    std::u16string GetDriveRootPath(const std::string& driveName) override;
    std::u16string GetDriveSpaceText(const std::string& driveName) override;
    std::u16string GetDriveLabel(const std::string& driveName) override;

    // Tests mount labelled images through loop devices, which report themselves fixed.
    static void SetAcceptLoopDevices(bool accept);

    // Reads the mount table and records arrivals and forgets removals (the monitor thread's work).
    void RescanDrives();

private:
    void RecordDrive(const std::string& driveName, const std::string& mountPoint, const std::string& device);
    void ForgetDrive(const std::string& driveName);

    std::unique_ptr<DVPlatform::MountTableMonitor> monitor;
    std::map<std::string, std::u16string> rootPaths;
    std::map<std::string, std::u16string> spaceTexts;
    std::map<std::string, std::u16string> labels;
    // Device of each recorded drive, so a remount of another disk at the same place is seen.
    std::map<std::string, std::string> devices;
    static std::atomic<bool> acceptLoopDevices;
};

}  // namespace USBDriveWatcherLocal
