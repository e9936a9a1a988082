// The drive watcher over the mount table, in a private mount namespace with loop-mounted,
// labelled ext4 and vfat images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "platform/RemovableVolumes.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using USBDriveWatcherLocal::WinUSBDriveWatcher;
using USBTest::MountedImage;
using USBTest::RecordingHandler;
using USBTest::WaitUntil;

bool Lists(WinUSBDriveWatcher& watcher, const std::string& drive)
{
    auto drives = watcher.GetDrives();
    return std::find(drives.begin(), drives.end(), drive) != drives.end();
}

// The space text as the watcher must give it, from what df reports.
std::string SpaceTextFromDf(const std::filesystem::path& mountPoint)
{
    std::string figures = USBTest::RunCommand("df -B1 --output=size,avail " + mountPoint.string() + " | tail -1");
    unsigned long long size = 0, available = 0;
    std::sscanf(figures.c_str(), "%llu %llu", &size, &available);
    char text[128];
    std::snprintf(text, sizeof text, "Capacity: %.2f GB\nAvailable: %.2f GB",
                  static_cast<double>(std::ldexp(static_cast<float>(size), -30)),
                  static_cast<double>(std::ldexp(static_cast<float>(available), -30)));
    return text;
}

using USBDriveWatcherNamespace = USBTest::MountNamespaceTest;

TEST_F(USBDriveWatcherNamespace, ArrivalRemovalAndMountElsewhere)
{
    if (!inside)
        return;
    VelmoorTest::TempDir folder;
    MountedImage ext4(folder / "ext4.img", "ext4", "VMREXT");
    MountedImage vfat(folder / "stick.img", USBTest::StickFileSystem(), "VMRFAT");
    WinUSBDriveWatcher watcher;
    auto handler = std::make_shared<RecordingHandler>();
    watcher.RegisterHandler(handler);
    // Registering the same handler again keeps one entry and tells it nothing more.
    watcher.RegisterHandler(handler);
    EXPECT_EQ(handler->Updates(), 1);
    watcher.StartMonitoring();
    watcher.StartMonitoring();

    ASSERT_TRUE(ext4.Mount(folder / "first"));
    std::string first = ext4.DriveName();
    ASSERT_TRUE(WaitUntil([&] { return Lists(watcher, first); }));
    ASSERT_TRUE(vfat.Mount(folder / "second"));
    std::string second = vfat.DriveName();
    ASSERT_TRUE(WaitUntil([&] { return Lists(watcher, second); }));

    auto drives = watcher.GetDrives();
    auto at = std::find(drives.begin(), drives.end(), first);
    ASSERT_NE(at, drives.end());
    EXPECT_EQ(std::find(at, drives.end(), second) - at, 1) << "drives are listed in the order they arrived";
    EXPECT_EQ(first.front(), '\\');
    EXPECT_EQ(DVPlatform::ToUTF8(watcher.GetDriveRootPath(first)), first);
    EXPECT_EQ(DVPlatform::ToUTF8(watcher.GetDriveLabel(first)), USBTest::RunCommand("blkid -s LABEL -o value " + ext4.Device()));
    EXPECT_EQ(DVPlatform::ToUTF8(watcher.GetDriveLabel(first)), "VMREXT");
    EXPECT_EQ(DVPlatform::ToUTF8(watcher.GetDriveLabel(second)), "VMRFAT");
    EXPECT_EQ(DVPlatform::ToUTF8(watcher.GetDriveSpaceText(first)), SpaceTextFromDf(folder / "first"));
    EXPECT_EQ(DVPlatform::ToUTF8(watcher.GetDriveSpaceText(second)), SpaceTextFromDf(folder / "second"));

    ext4.Unmount();
    ASSERT_TRUE(WaitUntil([&] { return !Lists(watcher, first); }));
    EXPECT_EQ(handler->Ejected(), std::vector<std::string>{first});
    EXPECT_EQ(watcher.GetDriveRootPath(first), u"");
    EXPECT_EQ(watcher.GetDriveLabel(first), u"");

    // The same disk at another place is another drive.
    ASSERT_TRUE(ext4.Mount(folder / "elsewhere"));
    std::string elsewhere = ext4.DriveName();
    EXPECT_NE(elsewhere, first);
    ASSERT_TRUE(WaitUntil([&] { return Lists(watcher, elsewhere); }));
    EXPECT_EQ(DVPlatform::ToUTF8(watcher.GetDriveLabel(elsewhere)), "VMREXT");

    watcher.StopMonitoring();
    watcher.StopMonitoring();
    EXPECT_EQ(watcher.GetDriveRootPath(elsewhere), u"") << "the tables are cleared";
    EXPECT_TRUE(Lists(watcher, elsewhere)) << "the drive list stays";
    // Unregistered, the handler hears nothing more.
    watcher.UnregisterHandler(handler);
    int updates = handler->Updates();
    watcher.StartMonitoring();
    vfat.Unmount();
    ASSERT_TRUE(WaitUntil([&] { return !Lists(watcher, second); }));
    EXPECT_EQ(handler->Updates(), updates);
    EXPECT_EQ(handler->Ejected().size(), 1u);
    watcher.StopMonitoring();
}

TEST_F(USBDriveWatcherNamespace, RegisteredDriveArrivingReadOnly)
{
    if (!inside)
        return;
    VelmoorTest::TempDir folder;
    VelmoorTest::ProfileTestDatabase db;
    USBTest::CreateAgentAttributes(db.Db());
    USBTest::ScopedDirectory scope;
    auto profile = std::make_shared<USBTest::SnapshotProfile>(u"Mail", "profile-uid", u"");
    scope.directory->AddProfile("local-agent", profile);
    MountedImage ext4(folder / "ext4.img", "ext4", "VMRRO");
    ASSERT_TRUE(ext4.Mount(folder / "stick"));
    WinUSBDriveWatcher watcher;
    watcher.StartMonitoring();
    std::string drive = ext4.DriveName();
    ASSERT_TRUE(WaitUntil([&] { return Lists(watcher, drive); }));
    auto manager = std::make_shared<VMRAppCommon::AutoSnapshotUSBManager>(db.Db(), &watcher);
    std::string configurationUID = manager->GetConfigurationUID(drive);
    ASSERT_EQ(manager->AddProfileConfiguration({"Stick", configurationUID, true, "local-agent", "profile-uid"}), 0);
    ASSERT_EQ(manager->GetSnapshotAgents().size(), 1u);

    // Unplugged, then back at another place and write-protected: the file is found, the copy fails.
    watcher.RegisterHandler(manager);
    ext4.Unmount();
    ASSERT_TRUE(WaitUntil([&] { return manager->GetSnapshotAgents().empty(); }));
    VelmoorTest::LogCapture log;
    ASSERT_TRUE(ext4.Mount(folder / "again", true));
    ASSERT_TRUE(WaitUntil([&] { return manager->GetSnapshotAgents().size() == 1; }));
    auto agent = manager->GetSnapshotAgents().front();
    EXPECT_EQ(agent->targetFolder, DVPlatform::FromHostPath((folder / "again" / "__VelmoorProfile__" / "Mail.vla").string()));
    ASSERT_TRUE(WaitUntil([&] { return log.Count("ERROR: SnapshotAgent::CopyProfileSnapshot - ") == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !agent->IsRunning(); }));
    EXPECT_EQ(agent->GetStatus(), 2);
    EXPECT_EQ(profile->ExportCount(), 0u);
    watcher.UnregisterHandler(manager);
    watcher.StopMonitoring();
    manager->Clear();
}

TEST(USBDriveWatcher, LoopDevicesCountOnlyWithTheTestSwitch)
{
    for (const auto& volume : DVPlatform::ListRemovableVolumes(false))
        EXPECT_NE(volume.device.rfind("/dev/loop", 0), 0u) << volume.device;
}

TEST(USBDriveWatcher, UnknownDrivesGiveEmptyTexts)
{
    WinUSBDriveWatcher watcher;
    auto handler = std::make_shared<RecordingHandler>();
    EXPECT_TRUE(watcher.UnregisterHandler(handler));
    EXPECT_EQ(watcher.GetDriveRootPath("\\nowhere"), u"");
    EXPECT_EQ(watcher.GetDriveSpaceText("\\nowhere"), u"");
    EXPECT_EQ(watcher.GetDriveLabel("\\nowhere"), u"");
    std::string label = "unchanged";
    EXPECT_FALSE(DVPlatform::ReadVolumeLabel("/nonexistent/device", label));
    uint64_t total = 0, available = 0;
    EXPECT_FALSE(DVPlatform::ReadVolumeSpace("/nonexistent/folder", total, available));
}

}  // namespace
