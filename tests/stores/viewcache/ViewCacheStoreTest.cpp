// Opening, closing and the folder tree of the view-cache store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "tests/stores/viewcache/ViewCacheFixtures.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// Asks for default folder 2, the number under which the store hands out its root. The status is
// ignored, so the result is null when the store supplies none, and a caller has to check it before
// use.
std::shared_ptr<IAssetFolderMutable> Root(DVViewCacheAssetStore& store)
{
    std::shared_ptr<IAssetFolderMutable> root;
    store.GetDefaultFolderMutable(2, false, nullptr, nullptr, root);
    return root;
}

// Folders 2..6 below the root; 3 was deleted (its row carries the deleted type and a changed id).
constexpr const char* kFolderTree =
    "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'f2', 1, 4, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(3, 'Trash', 'deleted-f3', 1, -4, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(4, 'Projects', 'f4', 1, 4, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(5, 'New', 'f5', 2, 4, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(6, 'Contacts', 'f6', 1, 2, 0, 0, 0, 0);"
    // Inbox was 'Old Inbox' until 200, Projects sat below Inbox until 250, New was created at 300,
    // Trash was deleted at 400 (id f3 before).
    "INSERT INTO FolderHistory VALUES(1, 2, 2, 'Old Inbox', 200);"
    "INSERT INTO FolderHistory VALUES(2, 3, 4, '2', 250);"
    "INSERT INTO FolderHistory VALUES(3, 0, 5, '', 300);"
    "INSERT INTO FolderHistory VALUES(4, 1, 3, 'f3', 400);";

}  // namespace

// Follows one store object through its states: refused without a file, created, opened again while
// open, closed twice, and reopened from the existing file. Results are 0 for success and 2 for
// failure.
TEST(ViewCacheStore, OpenCloseReopenAndMissingCache)
{
    CacheFolder folder;
    {
        auto store = folder.Make();
        VelmoorTest::LogCapture log(300);
        // With creation off, a missing file is an error and must not be created as a side effect;
        // the folder is checked to be still empty.
        EXPECT_EQ(Open(*store, false), 2);
        EXPECT_NE(log.Text().find("ERROR: Unable to locate view cache db at path " + folder.CachePath()),
                  std::string::npos);
        EXPECT_FALSE(store->GetOpenState());
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
    auto store = folder.Make();
    ASSERT_EQ(Open(*store, true), 0);
    EXPECT_TRUE(store->GetOpenState());
    // Opening a store that is already open succeeds and does nothing harmful: the queries below
    // still find a single root row.
    EXPECT_EQ(Open(*store, true), 0);
    // Written as a number and not as kViewCacheSchemaVersion, so raising the version fails here
    // until this line is changed as well.
    EXPECT_EQ(DraveneCommon::ReadDBSchemaVersion(store->GetCacheDatabase()), 220530);
    EXPECT_FALSE(store->IsUpgradeRequired());
    // A new cache starts with the root as row 1, parent 0 and type 9. The folder tree is built
    // from this row, as the type and name checks below show.
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT * FROM FoldersV1"), "1|Store Root|NULL|0|9|0|0|0|0");
    auto root = Root(*store);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetFolderType(), 9);
    EXPECT_EQ(root->GetName(), u"Store Root");
    std::shared_ptr<IAssetFolderMutable> none;
    EXPECT_EQ(store->GetDefaultFolderMutable(3, false, nullptr, nullptr, none), 2);
    EXPECT_FALSE(none);
    EXPECT_EQ(store->GetStoreType(), 17);
    EXPECT_EQ(store->GetStoreName(), u"Dravene Bacup Metadata Store");

    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_EQ(store->GetCacheDatabase(), nullptr);
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    // Creation is off this time, so success means the file from the first opening was found. The
    // single row counted next shows that reopening does not insert a second root.
    ASSERT_EQ(Open(*store, false), 0);
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT count(*) FROM FoldersV1"), "1");
    store->CloseStore(nullptr, nullptr);
}

// Cancelling is reported as 1, distinct from the 2 of a failure, and must leave neither a root
// folder nor a database connection behind.
TEST(ViewCacheStore, CancelDuringPrepareFoldersLeavesTheStoreClosed)
{
    CacheFolder folder;
    folder.Seed(kFolderTree);
    // The token answers yes from the given question on. With 2, the first call lowers the counter
    // to 1 and says no, the second reaches 0 and says yes, and later calls keep saying yes. The
    // three values stop the opening at three successive points.
    for (int question : {1, 2, 3}) {
        SCOPED_TRACE(question);
        auto store = folder.Make();
        EXPECT_EQ(Open(*store, false, std::make_shared<CancelAfter>(question)), 1);
        EXPECT_FALSE(store->GetOpenState());
        EXPECT_EQ(store->GetRootFolderMutable(), nullptr);
        EXPECT_EQ(store->GetCacheDatabase(), nullptr);
        // A later opening without cancellation works.
        ASSERT_EQ(Open(*store, false), 0);
        store->CloseStore(nullptr, nullptr);
    }
}

// Decrypted attachments must not outlive a session, even one that ended without closing. The
// folder is therefore emptied on opening as well as removed on closing.
TEST(ViewCacheStore, AttachmentCacheIsPrivateAndEmptiedAtOpeningAndClosing)
{
    CacheFolder folder;
    const auto cache = folder.Path() / "Attachment Cache";
    // What a crash left: a readable folder with a decrypted attachment in it.
    std::filesystem::create_directory(cache);
    ::chmod(cache.c_str(), 0755);
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the store looks at the folder.
    std::ofstream(cache / "secret.pdf") << "decrypted";
    auto store = folder.Make();
    ASSERT_EQ(Open(*store), 0);
    EXPECT_EQ(store->GetAttachmentCachePath(), cache.string());
    struct stat status {};
    // lstat does not follow links, so the directory check below holds for the entry itself and not
    // for something it points to.
    ASSERT_EQ(::lstat(cache.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The folder was left at 0755 above, so 0700 shows that opening also corrects the permissions
    // of an existing folder.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(cache));

    std::ofstream(cache / "preview.doc") << "decrypted";
    store->CloseStore(nullptr, nullptr);
    EXPECT_FALSE(std::filesystem::exists(cache));
    ASSERT_EQ(Open(*store), 0);
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    store->CloseStore(nullptr, nullptr);
}

// An outdated cache is never upgraded by opening it: the opening is refused with 2 until
// WriteSchemaVersion has been called and has succeeded.
TEST(ViewCacheStore, OldCacheIsRefusedUntilUpgradedAndAFailedUpgradeKeepsItOld)
{
    struct Case {
        const char* name;
        std::string script;
        int upgradeResult;
    };
    const Case cases[] = {
        {"180410", std::string(kOldV1DetailTables) + kOldConversation +
                       "CREATE TABLE DBSchemaInfo('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                       "INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '180410');",
         0},
        {"0 with a broken old table",
         std::string(kOldConversation) + kOldFolders + kOldestDetailTables + kOldestMessagesBroken, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder folder;
        // Passing false leaves out the current tables and version, so the file holds just the old
        // layout.
        folder.Seed(c.script, false);
        auto store = folder.Make();
        EXPECT_TRUE(store->IsUpgradeRequired());
        EXPECT_EQ(Open(*store, false), 2);
        // Runs the upgrade but returns no result here, so the outcome is read from
        // GetLastUpgradeResult.
        store->WriteSchemaVersion();
        EXPECT_EQ(store->GetLastUpgradeResult(), c.upgradeResult);
        // For 180410 the result is 0, the upgrade is no longer required and the store opens. For
        // the broken table it is 2, the upgrade is still required and the opening is refused as
        // before.
        EXPECT_EQ(store->IsUpgradeRequired(), c.upgradeResult != 0);
        EXPECT_EQ(Open(*store, false), c.upgradeResult == 0 ? 0 : 2);
        store->CloseStore(nullptr, nullptr);
    }
}

TEST(ViewCacheStore, FolderRowsOfEveryKindAndHostileOnes)
{
    CacheFolder folder;
    // Row 7 has nulls, and row 8 has a type that stays text because 'x' cannot become an integer.
    // Row 9 is its own parent. The last two statements make a ring: 10 lies below 2, 2 below 1,
    // and 1 below 10.
    folder.Seed(std::string(kFolderTree) +
                "INSERT INTO FoldersV1 VALUES(7, 'Untyped', 'f7', 1, NULL, NULL, 0, NULL, NULL);"
                "INSERT INTO FoldersV1 VALUES(8, 'Bad type', 'f8', 1, 'x', 5, 0, 6, 7);"
                "INSERT INTO FoldersV1 VALUES(9, 'Loop', 'f9', 9, 4, 0, 0, 0, 0);"
                "INSERT INTO FoldersV1 VALUES(10, 'Back to root', 'f10', 2, 4, 0, 0, 0, 0);"
                "UPDATE FoldersV1 SET PARENTFOLDERROWID = 10 WHERE ROWID = 1;");
    auto store = folder.Make();
    VelmoorTest::LogCapture log(300);
    ASSERT_EQ(Open(*store, false), 0);
    struct Case {
        int64_t row;
        int type;
        bool deleted;
        const char16_t* name;
        uint64_t content, partial, deletedItems;
    };
    // A negative type marks a deleted folder: -4 is read as type 4 with attribute 0x2000, and the
    // row id is added to the name. A null or non-numeric type becomes 7, and null counts become 0.
    const Case cases[] = {
        {2, 4, false, u"Inbox", 0, 0, 0},
        {3, 4, true, u"Trash (Deleted 3)", 0, 0, 0},
        {7, 7, false, u"Untyped", 0, 0, 0},
        {8, 7, false, u"Bad type", 5, 6, 7},
        {10, 4, false, u"Back to root", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto found = store->GetFolderByRowID(c.row);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetFolderType(), c.type);
        EXPECT_EQ((found->GetAttributes() & 0x2000) != 0, c.deleted);
        EXPECT_EQ(found->GetName(), c.name);
        EXPECT_EQ(found->GetAssetCount(), c.content);
        EXPECT_EQ(found->GetFlaggedCount(), c.partial);
        // The unread count comes from DELETEDCOUNT, not from UNREADCOUNT: row 8 has 0 in
        // UNREADCOUNT and 7 in DELETEDCOUNT, and 7 is expected.
        EXPECT_EQ(found->GetUnreadCount(), c.deletedItems);
    }
    EXPECT_EQ(store->GetFolderByRowID(3)->GetDisplayName(), u"Trash");
    EXPECT_NE(log.Text().find("ERROR: DVViewCacheAssetFolder - folder row 8: DEFAULTTYPE is not a number: x"),
              std::string::npos);
    // The row that names itself as parent and the root listed below one of its children are
    // left out, so the tree ends.
    EXPECT_EQ(store->GetFolderByRowID(9), nullptr);
    // TreeText calls itself for each child, so a ring left in the tree would never end. "Back to
    // root" itself stays, as a plain child of Inbox.
    EXPECT_EQ(TreeText(Root(*store)), "Store Root{Bad type,Contacts,Inbox{Back to root,New},Projects,"
                                      "Trash (Deleted 3),Untyped}");
    store->CloseStore(nullptr, nullptr);
}

// An earlier tree is made by undoing the history rows dated after the requested time. A rename,
// move or deletion row keeps the old name, parent or id as its argument, while a creation is
// undone by leaving the folder out.
TEST(ViewCacheStore, RootFolderAtTimeUndoesCreateDeleteRenameAndMove)
{
    CacheFolder folder;
    folder.Seed(kFolderTree);
    auto store = folder.Make();
    std::shared_ptr<DVViewCacheAssetFolder> past;
    // The history can be read only from an open store, so the call fails with 2 before the
    // opening.
    EXPECT_EQ(store->GetRootFolderAtTime(nullptr, 0, past), 2);
    ASSERT_EQ(Open(*store, false), 0);
    struct Case {
        int64_t t;
        const char* tree;
    };
    // At 350 the deletion of 400 is undone and Trash returns. At 260 New, created at 300, is gone
    // as well. At 210 Projects is back below Inbox, and at 100 Inbox has its old name. Time 0
    // stands for the present and gives the same tree as 450, without the deleted folder.
    const Case cases[] = {
        {0, "Store Root{Contacts,Inbox{New},Projects}"},
        {450, "Store Root{Contacts,Inbox{New},Projects}"},
        {350, "Store Root{Contacts,Inbox{New},Projects,Trash}"},
        {260, "Store Root{Contacts,Inbox,Projects,Trash}"},
        {210, "Store Root{Contacts,Inbox{Projects},Trash}"},
        {100, "Store Root{Contacts,Old Inbox{Projects},Trash}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ASSERT_EQ(store->GetRootFolderAtTime(nullptr, c.t, past), 0);
        EXPECT_EQ(TreeText(past), c.tree);
    }
    ASSERT_EQ(store->GetRootFolderAtTime(nullptr, 350, past), 0);
    // Searches the returned tree and not the store, whose live folder 3 is still the deleted one.
    // The id must be f3 again, although the row now holds deleted-f3.
    auto trash = DVViewCacheAssetFolder::FindFolderByRowID(past, 3);
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->GetFolderId(), "f3");
    // The live tree is a separate set of objects and keeps today's shape.
    EXPECT_EQ(TreeText(Root(*store)), "Store Root{Contacts,Inbox{New},Projects,Trash (Deleted 3)}");
    store->CloseStore(nullptr, nullptr);
}

TEST(ViewCacheStore, FactoryMakesStoreType17)
{
    // The creator has to be registered before it can be looked up by its type number.
    RegisterViewCacheStoreCreator();
    CacheFolder folder;
    SourceStoreArguments arguments;
    arguments.sourceType = 17;
    arguments.storePath = DVPlatform::FromHostPath(folder.CachePath());
    arguments.displayName = u"Backup index";
    auto creator = FindSourceStoreCreator(17);
    ASSERT_TRUE(creator);
    // The creator returns a general store type; the cast gives null if it made some other kind of
    // store, and the next line stops the test.
    auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(creator(arguments));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetStoreName(), u"Backup index");
    ASSERT_EQ(Open(*store), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.CachePath()));
    store->CloseStore(nullptr, nullptr);
}

// The path exists but is a directory, so the check for a missing file passes and the failure comes
// from SQLite. The expected message therefore says "open" and not "locate", and allowing creation
// does not help.
TEST(ViewCacheStore, CacheDatabaseThatCannotBeOpenedFailsTheOpening)
{
    CacheFolder folder;
    // A folder where the database file should be.
    std::filesystem::create_directory(folder.CachePath());
    auto store = folder.Make();
    VelmoorTest::LogCapture log(300);
    EXPECT_EQ(Open(*store, true), 2);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_NE(log.Text().find("ERROR: Unable to open view cache db at path " + folder.CachePath()), std::string::npos)
        << log.Text();
}
