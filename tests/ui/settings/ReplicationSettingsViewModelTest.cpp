// The replication page of one backup store and the new-location helper it shares with the
// settings window: archive names made unique in the picked folder, the reasons of a failure, the
// picker roots of the spaces, reordering, and relocation within the space the folder was picked in.
#include "ui/settings/ReplicationSettingsViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "agents/spaces/SpaceStorageLocation.h"
#include "platform/HostPath.h"
#include "streams/fs/OperationStatus.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dashboard/DashboardDoubles.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/ListItems.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/MirrorLocations.h"

namespace ReplicationSettingsTests {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;

// Uid under which the fixture registers the local disk space. New and relocated local locations
// must report it from GetSpaceUID, although the picker signal for that space carries an empty uid.
constexpr const char* kLocalDisk = "com.orvane.space.localdisk";

// Fixture that installs a test space manager with one local space and two others, S-FTP and
// S-CLOUD, rooted in real folders under the temp directory. What the page does to a space can
// therefore be checked with plain std::filesystem calls, with no server involved.
class Replication : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The space manager is global, so the installed one is kept here before SetSpaceManager
        // replaces it, and TearDown can put it back for whatever runs next.
        previous_ = GetSpaceManager();
        spaces = std::make_shared<DashboardTest::TestSpaceManager>();
        spaces->Add(kLocalDisk, u"On My Computer", 0, true, u"");
        fs::create_directories(temp / "ftp");
        fs::create_directories(temp / "cloud");
        spaces->Add("S-FTP", u"Office FTP", 1, true, Host(temp / "ftp"));
        spaces->Add("S-CLOUD", u"Drive", 2, true, Host(temp / "cloud"));
        SetSpaceManager(spaces);
    }
    void TearDown() override
    {
        // Leftover work is drained while the test's spaces are still installed; after the swap it
        // would look up uids such as S-CLOUD in the wrong manager.
        Drain();
        SetSpaceManager(previous_);
        UiTest::TearDown();
    }
    static std::u16string Host(const fs::path& path) { return DVPlatform::FromHostPath(path.string()); }
    static DVFileSystem::DVPath Local(const fs::path& path)
    {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), Host(path));
    }
    // Builds a location as if loaded from the settings, with an id of its own. The override and
    // the flags can be set because relocation has to carry both over, while a newly made location
    // starts with an empty id.
    std::shared_ptr<SpaceStorageLocation> Location(const std::string& space, const std::u16string& path,
                                                   const std::string& uid, int override_ = 0, uint64_t flags = 0)
    {
        return std::make_shared<SpaceStorageLocation>(spaces->GetSpace(space), path, 0, 0, 2, uid, override_, flags);
    }
    // Reduces the page's locations to their ids in list order, so a move or a removal is checked
    // with one vector comparison.
    static std::vector<std::string> UIDs(const ReplicationSettingsViewModel& page)
    {
        std::vector<std::string> uids;
        for (const auto& location : page.GetLocations())
            uids.push_back(location->locationId);
        return uids;
    }
    // Each row of the page: the space's name and its info rows' texts.
    static std::vector<std::string> Rows(ReplicationSettingsViewModel& page)
    {
        // Changes to the list may still be queued, so they are drained before the rows are read.
        Drain();
        std::vector<std::string> rows;
        for (qint64 i = 0; i < page.LocationList().GetCount(); ++i) {
            auto* item = qobject_cast<SpaceInfoItem*>(page.LocationList().getObjectAtIndex(i));
            std::string row = Utf8Text(item->GetDesc());
            // A space item without an info list gives null here; the loop then adds nothing and
            // the row is the bare name, such as "Drive".
            auto* info = qobject_cast<ItemObjectList*>(item->GetInfoList());
            for (qint64 j = 0; info && j < info->GetCount(); ++j) {
                auto* line = qobject_cast<IconInfoItem*>(info->getObjectAtIndex(j));
                row += " | " + Utf8Text(line->GetIcon()) + " " + Utf8Text(line->GetDesc());
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Must stay declared before temp: members are initialised in declaration order, and temp is
    // read from this object.
    VelmoorTest::TempDir tempDir;
    fs::path temp = tempDir.Path();
    std::shared_ptr<DashboardTest::TestSpaceManager> spaces;

private:
    std::shared_ptr<SpaceManager> previous_;
};

// Pins the exact texts. A known reason is appended straight after the full stop, with no space
// between; codes without a text of their own, such as FileNotFound, give the bare sentence.
TEST(MirrorLocations, FailureTextsByReason)
{
    const std::string start = "Unable to create mirror in the selected location.";
    const std::pair<int, std::string> cases[] = {
        {DVFileSystem::Unauthorized, start + "Authentication failed for path."},
        {DVFileSystem::PermissionDenied, start + "Permission Denied."},
        {DVFileSystem::DiskFull, start + "Selected path is full."},
        {DVFileSystem::Retry, start + "Please retry after some time."},
        {DVFileSystem::FileNotFound, start},
        {DVFileSystem::UnknownError, start},
        {DVFileSystem::PathUnavailable, start},
    };
    // All cases share one assertion line, so the code is streamed to tell which of them failed.
    for (const auto& [result, text] : cases)
        EXPECT_EQ(MirrorLocationFailureText(result), text) << result;
    // This helper joins name and seconds with a dash and adds no extension; the ".vlm" shows up in
    // the path that MakeMirrorLocation produces.
    EXPECT_EQ(MirrorArchiveName(u"Mail Backup", 1766050000), u"Mail Backup-1766050000");
}

TEST_F(Replication, ANewLocationIsAUniqueArchivePathKeptWholeInItsSpace)
{
    fs::create_directories(temp / "picked");
    std::shared_ptr<SpaceStorageLocation> made;
    // Read before the call, so the seconds in the archive name can't be smaller; the upper bound
    // leaves five seconds for a slow run.
    const auto before = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(MakeMirrorLocation(kLocalDisk, Local(temp / "picked"), u"Mail", made), DVFileSystem::Success);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetSpaceUID(), kLocalDisk);
    EXPECT_EQ(made->flags, kLocationPathIsFull);
    EXPECT_EQ(made->status, 1);
    EXPECT_EQ(made->locationId, "");
    EXPECT_EQ(made->GetReplicationModeOverride(), 0);
    const std::string name = fs::path(DVPlatform::ToHostPath(made->GetRelativePath())).filename().string();
    // These two checks assert rather than expect, because the number parsed below relies on the
    // prefix and the extension being there.
    ASSERT_EQ(name.rfind("Mail-", 0), 0u) << name;
    ASSERT_EQ(name.substr(name.size() - 4), ".vlm") << name;
    // Nine is the length of "Mail-" (5) plus ".vlm" (4). For "Mail-1766050000.vlm", 19 characters
    // long, this takes the 10 digits starting at index 5.
    const int64_t seconds = std::stoll(name.substr(5, name.size() - 9));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, before + 5);
    // Nothing is made until the settings are saved; the resolved path is the picked one, whole.
    EXPECT_TRUE(fs::is_empty(temp / "picked"));
    EXPECT_EQ(made->GetPath().path, made->GetRelativePath());

    // A name taken in the folder gets the next free one.
    std::ofstream(DVPlatform::ToHostPath(made->GetRelativePath())) << "x";
    std::shared_ptr<SpaceStorageLocation> second;
    ASSERT_EQ(MakeMirrorLocation(kLocalDisk, Local(temp / "picked"), u"Mail", second), DVFileSystem::Success);
    // Both calls usually fall within the same second, so the timestamp alone would repeat the
    // name; the file just written is what forces another.
    EXPECT_NE(second->GetRelativePath(), made->GetRelativePath());

    // An unknown space uid must give an error code and leave the caller's pointer null.
    std::shared_ptr<SpaceStorageLocation> none;
    EXPECT_NE(MakeMirrorLocation("Space-404", Local(temp / "picked"), u"Mail", none), DVFileSystem::Success);
    EXPECT_FALSE(none);
}

// The picker opens in the space's folder; "Velmoor-Archives" is made there first, except on FTP.
TEST_F(Replication, PickerRootsMakeTheArchivesFolderExceptOnFTP)
{
    auto page = MakeViewModel<ReplicationSettingsViewModel>("store", u"Mail", std::vector<ReplicationSettingsViewModel::LocationPtr>{}, false);
    auto offered = std::make_unique<ItemObjectList>(nullptr, nullptr);
    // The order matters: handleLocationAddition takes an index into this list, so 0 is the local
    // disk, 1 the FTP space and 2 the cloud space.
    for (const char* uid : {kLocalDisk, "S-FTP", "S-CLOUD"})
        offered->AddObject(static_cast<QObject*>(new SpaceInfoItem(offered.get(), spaces->GetSpace(uid))));
    page->SetAvailableSpaces(offered.get());
    // Arguments of the recorded signal: 0 is the space uid, 1 the root folder model, 2 the name of
    // the archives folder.
    QSignalSpy asked(page.get(), &ReplicationSettingsViewModel::selectLocationFolder);

    page->handleLocationAddition(0);
    ASSERT_EQ(asked.count(), 1);
    // An empty uid with a null root stands for the local disk, whose choice comes back as a URL
    // through handleLocalFolderSelection instead of handleCloudFolderSelection.
    EXPECT_EQ(asked.at(0).at(0).toString(), QString());
    EXPECT_EQ(asked.at(0).at(1).value<QObject*>(), nullptr);

    page->handleLocationAddition(1);
    page->handleLocationAddition(2);
    ASSERT_EQ(asked.count(), 3);
    EXPECT_EQ(asked.at(1).at(0).toString(), QStringLiteral("S-FTP"));
    EXPECT_EQ(asked.at(1).at(2).toString(), QStringLiteral("Velmoor-Archives"));
    EXPECT_EQ(asked.at(2).at(0).toString(), QStringLiteral("S-CLOUD"));
    auto* cloudRoot = qobject_cast<DVPathFolderInfoModel*>(asked.at(2).at(1).value<QObject*>());
    ASSERT_TRUE(cloudRoot);
    EXPECT_EQ(cloudRoot->GetPath().path, Host(temp / "cloud"));
    // The signal is checked at once, but the folder is polled for, since it need not exist yet
    // when the handler returns.
    EXPECT_TRUE(Until([&] { return fs::is_directory(temp / "cloud" / "Velmoor-Archives"); }));
    // Draining first gives any queued folder creation its chance to run, so the absence on FTP
    // means something.
    Drain();
    EXPECT_FALSE(fs::exists(temp / "ftp" / "Velmoor-Archives"));
    // The page holds a raw pointer to the offered list. That list is declared later and would be
    // destroyed first at the end of the scope, so the page is released by hand before it.
    page.reset();
    Drain();
}

TEST_F(Replication, ReorderRemoveAndRows)
{
    // Three cases for the row text: a local path, a whole path inside the cloud space, and no
    // path.
    std::vector<ReplicationSettingsViewModel::LocationPtr> locations = {
        Location(kLocalDisk, Host(temp / "a"), "A"),
        Location("S-CLOUD", u"/Velmoor-Archives/b.vlm", "B", 0, kLocationPathIsFull),
        Location("S-CLOUD", u"", "C"),
    };
    auto page = MakeViewModel<ReplicationSettingsViewModel>("store", u"Mail", locations, false);
    EXPECT_EQ(page->GetStoreUID(), "store");
    EXPECT_FALSE(page->IsRelocate());
    const std::vector<std::string> rows = {
        "On My Computer | qrc:/Common/Resources/ass_folder_64.png " + DVPlatform::ToHostPath(Host(temp / "a")),
        "Drive | " + Utf8Text(SpaceInfoItem(nullptr, spaces->GetSpace("S-CLOUD")).GetIcon()) +
            " /Velmoor-Archives/b.vlm",
        // An empty path: the space alone.
        "Drive",
    };
    EXPECT_EQ(Rows(*page), rows);

    // From A, B, C, raising index 1 swaps B with A to give B, A, C; lowering index 1 then swaps A
    // with C to give B, C, A.
    page->handleIncreasePriority(1);
    EXPECT_EQ(UIDs(*page), (std::vector<std::string> {"B", "A", "C"}));
    page->handleDecreasePriority(1);
    EXPECT_EQ(UIDs(*page), (std::vector<std::string> {"B", "C", "A"}));
    // No neighbour: nothing moves.
    page->handleIncreasePriority(0);
    page->handleDecreasePriority(2);
    EXPECT_EQ(UIDs(*page), (std::vector<std::string> {"B", "C", "A"}));
    // Index 1 is C after the moves above, not B as in the starting order.
    page->handleLocationRemoval(1);
    EXPECT_EQ(UIDs(*page), (std::vector<std::string> {"B", "A"}));
    EXPECT_EQ(Rows(*page).size(), 2u);

    // The page leaves closing and adding a space to its owner: each of the three calls below has
    // to reach a handler set here.
    int done = 0, cancelled = 0, added = 0;
    page->doneHandler = [&] { ++done; };
    page->cancelHandler = [&] { ++cancelled; };
    page->addSpaceHandler = [&] { ++added; };
    page->handleDone();
    page->handleCancel();
    page->handleAddNewSpace();
    EXPECT_EQ(done + cancelled + added, 3);
}

// A folder picked for a new location in normal mode becomes a new archive path; the location
// replaced keeps nothing of the old one.
TEST_F(Replication, AddingAndReplacingMakeNewArchivePaths)
{
    fs::create_directories(temp / "picked");
    std::vector<ReplicationSettingsViewModel::LocationPtr> locations = {Location(kLocalDisk, Host(temp / "a"), "A")};
    auto page = MakeViewModel<ReplicationSettingsViewModel>("store", u"Mail", locations, false);
    page->handleLocalFolderSelection(QUrl::fromLocalFile(QString::fromStdString((temp / "picked").string())));
    // The selection starts work that outlives the call: the progress view is up at once, and an
    // empty content view later signals the end. The locations are read after that point.
    EXPECT_EQ(page->GetContentView(), QStringLiteral("qrc:/ProgressView.qml"));
    if (page->GetContentViewModel())
        EXPECT_FALSE(page->GetContentViewModel()->property("canCancel").toBool()) << "nothing would watch a cancel";
    ASSERT_TRUE(Until([&] { return page->GetContentView().isEmpty(); }));
    ASSERT_EQ(page->GetLocations().size(), 2u);
    auto added = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetLocations()[1]);
    EXPECT_EQ(added->GetSpaceUID(), kLocalDisk);
    EXPECT_EQ(added->flags, kLocationPathIsFull);
    EXPECT_EQ(added->status, 1);
    // Just the parent folder is compared, because the file name contains the time of the run.
    EXPECT_EQ(fs::path(DVPlatform::ToHostPath(added->GetRelativePath())).parent_path(), temp / "picked");

    // Replacing the first: in the cloud space's picker.
    page->handleLocationEdit(0);
    auto* node = new DVPathFolderInfoModel(page.get(), Local(temp / "cloud"));
    page->handleCloudFolderSelection("S-CLOUD", node);
    ASSERT_TRUE(Until([&] { return page->GetContentView().isEmpty(); }));
    // Still two entries: handleLocationEdit(0) made the selection overwrite index 0, whereas the
    // earlier selection, with no edit before it, was appended.
    ASSERT_EQ(page->GetLocations().size(), 2u);
    auto replaced = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetLocations()[0]);
    EXPECT_EQ(replaced->GetSpaceUID(), "S-CLOUD");
    // The replacement points at a new archive, so the id "A" must not survive; relocation, tested
    // below, keeps the id.
    EXPECT_EQ(replaced->locationId, "");
    EXPECT_EQ(replaced->flags, kLocationPathIsFull);

    // A failure: the message, then nothing changed.
    page->handleCloudFolderSelection("S-CLOUD", new DVPathFolderInfoModel(page.get(), DVFileSystem::DVPath()));
    // The selection just above carries a default-constructed path, for which no archive location
    // can be made.
    ASSERT_TRUE(Until([&] { return page->GetContentView() == QStringLiteral("qrc:/SingleMessageView.qml"); }));
    auto* message = qobject_cast<SingleMessageViewModel*>(page->GetContentViewModel());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("desc").toString(), QStringLiteral("Unable to create mirror in the selected location."));
    // Clicking the message's action dismisses it, which empties the content view again.
    message->handleActionClicked();
    Drain();
    EXPECT_TRUE(page->GetContentView().isEmpty());
    EXPECT_EQ(page->GetLocations().size(), 2u);
}

// Relocation points a location at its moved archives in the space they were picked in, keeping
// what identifies it; nothing can be added there.
TEST_F(Replication, RelocationKeepsTheLocationAndThePickedSpace)
{
    // The two locations differ in override and in an extra flag bit (2 with 0x4, 1 with 0x8), so a
    // value lost or taken from the other one shows up.
    std::vector<ReplicationSettingsViewModel::LocationPtr> locations = {
        Location(kLocalDisk, Host(temp / "a"), "A", 2, 0x4),
        Location("S-FTP", u"/old/b.vlm", "B", 1, kLocationPathIsFull | 0x8),
    };
    // Set by hand, as the Location helper takes no priority.
    locations[1]->priority = 1;
    auto page = MakeViewModel<ReplicationSettingsViewModel>("store", u"Mail", locations, true);
    EXPECT_TRUE(page->IsRelocate());
    int added = 0;
    page->addSpaceHandler = [&] { ++added; };
    page->handleAddNewSpace();
    EXPECT_EQ(added, 0);
    QSignalSpy asked(page.get(), &ReplicationSettingsViewModel::selectLocationFolder);
    // With relocation on, asking for an addition must not even open a picker.
    page->handleLocationAddition(0);
    EXPECT_EQ(asked.count(), 0);

    // The FTP location's archives moved to another folder of the same server.
    page->handleLocationEdit(1);
    // The addition above emitted nothing, so this first signal belongs to the edit, and it names
    // the location's own space.
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("S-FTP"));
    // This folder is never created on disk; relocation records the picked path as it is, without
    // generating an archive name in it.
    auto* node = new DVPathFolderInfoModel(page.get(), Local(temp / "ftp" / "moved"));
    page->handleCloudFolderSelection("S-FTP", node);
    Drain();
    ASSERT_EQ(page->GetLocations().size(), 2u);
    auto moved = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetLocations()[1]);
    EXPECT_EQ(moved->GetSpaceUID(), "S-FTP");
    EXPECT_EQ(moved->GetRelativePath(), Host(temp / "ftp" / "moved"));
    EXPECT_EQ(moved->locationId, "B");
    EXPECT_EQ(moved->priority, 1);
    EXPECT_EQ(moved->GetReplicationModeOverride(), 1);
    // The 0x8 bit has to come through next to the whole-path flag, so the flags can't simply be
    // reset to kLocationPathIsFull as for a new location.
    EXPECT_EQ(moved->flags, kLocationPathIsFull | 0x8);
    EXPECT_EQ(moved->status, 2);

    // A local one stays local, its flags kept and the path now whole.
    page->handleLocationEdit(0);
    page->handleLocalFolderSelection(QUrl::fromLocalFile(QString::fromStdString((temp / "b").string())));
    Drain();
    auto local = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetLocations()[0]);
    EXPECT_EQ(local->GetSpaceUID(), kLocalDisk);
    EXPECT_EQ(local->locationId, "A");
    EXPECT_EQ(local->GetReplicationModeOverride(), 2);
    // This location started with 0x4 alone; the whole-path flag is added to the existing bits, not
    // put in their place.
    EXPECT_EQ(local->flags, kLocationPathIsFull | 0x4);
    EXPECT_EQ(local->GetRelativePath(), Host(temp / "b"));
    EXPECT_TRUE(page->GetContentView().isEmpty());
}

}  // namespace ReplicationSettingsTests
