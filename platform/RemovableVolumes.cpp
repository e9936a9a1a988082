/*
 * Finds mounted volumes on removable or USB disks by matching libmount's mount table against
 * sysfs, and reads their space through statvfs and their label through libblkid. The list is a
 * snapshot taken at each call. The monitor is separate from it: its thread sleeps in poll on two
 * handles, one from libmount for table changes and one eventfd that Stop writes to. It reports
 * only that something changed, so the receiver has to ask for the list again.
 */
#include "platform/RemovableVolumes.h"

#include <blkid/blkid.h>
#include <libmount/libmount.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace DVPlatform {

namespace {

// Empty when the path does not exist or cannot be resolved; callers test for that.
std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sysfs folder of the whole disk that holds a block device (the device itself when it is a
// disk).
std::string DiskSysfsFolder(const std::string& device)
{
    // Entries in /sys/class/block are links into the device tree. Resolving one gives the real
    // path, which names the controllers above the disk and, for a partition, the disk's folder as
    // its parent.
    std::string folder = ResolvedPath("/sys/class/block/" + BaseName(device));
    if (folder.empty())
        return {};
    // Only a partition's folder holds a "partition" file. The "removable" attribute belongs to the
    // whole disk, so ".../block/sdb/sdb1" is cut to ".../block/sdb".
    if (access((folder + "/partition").c_str(), F_OK) == 0) {
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            return {};
        folder.resize(slash);
    }
    return folder;
}

bool IsRemovableDevice(const std::string& device, bool acceptLoopDevices)
{
    std::string name = BaseName(device);
    if (acceptLoopDevices && name.rfind("loop", 0) == 0)
        return true;
    std::string disk = DiskSysfsFolder(device);
    if (disk.empty())
        return false;
    if (FirstLine(disk + "/removable") == "1")
        return true;
    // A USB hard disk reports itself fixed; its device path runs through the USB controller.
    return disk.find("/usb") != std::string::npos;
}

}  // namespace

std::vector<MountedVolume> ListRemovableVolumes(bool acceptLoopDevices)
{
    std::vector<MountedVolume> volumes;
    libmnt_table* table = mnt_new_table();
    if (table == nullptr)
        return volumes;
    if (mnt_table_parse_mtab(table, nullptr) == 0) {
        libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
        libmnt_fs* fs = nullptr;
        while (iter != nullptr && mnt_table_next_fs(table, iter, &fs) == 0) {
            const char* source = mnt_fs_get_source(fs);
            const char* target = mnt_fs_get_target(fs);
            if (source == nullptr || target == nullptr || mnt_fs_is_pseudofs(fs) || mnt_fs_is_netfs(fs))
                continue;
            std::string device = source;
            if (device.rfind("/dev/", 0) != 0)
                continue;
            // Links such as those under /dev/disk resolve to the kernel's name, which the sysfs
            // lookup needs. If resolving fails, the name from the table is kept.
            std::string resolved = ResolvedPath(device);
            if (!resolved.empty())
                device = resolved;
            if (!IsRemovableDevice(device, acceptLoopDevices))
                continue;
            MountedVolume volume;
            volume.mountPoint = target;
            volume.device = device;
            const char* options = mnt_fs_get_vfs_options(fs);
            // The lookup matches whole option names and returns 0 when found, so
            // "errors=remount-ro" does not count as "ro".
            volume.readOnly = options != nullptr && mnt_optstr_get_option(options, "ro", nullptr, nullptr) == 0;
            volumes.push_back(std::move(volume));
        }
        mnt_free_iter(iter);
    }
    mnt_unref_table(table);
    return volumes;
}

bool ReadVolumeSpace(const std::string& hostPath, uint64_t& totalBytes, uint64_t& availableBytes)
{
    struct statvfs info {};
    if (statvfs(hostPath.c_str(), &info) != 0)
        return false;
    // statvfs counts blocks in units of f_frsize; widening before the multiplication keeps large
    // volumes from overflowing.
    totalBytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    availableBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

bool ReadVolumeLabel(const std::string& device, std::string& label)
{
    label.clear();
    blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
    if (probe == nullptr)
        return false;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    // Gives 0 for one clear result, 1 for nothing found and a negative value for an error or
    // conflicting signatures; the negative ones make this function return false.
    int outcome = blkid_do_safeprobe(probe);
    if (outcome == 0) {
        const char* value = nullptr;
        size_t length = 0;
        // The value belongs to the probe, so it is copied before the probe is freed. strnlen drops
        // a terminating zero that the length may include.
        if (blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 && value != nullptr)
            label.assign(value, strnlen(value, length));
    }
    blkid_free_probe(probe);
    // 1: nothing recognised on the device; a volume without a file system has no label either.
    return outcome >= 0;
}

// State shared by the owner and the monitor thread. The thread uses monitor and wakeup without a
// lock, which holds because they are set before it starts and released only after it is joined.
struct MountTableMonitor::Impl {
    std::function<void()> onChange;
    libmnt_monitor* monitor = nullptr;
    int wakeup = -1;
    std::thread thread;
    std::atomic<bool> stopping {false};

    void Run()
    {
        int monitorHandle = mnt_monitor_get_fd(monitor);
        while (!stopping.load()) {
            pollfd handles[2] = {{monitorHandle, POLLIN, 0}, {wakeup, POLLIN, 0}};
            int ready = poll(handles, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            // Any event on the wakeup handle ends the loop; its counter is never read, since Stop
            // closes the handle afterwards.
            if (ready < 0 || stopping.load() || handles[1].revents != 0)
                break;
            bool changed = false;
            // Takes all pending changes first, so a burst of mounts leads to a single call.
            while (mnt_monitor_next_change(monitor, nullptr, nullptr) == 0)
                changed = true;
            if (changed)
                onChange();
        }
    }
};

MountTableMonitor::MountTableMonitor(std::function<void()> onChange) : impl_(std::make_unique<Impl>())
{
    impl_->onChange = std::move(onChange);
}

MountTableMonitor::~MountTableMonitor()
{
    Stop();
}

bool MountTableMonitor::Start()
{
    // Ends an earlier run, so a second Start replaces the thread instead of assigning over a
    // joinable one, which would terminate the program.
    Stop();
    impl_->monitor = mnt_new_monitor();
    impl_->wakeup = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl_->monitor == nullptr || impl_->wakeup < 0 || mnt_monitor_enable_kernel(impl_->monitor, 1) != 0 ||
        mnt_monitor_get_fd(impl_->monitor) < 0) {
        // Releases whichever of the two handles was obtained.
        Stop();
        return false;
    }
    // The Stop above left the flag set; unless it is cleared before the thread starts, Run would
    // return at once.
    impl_->stopping = false;
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void MountTableMonitor::Stop()
{
    // The order matters: set the flag, wake the thread, join it, then free what it was using.
    // Repeated calls are harmless, because each handle is reset once released.
    impl_->stopping = true;
    if (impl_->thread.joinable()) {
        uint64_t one = 1;
        // poll waits without a timeout, so the flag alone would not be noticed until the next
        // mount change.
        [[maybe_unused]] ssize_t written = write(impl_->wakeup, &one, sizeof one);
        impl_->thread.join();
    }
    if (impl_->monitor != nullptr) {
        mnt_unref_monitor(impl_->monitor);
        impl_->monitor = nullptr;
    }
    if (impl_->wakeup >= 0) {
        close(impl_->wakeup);
        impl_->wakeup = -1;
    }
}

}  // namespace DVPlatform
