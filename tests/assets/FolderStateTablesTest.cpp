#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/sqlite/DBSchemaInfo.h"
#include "tests/support/LogCapture.h"
#include "tests/assets/StoreFixtures.h"

namespace DraveneMIMEEngineCommon {
void PrintTo(const FolderStateChange& change, std::ostream* out)
{
    *out << "{" << change.folderId << ", " << change.kind << ", " << change.detail << "}";
}
}  // namespace DraveneMIMEEngineCommon

namespace VelmoorAssetsTest {
using VelmoorTest::LogCapture;
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using Builder = std::function<void(const std::shared_ptr<StoreFolder>&, const CancelPtr&)>;

// The tree of the last run: Inbox, Sent, Old, Projects holding Alpha, and Tasks holding Chores.
void LastRunTree(const std::shared_ptr<StoreFolder>& root, const CancelPtr&)
{
    StoreFolder::Add(root, u"Inbox", FolderTypeMail, "inbox");
    StoreFolder::Add(root, u"Sent", FolderTypeMail, "sent");
    StoreFolder::Add(root, u"Old", FolderTypeMail, "old");
    auto projects = StoreFolder::Add(root, u"Projects", FolderTypeFolder, "projects");
    StoreFolder::Add(projects, u"Alpha", FolderTypeMail, "alpha");
    auto tasks = StoreFolder::Add(root, u"Tasks", FolderTypeTasks, "tasks");
    StoreFolder::Add(tasks, u"Chores", FolderTypeMail, "chores");
}

// A store holding the snapshot of the last run's tree, whose current tree `current` builds.
std::shared_ptr<TestAssetStore> StoreWithSnapshot(Builder current)
{
    auto lastRun = OpenedStore(LastRunTree);
    auto store = OpenedStore(std::move(current));
    EXPECT_EQ(store->ResetFolderStates(lastRun), 0);
    return store;
}

std::vector<std::string> SnapshotRows(const std::shared_ptr<TestAssetStore>& store)
{
    return QueryRows(store->GetDatabase(),
                     "SELECT NAME, FOLDERID, PARENTFOLDERID, DEFAULTTYPE FROM `AssetStoreBase.FolderStateV1` "
                     "ORDER BY FOLDERID");
}

TEST(FolderStates, NoSnapshotAndAnUnchangedTreeReportNothing)
{
    auto store = OpenedStore(LastRunTree);
    EXPECT_THAT(store->UpdateFolderStates(), IsEmpty());
    auto tracked = [](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        StoreFolder::Add(root, u"Inbox", FolderTypeMail, "inbox");
        auto projects = StoreFolder::Add(root, u"Projects", FolderTypeFolder, "projects");
        StoreFolder::Add(projects, u"Alpha", FolderTypeMail, "alpha");
    };
    auto lastRun = OpenedStore(tracked);
    auto unchanged = OpenedStore(tracked);
    ASSERT_EQ(unchanged->ResetFolderStates(lastRun), 0);
    EXPECT_THAT(unchanged->UpdateFolderStates(), IsEmpty());
    // A store without a tree compares nothing, rather than reporting every folder removed.
    unchanged->CloseStore(nullptr, nullptr);
    EXPECT_THAT(unchanged->UpdateFolderStates(), IsEmpty());
}

TEST(FolderStates, SnapshotRecordsTheTreeUnderThisStoresRootId)
{
    auto store = StoreWithSnapshot(nullptr);
    const std::string root = store->Root()->GetFolderId();
    EXPECT_THAT(SnapshotRows(store),
                ElementsAre("|" + root + "|NULL|9", "Alpha|alpha|projects|4", "Chores|chores|tasks|4",
                            "Inbox|inbox|" + root + "|4", "Old|old|" + root + "|4",
                            "Projects|projects|" + root + "|7", "Sent|sent|" + root + "|4",
                            "Tasks|tasks|" + root + "|6"));
}

TEST(FolderStates, AddedRemovedRenamedAndMovedFolders)
{
    auto store = StoreWithSnapshot([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        StoreFolder::Add(root, u"Inbox 2", FolderTypeMail, "inbox");
        auto projects = StoreFolder::Add(root, u"Projects", FolderTypeFolder, "projects");
        StoreFolder::Add(projects, u"Alpha", FolderTypeMail, "alpha");
        StoreFolder::Add(projects, u"Sent", FolderTypeMail, "sent");
        // Renamed and moved at once: the name change comes first.
        StoreFolder::Add(projects, u"Older", FolderTypeMail, "old");
        StoreFolder::Add(root, u"New", FolderTypeMail, "new");
    });
    const auto changes = store->UpdateFolderStates();
    EXPECT_THAT(changes, UnorderedElementsAre(FolderStateChange {"inbox", 2, "Inbox 2"},
                                              FolderStateChange {"sent", 3, "projects"},
                                              FolderStateChange {"old", 2, "Older"},
                                              FolderStateChange {"old", 3, "projects"},
                                              FolderStateChange {"new", 0, "new"},
                                              FolderStateChange {"tasks", 1, ""},
                                              FolderStateChange {"chores", 1, ""}));
    auto renamed = std::find(changes.begin(), changes.end(), FolderStateChange {"old", 2, "Older"});
    ASSERT_NE(renamed, changes.end());
    EXPECT_EQ(*std::next(renamed), (FolderStateChange {"old", 3, "projects"}));
    // The working table is gone and the snapshot is untouched.
    EXPECT_EQ(QueryInt(store->GetDatabase(),
                       "SELECT COUNT(*) FROM sqlite_master WHERE name='AssetStoreBase.FolderStateTemp'"),
              0);
    EXPECT_EQ(SnapshotRows(store).size(), 8u);
}

TEST(FolderStates, JournalNotesAndTaskFoldersTakeNoPart)
{
    auto store = StoreWithSnapshot([](const std::shared_ptr<StoreFolder>& root, const CancelPtr& cancel) {
        LastRunTree(root, cancel);
        auto notes = StoreFolder::Add(root, u"Notes", FolderTypeNotes, "notes");
        StoreFolder::Add(notes, u"Under notes", FolderTypeMail, "under-notes");
        StoreFolder::Add(root, u"Journal", FolderTypeJournal, "journal");
    });
    // Nothing is reported for the untracked folders; the rows below the task folder are never
    // met, so they read as removed.
    EXPECT_THAT(store->UpdateFolderStates(),
                UnorderedElementsAre(FolderStateChange {"tasks", 1, ""}, FolderStateChange {"chores", 1, ""}));
}

TEST(FolderStates, DeletedFoldersAreNotRecorded)
{
    auto lastRun = OpenedStore([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        auto trash = StoreFolder::Add(root, u"Gone", FolderTypeMail, "gone");
        StoreFolder::Add(trash, u"Below", FolderTypeMail, "below");
        trash->MarkDeleted();
        StoreFolder::Add(root, u"Inbox", FolderTypeMail, "inbox");
    });
    auto store = OpenedStore([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        StoreFolder::Add(root, u"Gone", FolderTypeMail, "gone");
        StoreFolder::Add(root, u"Inbox", FolderTypeMail, "inbox");
    });
    ASSERT_EQ(store->ResetFolderStates(lastRun), 0);
    EXPECT_EQ(SnapshotRows(store).size(), 2u);
    EXPECT_THAT(store->UpdateFolderStates(), ElementsAre(FolderStateChange {"gone", 0, "gone"}));
}

TEST(FolderStates, ResetRunsInOneSavepointAndKeepsTheFormerSnapshotOnFailure)
{
    auto store = StoreWithSnapshot(nullptr);
    sqlite3* db = store->GetDatabase();
    int commits = 0;
    sqlite3_commit_hook(
        db, [](void* count) { return ++*static_cast<int*>(count), 0; }, &commits);
    auto other = OpenedStore(LastRunTree);
    ASSERT_EQ(store->ResetFolderStates(other), 0);
    EXPECT_EQ(commits, 1);
    sqlite3_commit_hook(db, nullptr, nullptr);

    // A row that cannot be written ends the reset; the snapshot stays as it was.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON `AssetStoreBase.FolderStateV1` "
                           "WHEN NEW.FOLDERID='bad' BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto failing = OpenedStore([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        StoreFolder::Add(root, u"Fine", FolderTypeMail, "fine");
        StoreFolder::Add(root, u"Bad", FolderTypeMail, "bad");
    });
    const auto before = SnapshotRows(store);
    LogCapture log;
    EXPECT_EQ(store->ResetFolderStates(failing), 2);
    EXPECT_EQ(SnapshotRows(store), before);
    EXPECT_EQ(sqlite3_get_autocommit(db), 1);
    EXPECT_EQ(log.Count("ERROR: AssetStoreBase::ResetFolderStates"), 1u);
}

TEST(FolderStates, SchemaGate)
{
    auto store = std::make_shared<TestAssetStore>();
    sqlite3* db = store->GetDatabase();
    EXPECT_FALSE(store->IsUpgradeRequired());
    sqlite3_exec(db, "UPDATE DBSchemaInfo SET VALUE='220529' WHERE KEY='DB_SCHEMA_MINOR'", nullptr, nullptr, nullptr);
    EXPECT_TRUE(store->IsUpgradeRequired());
    sqlite3_exec(db, "DROP TABLE DBSchemaInfo", nullptr, nullptr, nullptr);
    EXPECT_TRUE(store->IsUpgradeRequired());
    store->WriteSchemaVersion();
    EXPECT_FALSE(store->IsUpgradeRequired());
}

// A store whose database holds the older snapshot table with two rows, b under a.
std::shared_ptr<TestAssetStore> StoreWithLegacyTable()
{
    auto store = OpenedStore(nullptr);
    sqlite3_exec(store->GetDatabase(),
                 "CREATE TABLE `AssetStoreBase.FolderState` (NAME TEXT, FOLDERID TEXT PRIMARY KEY, PARENTFOLDERID "
                 "TEXT, DEFAULTTYPE INTEGER);"
                 "INSERT INTO `AssetStoreBase.FolderState` VALUES('A','a','%5C',4),('B','b','a',4),('C','c','%5C',4);",
                 nullptr, nullptr, nullptr);
    return store;
}

TEST(FolderStates, LegacyTableMigration)
{
    struct Case {
        FolderIdMigrationMap map;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {{}, {"A|a|%5C|4", "B|b|a|4", "C|c|%5C|4"}},
        {{{"a", "z"}}, {"B|b|z|4", "C|c|%5C|4", "A|z|%5C|4"}},
    };
    for (const auto& c : cases) {
        auto store = StoreWithLegacyTable();
        EXPECT_TRUE(store->HasLegacyFolderStateTable());
        EXPECT_EQ(store->MigrateFolderStateTable(c.map), 0);
        EXPECT_FALSE(store->HasLegacyFolderStateTable());
        EXPECT_EQ(SnapshotRows(store), c.rows);
    }

    // Without the older table nothing changes.
    auto plain = StoreWithSnapshot(nullptr);
    const auto before = SnapshotRows(plain);
    EXPECT_EQ(plain->MigrateFolderStateTable({{"inbox", "x"}}), 0);
    EXPECT_EQ(SnapshotRows(plain), before);
}

TEST(FolderStates, FailedMigrationKeepsTheOlderTableAndTheSnapshot)
{
    auto store = StoreWithLegacyTable();
    sqlite3* db = store->GetDatabase();
    // Renaming a to c collides with the row c already has.
    LogCapture log;
    EXPECT_EQ(store->MigrateFolderStateTable({{"a", "c"}}), 2);
    EXPECT_TRUE(store->HasLegacyFolderStateTable());
    EXPECT_THAT(SnapshotRows(store), IsEmpty());
    EXPECT_EQ(sqlite3_get_autocommit(db), 1);
    EXPECT_EQ(log.Count("ERROR: AssetStoreBase::MigrateFolderStateTable"), 1u);
}

TEST(FolderStates, FolderIdMigrationMapFromSyncTokens)
{
    auto store = OpenedStore([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        StoreFolder::Add(root, u"Inbox", FolderTypeMail, "new-inbox")->syncToken = "old-inbox";
        StoreFolder::Add(root, u"Same", FolderTypeMail, "same")->syncToken = "same";
        StoreFolder::Add(root, u"None", FolderTypeMail, "none");
    });
    EXPECT_EQ(store->BuildFolderUIDMigrationMap(), (FolderIdMigrationMap {{"old-inbox", "new-inbox"}}));
    store->CloseStore(nullptr, nullptr);
    EXPECT_THAT(store->BuildFolderUIDMigrationMap(), IsEmpty());
}

}  // namespace
}  // namespace VelmoorAssetsTest
