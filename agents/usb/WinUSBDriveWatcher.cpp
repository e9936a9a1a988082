#include "agents/usb/WinUSBDriveWatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "platform/RemovableVolumes.h"

namespace USBDriveWatcherLocal {

std::atomic<bool> WinUSBDriveWatcher::acceptLoopDevices {false};

namespace {

std::u16string DriveSpaceText(const std::string& mountPoint)
{
    uint64_t total = 0;
    uint64_t available = 0;
    if (!DVPlatform::ReadVolumeSpace(mountPoint, total, available))
        return u"Disk space and free space not determined.";
    char text[128];
    std::snprintf(text, sizeof text, "Capacity: %.2f GB\nAvailable: %.2f GB",
                  static_cast<double>(std::ldexp(static_cast<float>(total), -30)),
                  static_cast<double>(std::ldexp(static_cast<float>(available), -30)));
    return DVPlatform::FromUTF8(text);
}

}  // namespace

WinUSBDriveWatcher* WinUSBDriveWatcher::Instance()
{
    static WinUSBDriveWatcher watcher;
    return &watcher;
}

WinUSBDriveWatcher::WinUSBDriveWatcher() = default;

WinUSBDriveWatcher::~WinUSBDriveWatcher()
{
    StopMonitoring();
}

void WinUSBDriveWatcher::SetAcceptLoopDevices(bool accept)
{
    acceptLoopDevices = accept;
}

void WinUSBDriveWatcher::StartMonitoring()
{
    // Before the lock: stopping waits for the monitor thread, which takes the lock for each change.
    StopMonitoring();
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    RescanDrives();
    monitor = std::make_unique<DVPlatform::MountTableMonitor>([this] { RescanDrives(); });
    if (!monitor->Start()) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: WinUSBDriveWatcher::StartMonitoring failed. Could not watch the mount table.\n");
        StopMonitoring();
    }
}

void WinUSBDriveWatcher::StopMonitoring()
{
    std::unique_ptr<DVPlatform::MountTableMonitor> stopping;
    {
        std::lock_guard<std::recursive_mutex> lock(watcherLock);
        stopping = std::move(monitor);
    }
    // The monitor thread takes the watcher lock for each change: wait for it without holding
    // the lock.
    if (stopping)
        stopping->Stop();
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    rootPaths.clear();
    spaceTexts.clear();
    labels.clear();
    devices.clear();
}

void WinUSBDriveWatcher::RescanDrives()
{
    std::vector<DVPlatform::MountedVolume> volumes = DVPlatform::ListRemovableVolumes(acceptLoopDevices.load());
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    std::set<std::string> mounted;
    for (const auto& volume : volumes) {
        std::string driveName = DVPlatform::ToUTF8(DVPlatform::FromHostPath(volume.mountPoint));
        if (!mounted.insert(driveName).second)
            continue;
        auto known = devices.find(driveName);
        if (known == devices.end() || known->second != volume.device)
            RecordDrive(driveName, volume.mountPoint, volume.device);
    }
    std::vector<std::string> gone;
    for (const auto& drive : drives)
        if (mounted.count(drive) == 0)
            gone.push_back(drive);
    for (const auto& drive : gone)
        ForgetDrive(drive);
}

void WinUSBDriveWatcher::RecordDrive(const std::string& driveName, const std::string& mountPoint,
                                     const std::string& device)
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    if (std::find(drives.begin(), drives.end(), driveName) == drives.end())
        drives.push_back(driveName);
    rootPaths[driveName] = DVPlatform::FromHostPath(mountPoint);
    spaceTexts[driveName] = DriveSpaceText(mountPoint);
    std::string label;
    labels[driveName] = DVPlatform::ReadVolumeLabel(device, label) ? DVPlatform::FromUTF8(label)
                                                                   : DVPlatform::FromUTF8(driveName);
    devices[driveName] = device;
    NotifyDriveStatusUpdated();
}

void WinUSBDriveWatcher::ForgetDrive(const std::string& driveName)
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    auto found = std::find(drives.begin(), drives.end(), driveName);
    if (found == drives.end())
        return;
    drives.erase(found);
    rootPaths.erase(driveName);
    spaceTexts.erase(driveName);
    labels.erase(driveName);
    devices.erase(driveName);
    NotifyPostEject(driveName);
}

std::u16string WinUSBDriveWatcher::GetDriveRootPath(const std::string& driveName)
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    auto found = rootPaths.find(driveName);
    return found == rootPaths.end() ? std::u16string() : found->second;
}

std::u16string WinUSBDriveWatcher::GetDriveSpaceText(const std::string& driveName)
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    auto found = spaceTexts.find(driveName);
    return found == spaceTexts.end() ? std::u16string() : found->second;
}

std::u16string WinUSBDriveWatcher::GetDriveLabel(const std::string& driveName)
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    auto found = labels.find(driveName);
    return found == labels.end() ? std::u16string() : found->second;
}

}  // namespace USBDriveWatcherLocal
