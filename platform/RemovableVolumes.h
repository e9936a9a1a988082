// Mounted removable volumes of the host: which mounted file systems sit on a removable disk or on
// the USB bus, their labels and space, and a thread that reports every change of the mount table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DVPlatform {

struct MountedVolume {
    std::string mountPoint;  // host path
    std::string device;      // the block device, links resolved ("/dev/sdb1")
    bool readOnly = false;
};

// The mounted file systems whose disk the kernel reports removable or that hang below a USB
// controller, in mount-table order. Loop devices report themselves fixed; with acceptLoopDevices
// they count too (tests mount labelled images through them).
std::vector<MountedVolume> ListRemovableVolumes(bool acceptLoopDevices);

// Capacity and the bytes an unprivileged caller may still use, from statvfs; false when the
// volume cannot be asked.
bool ReadVolumeSpace(const std::string& hostPath, uint64_t& totalBytes, uint64_t& availableBytes);

// The file-system label that libblkid reads from the device; false when the device cannot be
// probed. A volume without a label gives true and an empty label.
bool ReadVolumeLabel(const std::string& device, std::string& label);

// Watches the mount table on a thread of its own and calls the function after every change
// (several changes close together may give one call). The function runs on the monitor thread.
class MountTableMonitor {
public:
    explicit MountTableMonitor(std::function<void()> onChange);
    // Stops the thread.
    ~MountTableMonitor();
    MountTableMonitor(const MountTableMonitor&) = delete;
    MountTableMonitor& operator=(const MountTableMonitor&) = delete;

    // False with nothing started when libmount cannot watch the table.
    bool Start();
    // Returns once the thread has left; the function is not called after that. Not from inside
    // the function itself.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace DVPlatform
