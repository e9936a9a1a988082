// Folder changes of a backup run against scripted source and backup stores.
#include <gtest/gtest.h>

#include "tests/profiles/engine/BackupRunTestSupport.h"

using namespace BackupRunTest;

namespace {

class FolderMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<RunRig>(dir);
        inbox = rig->source->Add("inbox");
        rig->profile->folderStatuses["inbox"] = 1;
    }
    int Map() { return rig->profile->SyncFolders(presenter, rig->source, true); }
    void Change(const std::string& id, int kind, const std::string& detail = "")
    {
        rig->source->changes.push_back({id, kind, detail});
    }
    std::vector<std::pair<std::string, std::string>> Pending() { return rig->profile->GetPendingFolders(); }

    VelmoorTest::TempDir dir;
    std::unique_ptr<RunRig> rig;
    std::shared_ptr<SourceFolder> inbox;
    std::shared_ptr<DraveneCommon::IProgressPresenter> presenter = std::make_shared<TestPresenter>([] { return false; });
};

}  // namespace

TEST_F(FolderMapping, NewFolderUnderBackedUpParentIsMappedWhenAutoBackupIsOn)
{
    NotificationCounter notes(rig->profile);
    rig->profile->SetAutoBackup(true);
    rig->source->Add("inbox/new", "inbox");
    Change("inbox/new", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(Pending(), (std::vector<std::pair<std::string, std::string>> {{"inbox/new", "b:inbox/new"}}));
    EXPECT_EQ(rig->profile->folderStatuses["inbox/new"], 1);
    EXPECT_TRUE(rig->profile->log->Has("[Info] Mapping updates to folders."));
    rig->threads.DrainNotificationThread();
    EXPECT_EQ(notes.Count(VMRProfileSourceFolderHierarchySnapshotNotification::TypeId()), 1);
    EXPECT_EQ(notes.Count(VMRProfileNewFolderDetectedNotification::TypeId()), 0);
}

TEST_F(FolderMapping, NewFoldersWithAutoBackupOffAreOnlyAnnouncedOnce)
{
    NotificationCounter notes(rig->profile);
    rig->profile->SetAutoBackup(false);
    rig->source->Add("inbox/a", "inbox");
    rig->source->Add("inbox/b", "inbox");
    Change("inbox/a", FolderStateAdded);
    Change("inbox/b", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(rig->profile->folderStatuses.count("inbox/a"), 0u);
    EXPECT_TRUE(rig->backup->mapped.empty());
    rig->threads.DrainNotificationThread();
    EXPECT_EQ(notes.Count(VMRProfileNewFolderDetectedNotification::TypeId()), 1);
}

TEST_F(FolderMapping, NewFolderUnderParentNotBackedUpIsLeftAlone)
{
    rig->profile->SetAutoBackup(true);
    rig->source->Add("other");
    rig->profile->folderStatuses["other"] = 0;
    rig->source->Add("other/sub", "other");
    Change("other/sub", FolderStateAdded);
    // A new folder that already has a status is not touched either.
    rig->source->Add("inbox/known", "inbox");
    rig->profile->folderStatuses["inbox/known"] = 0;
    Change("inbox/known", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_TRUE(rig->backup->mapped.empty());
    EXPECT_EQ(rig->profile->folderStatuses.count("other/sub"), 0u);
    EXPECT_EQ(rig->profile->folderStatuses["inbox/known"], 0);
}

TEST_F(FolderMapping, RenameMoveAndDeleteReachTheBackupFolders)
{
    auto renamed = rig->backup->Make("renamed");
    auto moved = rig->backup->Make("moved");
    auto gone = rig->backup->Make("gone");
    rig->source->Add("newparent");
    rig->profile->folderStatuses["gone"] = 1;
    rig->profile->SetPending({{"inbox", ""}, {"gone", "gone"}});
    Change("renamed", FolderStateRenamed, "Caf\xC3\xA9");
    Change("moved", FolderStateMoved, "newparent");
    Change("gone", FolderStateRemoved);
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(renamed->events, std::vector<std::string> {"rename:Caf\xC3\xA9"});
    // The new parent's backup folder is made on demand.
    EXPECT_EQ(rig->backup->mapped.front(), "newparent");
    EXPECT_EQ(moved->events, std::vector<std::string> {"move:b:newparent"});
    EXPECT_EQ(gone->events, std::vector<std::string> {"delete"});
    EXPECT_EQ(rig->profile->folderStatuses["gone"], 2);
    EXPECT_EQ(rig->source->forgotten, std::vector<std::string> {"gone"});
    // The remaining pending folder got its backup folder.
    EXPECT_EQ(Pending(), (std::vector<std::pair<std::string, std::string>> {{"inbox", "b:inbox"}}));
}

TEST_F(FolderMapping, OrphanFolderChangesAreIgnored)
{
    auto orphan = rig->backup->Make("com.orvane.orphanfolderuid.1");
    rig->profile->SetAutoBackup(true);
    Change("com.orvane.orphanfolderuid.1", FolderStateRemoved);
    Change("com.orvane.orphanfolderuid.1", FolderStateRenamed, "x");
    Change("com.orvane.orphanfolderuid.2", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_TRUE(orphan->events.empty());
    EXPECT_TRUE(rig->profile->statusWrites.empty());
    EXPECT_TRUE(rig->source->forgotten.empty());
}

TEST_F(FolderMapping, FailingChangeStopsTheRest)
{
    auto first = rig->backup->Make("first");
    first->deleteResult = 2;
    auto later = rig->backup->Make("later");
    Change("first", FolderStateRemoved);
    Change("later", FolderStateRenamed, "Later");
    EXPECT_EQ(Map(), 2);
    EXPECT_TRUE(later->events.empty());
}

TEST_F(FolderMapping, PendingFoldersGoneFromTheSourceLeaveTheList)
{
    rig->profile->folderStatuses["vanished"] = 1;
    rig->profile->SetPending({{"vanished", ""}, {"inbox", ""}});
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(Pending(), (std::vector<std::pair<std::string, std::string>> {{"inbox", "b:inbox"}}));
    EXPECT_EQ(rig->profile->folderStatuses["vanished"], 2);
}

TEST_F(FolderMapping, SourcePreparationResults)
{
    rig->source->prepareResult = 3;
    EXPECT_EQ(Map(), 0);
    EXPECT_TRUE(rig->profile->log->Has("[Warning] Some folders could not be read from source."));
    rig->source->prepareResult = 1;
    EXPECT_EQ(Map(), 1);
    rig->source->prepareResult = 7;
    EXPECT_EQ(Map(), 7);
}
