// Doubles of the agent manager, an agent and its profile manager for the USB auto-copy tests, a
// profile whose snapshot export only counts and marks its runs, and the private mount namespace
// in which the drive tests mount labelled images.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agents/usb/IUSBDriveNotificationHandler.h"
#include "agents/usb/USBDriveWatcher.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "assets/StorageLocation.h"
#include "platform/HostPath.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/profiles/engine/MemoryProfile.h"

namespace USBTest {

// A ready profile whose export writes one marker file into the snapshot location.
class SnapshotProfile : public ProfileEngineTest::MemoryProfile {
public:
    SnapshotProfile(std::u16string name, std::string uid, std::u16string dataFolder)
        : MemoryProfile(std::move(name), std::move(uid), std::move(dataFolder), VMRAppCommon::ProfileKindBackup)
    {
        status = VMRAppCommon::ProfileReady;
    }
    void SetStatusForTest(int value) { status = value; }
    int ExportSnapshot(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location,
                       std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>,
                       std::shared_ptr<std::vector<uint8_t>>,
                       std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption>) override
    {
        std::ofstream(DVPlatform::ToHostPath(location->GetPath().path) + "/snapshot.marker") << "copied";
        {
            std::lock_guard<std::mutex> hold(lock);
            exportedTo.push_back(location->GetPath().path);
        }
        exports.notify_all();
        return exportResult;
    }
    // Waits with a bound for the given number of exports.
    bool WaitForExports(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return exports.wait_for(hold, std::chrono::seconds(20), [&] { return exportedTo.size() >= count; });
    }
    size_t ExportCount()
    {
        std::lock_guard<std::mutex> hold(lock);
        return exportedTo.size();
    }

    std::mutex lock;
    std::condition_variable exports;
    std::vector<std::u16string> exportedTo;
    int exportResult = 0;
};

// Publishes an agent manager double for one test and withdraws it afterwards.
class ScopedDirectory {
public:
    ScopedDirectory() : directory(std::make_shared<AgentDoubles::AgentManager>())
    {
        VMRAppCommon::SetAgentManager(directory);
    }
    ~ScopedDirectory() { VMRAppCommon::SetAgentManager(nullptr); }
    std::shared_ptr<AgentDoubles::AgentManager> directory;
};

// Records the watcher's calls.
class RecordingHandler : public DraveneMIMEEngineCommon::IUSBDriveNotificationHandler {
public:
    void DriveStatusUpdated() override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++updates;
    }
    bool PreEject(const std::string&) override { return true; }
    void PostEject(const std::string& driveName) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ejected.push_back(driveName);
    }
    int Updates()
    {
        std::lock_guard<std::mutex> hold(lock);
        return updates;
    }
    std::vector<std::string> Ejected()
    {
        std::lock_guard<std::mutex> hold(lock);
        return ejected;
    }

    std::mutex lock;
    int updates = 0;
    std::vector<std::string> ejected;
};

// Polls with a bound; true once the condition holds.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

inline bool HaveCommand(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Inside the private namespace: true. Outside: runs this very test again inside a new private
// mount namespace and returns false after checking its outcome (or skipping with the reason).
inline bool InsidePrivateMountNamespace(std::string& skipReason)
{
    if (std::getenv("VELMOOR_USB_MOUNT_NAMESPACE") != nullptr)
        return true;
    if (geteuid() != 0)
        skipReason = "mounting images needs root";
    else if (!std::filesystem::exists("/dev/loop-control"))
        skipReason = "no loop devices";
    else if (!HaveCommand("unshare") || !HaveCommand("mkfs.vfat") || !HaveCommand("mkfs.ext4") || !HaveCommand("blkid"))
        skipReason = "unshare, mkfs.vfat (dosfstools), mkfs.ext4 or blkid missing";
    else if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
        skipReason = "no permission to make a mount namespace";
    if (!skipReason.empty())
        return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    std::string output = std::filesystem::temp_directory_path() / ("velmoor-usb-" + std::to_string(getpid()) + ".log");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = "unshare -m --propagation private env VELMOOR_USB_MOUNT_NAMESPACE=1 " + self +
                          " --gtest_filter=" + filter + " >" + output + " 2>&1";
    int outcome = std::system(command.c_str());
    std::ifstream log(output);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    std::filesystem::remove(output);
    EXPECT_EQ(outcome, 0) << text;
    return false;
}

// A test that mounts images: its body runs again inside a private mount namespace (`inside` there),
// with loop devices counted as drives; outside it only checks that run, or skips with the reason.
class MountNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        inside = InsidePrivateMountNamespace(reason);
        if (!reason.empty())
            GTEST_SKIP() << reason;
        USBDriveWatcherLocal::WinUSBDriveWatcher::SetAcceptLoopDevices(true);
    }
    void TearDown() override { USBDriveWatcherLocal::WinUSBDriveWatcher::SetAcceptLoopDevices(false); }
    bool inside = false;
};

// The kernel mounts this file system (a container's kernel may lack vfat).
inline bool KernelMounts(const std::string& type)
{
    std::ifstream list("/proc/filesystems");
    std::string line;
    while (std::getline(list, line))
        if (line.size() >= type.size() && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
            (line.size() == type.size() || line[line.size() - type.size() - 1] == '\t'))
            return true;
    return false;
}

// The second file system of the drive tests: vfat, as on most USB sticks, when the kernel has it.
inline std::string StickFileSystem()
{
    if (KernelMounts("vfat"))
        return "vfat";
    std::printf("[ NOTE     ] this kernel cannot mount vfat; the second image is ext2\n");
    return "ext2";
}

// A labelled file-system image mounted through a loop device inside the namespace.
class MountedImage {
public:
    MountedImage(std::filesystem::path image, std::string type, std::string label)
        : image_(std::move(image)), type_(std::move(type))
    {
        std::system(("truncate -s 16M " + image_.string()).c_str());
        std::string make = type_ == "vfat" ? "mkfs.vfat -n " + label + " "
                                           : "mkfs." + type_ + " -q -F -L " + label + " ";
        EXPECT_EQ(std::system((make + image_.string() + " >/dev/null 2>&1").c_str()), 0);
    }
    ~MountedImage() { Unmount(); }
    bool Mount(const std::filesystem::path& at, bool readOnly = false)
    {
        Unmount();
        std::filesystem::create_directories(at);
        std::string options = readOnly ? "loop,ro" : "loop";
        if (std::system(("mount -o " + options + " " + image_.string() + " " + at.string()).c_str()) != 0)
            return false;
        mountedAt_ = at;
        return true;
    }
    void Unmount()
    {
        if (!mountedAt_.empty())
            std::system(("umount " + mountedAt_.string()).c_str());
        mountedAt_.clear();
    }
    std::string Device() const { return RunCommand("findmnt -no SOURCE " + mountedAt_.string()); }
    // The system form of the mount point: the drive's name and root path.
    std::string DriveName() const { return DVPlatform::ToUTF8(DVPlatform::FromHostPath(mountedAt_.string())); }

private:
    std::filesystem::path image_;
    std::string type_;
    std::filesystem::path mountedAt_;
};

}  // namespace USBTest

namespace USBTest {

// Drives whose roots are folders of the test: named and rooted as the caller says.
class FolderWatcher : public DraveneMIMEEngineCommon::USBDriveWatcher {
public:
    void StartMonitoring() override {}
    void StopMonitoring() override {}
    void Attach(const std::string& driveName, const std::filesystem::path& root)
    {
        std::lock_guard<std::recursive_mutex> hold(watcherLock);
        if (std::find(drives.begin(), drives.end(), driveName) == drives.end())
            drives.push_back(driveName);
        roots[driveName] = DVPlatform::FromHostPath(root.string());
        NotifyDriveStatusUpdated();
    }
    void Detach(const std::string& driveName)
    {
        std::lock_guard<std::recursive_mutex> hold(watcherLock);
        drives.erase(std::remove(drives.begin(), drives.end(), driveName), drives.end());
        roots.erase(driveName);
        NotifyPostEject(driveName);
    }
    std::u16string GetDriveRootPath(const std::string& driveName) override
    {
        std::lock_guard<std::recursive_mutex> hold(watcherLock);
        auto found = roots.find(driveName);
        return found == roots.end() ? std::u16string() : found->second;
    }
    std::u16string GetDriveSpaceText(const std::string&) override { return u"Capacity: 1.00 GB\nAvailable: 1.00 GB"; }
    std::u16string GetDriveLabel(const std::string& driveName) override { return DVPlatform::FromUTF8("label of " + driveName); }

    std::map<std::string, std::u16string> roots;
};

// The part of the agent database the auto-copy uses: the attributes table beside its own.
inline void CreateAgentAttributes(sqlite3* db)
{
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS 'DBAttributes' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
                 "'KEY' TEXT, 'VALUE' TEXT)",
                 nullptr, nullptr, nullptr);
}

// Every path below the folder, relative, except what lies under `except`.
inline std::vector<std::string> TreeOutside(const std::filesystem::path& root, const std::string& except)
{
    std::vector<std::string> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string relative = std::filesystem::relative(it->path(), root).string();
        if (relative == except || relative.rfind(except + "/", 0) == 0)
            continue;
        entries.push_back(relative);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace USBTest
