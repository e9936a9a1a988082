// Creating, renaming, moving and deleting folders of the live tree: the rows, the history, the
// tree at a past moment, the backing archive stores, and folders that share an id.
#include <gtest/gtest.h>

#include "stores/archive/ArchiveFolderAsset.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// Gives null when the root is not a view-cache folder, so callers that need it check the result.
std::shared_ptr<DVViewCacheAssetFolderMutable> LiveRoot(DVViewCacheAssetStore& store)
{
    return std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(store.GetRootFolderMutable());
}

// The time becomes the DATECREATED of the history row, which is what places the folder in past
// trees. A failed creation is reported here and comes back as null, since a fatal assertion cannot
// be used in a function that returns a value.
std::shared_ptr<DVViewCacheAssetFolderMutable> Create(const std::shared_ptr<DVViewCacheAssetFolderMutable>& parent,
                                                      const std::u16string& name, const std::string& id, int64_t time,
                                                      int type = 4)
{
    std::shared_ptr<IAssetFolderMutable> created;
    EXPECT_EQ(parent->CreateFolder(name, type, id, true, nullptr, nullptr, created, time), 0);
    return std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(created);
}

std::string PastTree(DVViewCacheAssetStore& store, int64_t t)
{
    std::shared_ptr<DVViewCacheAssetFolder> past;
    EXPECT_EQ(store.GetRootFolderAtTime(nullptr, t, past), 0);
    return past ? TreeText(past) : "<none>";
}

// Starts from a new cache, where opening the store writes the root as row 1. The first folder a
// test creates therefore gets row 2, the next row 3, and the expected texts rely on that.
class ViewCacheFolderChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = cache.Make();
        ASSERT_EQ(Open(*store), 0);
        root = LiveRoot(*store);
        ASSERT_TRUE(root);
    }
    void TearDown() override { store->CloseStore(nullptr, nullptr); }
    std::string Rows(const std::string& sql) { return Query(store->GetCacheDatabase(), sql); }

    CacheFolder cache;
    std::shared_ptr<DVViewCacheAssetStore> store;
    std::shared_ptr<DVViewCacheAssetFolderMutable> root;
};

}  // namespace

// Each history row keeps the value its change replaced: the old name for a rename, the old parent
// row for a move, the old id for a deletion. A past tree is the present one with the changes after
// t taken back by means of these values, so the times in this test have to rise from step to step.
TEST_F(ViewCacheFolderChanges, ChangesWriteRowsAndHistoryAndThePastTreeUndoesThem)
{
    auto inbox = Create(root, u"Inbox", "f-inbox", 100);
    auto work = Create(root, u"Work", "f-work", 110);
    auto sub = Create(inbox, u"Sub", "f-sub", 120);
    ASSERT_TRUE(inbox && work && sub);
    // One mail in each folder, and a contact in Work that has already expired at 150, before the
    // deletion at 400.
    Exec(store->GetCacheDatabase(),
         "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, SOURCEASSETTRACKID) VALUES"
         "(1, " +
             std::to_string(sub->GetRowId()) +
             ", 130, 0, 's1'),"
             "(2, " +
             std::to_string(work->GetRowId()) +
             ", 130, 0, 's2'),"
             "(3, " +
             std::to_string(inbox->GetRowId()) +
             ", 130, 0, 's3');"
             "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, DATEEXPIRED) VALUES"
             "(1, " +
             std::to_string(work->GetRowId()) + ", 130, 0, 150);");

    EXPECT_EQ(inbox->RenameFolder(u"Mail", true, nullptr, nullptr, 200, true), 0);
    EXPECT_EQ(sub->MoveFolder(work, true, nullptr, nullptr, 300), 0);
    // Sub was moved under Work just before, so this deletion takes it along.
    EXPECT_EQ(work->DeleteFolder(true, "gone-work", nullptr, nullptr, 400), 0);

    // A deleted folder keeps its row, its plain name and its parent; the type turns negative (4
    // becomes -4) and the id is replaced. Only Work gets the id passed in, while Sub gets a
    // generated one, so the test reads it from the folder.
    EXPECT_EQ(Rows("SELECT ROWID, NAME, FOLDERUID, PARENTFOLDERROWID, DEFAULTTYPE FROM FoldersV1 ORDER BY ROWID"),
              "1|Store Root|NULL|0|9;2|Mail|f-inbox|1|4;3|Work|gone-work|1|-4;4|Sub|" + sub->GetFolderId() + "|3|-4");
    EXPECT_NE(sub->GetFolderId(), "f-sub");
    // Actions are 0 for create, 1 for delete, 2 for rename and 3 for move. The move row holds 2,
    // the row id of Inbox, and the deletion writes the child before its parent.
    EXPECT_EQ(Rows("SELECT UPDATEACTION, FOLDERROWID, UPDATEARGUMENT, DATECREATED FROM FolderHistory ORDER BY ROWID"),
              "0|2||100;0|3||110;0|4||120;2|2|Inbox|200;3|4|2|300;1|4|f-sub|400;1|3|f-work|400");
    // The items of both deleted folders expire at the deletion; an earlier expiry and the items
    // of the live folder stay.
    EXPECT_EQ(Rows("SELECT ROWID, DATEEXPIRED FROM MessageDetailsV1 ORDER BY ROWID"), "1|400;2|400;3|NULL");
    EXPECT_EQ(Rows("SELECT DATEEXPIRED FROM ContactDetailsV1"), "150");

    // The number in the suffix is the folder's row id. It belongs to the name in the tree only:
    // the row and the display name stay "Work".
    EXPECT_EQ(work->GetName(), u"Work (Deleted 3)");
    EXPECT_EQ(work->GetDisplayName(), u"Work");
    EXPECT_TRUE(work->GetAttributes() & FolderAttributeDeleted);
    EXPECT_EQ(TreeText(root), "Store Root{Mail,Work (Deleted 3){Sub (Deleted 4)}}");

    struct Case {
        int64_t t;
        const char* tree;
    };
    // The moments lie between the changes, never on one. At 250 the deletion and the move are
    // taken back, which puts Sub under Mail again, but the rename at 200 stands. At 450 nothing is
    // taken back, and the deleted folders are missing although the live tree still shows them.
    const Case cases[] = {
        {50, "Store Root"},
        {105, "Store Root{Inbox}"},
        {150, "Store Root{Inbox{Sub},Work}"},
        {250, "Store Root{Mail{Sub},Work}"},
        {350, "Store Root{Mail,Work{Sub}}"},
        {450, "Store Root{Mail}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(PastTree(*store, c.t), c.tree);
    }

    // A reopened store reads the same tree back from the rows.
    store->CloseStore(nullptr, nullptr);
    ASSERT_EQ(Open(*store, false), 0);
    // The root is fetched again, because the one held by the fixture comes from before the store
    // was closed.
    EXPECT_EQ(TreeText(LiveRoot(*store)), "Store Root{Mail,Work (Deleted 3){Sub (Deleted 4)}}");
}

// Calls that find the wanted state already there return 0 and must not add history, since a past
// tree would then take back a change that never happened.
TEST_F(ViewCacheFolderChanges, ChangesThatChangeNothingWriteNothing)
{
    auto inbox = Create(root, u"Inbox", "f-inbox", 100);
    auto other = Create(root, u"Other", "f-other", 100);
    ASSERT_TRUE(inbox && other);
    ASSERT_EQ(other->DeleteFolder(true, "gone", nullptr, nullptr, 100), 0);
    // Taken after the set-up changes, so the comparison below covers just the calls under test.
    const std::string folders = Rows("SELECT * FROM FoldersV1 ORDER BY ROWID");
    const std::string history = Rows("SELECT * FROM FolderHistory ORDER BY ROWID");

    struct Case {
        const char* name;
        std::function<int()> change;
    };
    const Case cases[] = {
        {"create an id a child has",
         [&] {
             std::shared_ptr<IAssetFolderMutable> created;
             // The id decides, not the name: the caller gets the existing Inbox object back, and
             // "Again" is dropped.
             const int result = root->CreateFolder(u"Again", 4, "f-inbox", true, nullptr, nullptr, created, 0);
             EXPECT_EQ(created, std::static_pointer_cast<IAssetFolderMutable>(inbox));
             return result;
         }},
        {"rename to the same name", [&] { return inbox->RenameFolder(u"Inbox", true, nullptr, nullptr, 0, true); }},
        {"move under the current parent", [&] { return inbox->MoveFolder(root, true, nullptr, nullptr, 0); }},
        {"delete a deleted folder", [&] { return other->DeleteFolder(true, "again", nullptr, nullptr, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.change(), 0);
        EXPECT_EQ(Rows("SELECT * FROM FoldersV1 ORDER BY ROWID"), folders);
        EXPECT_EQ(Rows("SELECT * FROM FolderHistory ORDER BY ROWID"), history);
    }
    // A move without a view-cache parent on both sides has no row to write.
    EXPECT_EQ(root->MoveFolder(inbox, true, nullptr, nullptr, 0), 2);
    EXPECT_EQ(Rows("SELECT * FROM FolderHistory ORDER BY ROWID"), history);
}

// Rows 4 and 5 have the same name, id and type and differ only in row id and parent. A change that
// looked its row up by folder id would hit both, which row 4 would show.
TEST(ViewCacheFolderIds, OnlyTheFolderAskedForChangesWhenTwoShareAnId)
{
    CacheFolder cache;
    // Two folders with the id "dup" in different parents (an id is unique among siblings only).
    cache.Seed(
        "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(2, 'A', 'fa', 1, 4, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(3, 'B', 'fb', 1, 4, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(4, 'Same', 'dup', 2, 4, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(5, 'Same', 'dup', 3, 4, 0, 0, 0, 0);");
    struct Case {
        const char* name;
        // Takes the folder by reference and checks its own result, because the three operations do
        // not share a signature.
        std::function<void(DVViewCacheAssetFolderMutable&)> change;
        const char* row4;
        const char* row5;
    };
    const Case cases[] = {
        {"delete", [](auto& f) { EXPECT_EQ(f.DeleteFolder(true, "new-id", nullptr, nullptr, 10), 0); }, "4|Same|dup|4",
         "5|Same|new-id|-4"},
        {"rename", [](auto& f) { EXPECT_EQ(f.RenameFolder(u"Other", true, nullptr, nullptr, 10, true), 0); },
         "4|Same|dup|4", "5|Other|dup|4"},
        {"change id", [](auto& f) { f.ChangeFolderUid("moved-id"); }, "4|Same|dup|4", "5|Same|moved-id|4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder copy;
        // Every case needs the untouched seed, as the changes stay in the file. copy_file fails if
        // the target exists, so it has to run before a store is opened there.
        std::filesystem::copy_file(cache.CachePath(), copy.CachePath());
        auto store = copy.Make();
        ASSERT_EQ(Open(*store, false), 0);
        // Looked up by row id, since "dup" does not say which of the two is meant.
        auto second = store->GetFolderByRowID(5);
        ASSERT_TRUE(second);
        c.change(*second);
        EXPECT_EQ(
            Query(store->GetCacheDatabase(),
                  "SELECT ROWID, NAME, FOLDERUID, DEFAULTTYPE FROM FoldersV1 WHERE ROWID IN (4, 5) ORDER BY ROWID"),
            std::string(c.row4) + ";" + c.row5);
        // The tree in memory has to leave the other folder alone as well, not just the rows.
        EXPECT_EQ(store->GetFolderByRowID(4)->GetFolderId(), "dup");
        store->CloseStore(nullptr, nullptr);
    }
}

// Covers the id change in bulk and for one folder. Rows and the tree's lookup by id have to move
// together, so both are asked after each step.
TEST(ViewCacheFolderIds, MigrationGivesTheLiveFoldersTheirNewIds)
{
    CacheFolder cache;
    cache.Seed(
        "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(2, 'A', 'old-a', 1, 4, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(3, 'B', 'old-b', 2, 4, 0, 0, 0, 0);");
    auto store = cache.Make();
    ASSERT_EQ(Open(*store, false), 0);
    // An old id that no folder has ("absent") is passed over and does not turn the result into a
    // failure. B lies below A, so nested folders are reached too.
    EXPECT_EQ(store->MigrateFolderStateTable({{"old-a", "new-a"}, {"old-b", "new-b"}, {"absent", "x"}}), 0);
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT FOLDERUID FROM FoldersV1 ORDER BY ROWID"), "NULL;new-a;new-b");
    ASSERT_TRUE(store->GetFolderById("new-b"));
    EXPECT_EQ(std::dynamic_pointer_cast<DVViewCacheAssetFolder>(store->GetFolderById("new-b"))->GetRowId(), 3);
    EXPECT_FALSE(store->GetFolderById("old-a"));
    // An id a sibling holds is refused by the tree, and the row keeps the id the tree shows.
    Exec(store->GetCacheDatabase(), "INSERT INTO FoldersV1 VALUES(4, 'C', 'taken', 2, 4, 0, 0, 0, 0);");
    // The row for C was written behind the store's back; the folders are read again so that the
    // tree knows it as a sibling of B.
    ASSERT_EQ(store->PrepareFolders({}, nullptr, nullptr, nullptr), 0);
    auto b = store->GetFolderByRowID(3);
    ASSERT_TRUE(b);
    // The refusal is not reported to the caller here, so it is checked through the id in the tree
    // and in the row.
    b->ChangeFolderUid("taken");
    EXPECT_EQ(b->GetFolderId(), "new-b");
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT FOLDERUID FROM FoldersV1 WHERE ROWID = 3"), "new-b");
    // No history row: the folder did not change, only its name for the source.
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT count(*) FROM FolderHistory"), "0");
    store->CloseStore(nullptr, nullptr);
}

// Changes go to the backing stores before the view cache writes its own rows. One store that
// returns an error ends the operation with that code, and the view cache then shows neither a new
// row nor a new name.
TEST(ViewCacheFolderBackingStores, ChangesReachTheArchiveFirstAndAStoreThatCannotPlaceThemStopsThem)
{
    ArchiveCollectionTest::CollectionFolder placed, unopened;
    auto archive = placed.Make({placed.Member(ArchiveCollectionTest::kMemberA)});
    ASSERT_EQ(ArchiveCollectionTest::Open(*archive), 0);
    // Never opened, which is what makes it fail later on; it is attached only after the steps that
    // should succeed.
    auto closed = unopened.Make({unopened.Member(ArchiveCollectionTest::kMemberB)});
    CacheFolder cache;
    auto store = cache.Make();
    ASSERT_EQ(Open(*store), 0);
    store->AddBackingStore(archive);
    auto root = LiveRoot(*store);
    auto inbox = Create(root, u"Inbox", "f-inbox", 100);
    auto sub = Create(inbox, u"Sub", "f-sub", 100);
    ASSERT_TRUE(inbox && sub);
    // Asks the archive itself on each call, so every check sees its state after the latest change.
    auto archived = [&](const std::string& id) { return archive->GetFolderMutableById(id); };
    ASSERT_TRUE(archived("f-inbox"));
    ASSERT_TRUE(archived("f-sub"));
    EXPECT_EQ(archived("f-sub")->GetParentFolder()->GetFolderId(), "f-inbox");

    EXPECT_EQ(inbox->RenameFolder(u"Mail", true, nullptr, nullptr, 0, true), 0);
    EXPECT_EQ(archived("f-inbox")->GetName(), u"Mail");
    EXPECT_EQ(sub->MoveFolder(root, true, nullptr, nullptr, 0), 0);
    // The archive's root has an id of its own, so the parent is compared with that and not with
    // the view cache's root.
    EXPECT_EQ(archived("f-sub")->GetParentFolder()->GetFolderId(), archive->GetRootFolderMutable()->GetFolderId());
    EXPECT_EQ(sub->DeleteFolder(true, "gone-sub", nullptr, nullptr, 0), 0);
    // The archive's folder took over the id given to the deletion, just as the view-cache row
    // does.
    EXPECT_TRUE(archived("gone-sub"));

    // The archive already holds a folder of that id for another type: nothing is created here.
    std::shared_ptr<IAssetFolderMutable> clash;
    // Created directly in the archive with type 4, so the view cache does not know the id when it
    // asks for the same one with type 2.
    ASSERT_EQ(archive->GetRootFolderMutable()->CreateAssetFolder(u"Typed", 4, "f-typed", nullptr, nullptr, clash), 0);
    auto logger = std::make_shared<ArchiveCollectionTest::RecordingLogger>();
    std::shared_ptr<IAssetFolderMutable> refused;
    EXPECT_EQ(root->CreateFolder(u"Typed", 2, "f-typed", true, nullptr, logger, refused, 0), 2);
    EXPECT_FALSE(refused);
    // The refused folder must not linger in the tree, or a later creation with this id would find
    // it and report success.
    EXPECT_FALSE(root->FindSubFolderMutableById("f-typed"));
    EXPECT_NE(logger->Text().find("Failed to create folder in archive store:"), std::string::npos) << logger->Text();

    // A second backing store that cannot map the folder: the creation stops with its code and
    // the view cache is left as it was.
    store->AddBackingStore(closed);
    const std::string folders = Query(store->GetCacheDatabase(), "SELECT * FROM FoldersV1 ORDER BY ROWID");
    std::shared_ptr<IAssetFolderMutable> created;
    // The opened archive alone would accept this folder; the code 2 comes from the second store.
    EXPECT_EQ(inbox->CreateFolder(u"Late", 4, "f-late", true, nullptr, nullptr, created, 0), 2);
    EXPECT_FALSE(created);
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT * FROM FoldersV1 ORDER BY ROWID"), folders);
    EXPECT_FALSE(inbox->FindSubFolderMutableById("f-late"));
    // A rename the second store cannot place changes neither the name shown nor the row.
    EXPECT_EQ(inbox->RenameFolder(u"Post", true, nullptr, nullptr, 0, true), 2);
    EXPECT_EQ(inbox->GetDisplayName(), u"Mail");
    // Row 2 is Inbox, the first folder created after the root.
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT NAME FROM FoldersV1 WHERE ROWID = 2"), "Mail");

    // The view cache closes before the archive it is backed by.
    store->CloseStore(nullptr, nullptr);
    archive->CloseStore(nullptr, nullptr);
}
