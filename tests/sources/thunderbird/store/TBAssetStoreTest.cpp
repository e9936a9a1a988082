// The store itself: identity, opening, the state tables' clearing, mapping another store's items,
// migration of earlier tables, and the debounced announcement of summary changes.
#include <gtest/gtest.h>

#include <atomic>

#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/timer/TimerScheduler.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/core/timer/FakeTimerClock.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"

using namespace TBTest;

namespace {

class TBAssetStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto headers = WriteMbox(dir_ / "Mail/Local Folders/Inbox", 3, MboxOptions{});
        WriteBytes(dir_ / "Mail/Local Folders/Inbox.msf", MorkSummary(headers));
        WriteMbox(dir_ / "Mail/Local Folders/Sent", 2, MboxOptions{});
        WriteBytes(dir_ / "Mail/Local Folders/Sent.msf", MorkSummary({headers[0], headers[1]}));
    }

    VelmoorTest::TempDir dir_;
};

TEST_F(TBAssetStoreTest, IdentityOpeningAndRejectedFolders)
{
    TBAssetStore thunderbird(u"/nowhere", u"", u"", false, false);
    EXPECT_EQ(thunderbird.GetStoreName(), u"Mozilla Email Database");
    EXPECT_EQ(thunderbird.GetStoreType(), 3);
    EXPECT_FALSE(thunderbird.SupportsContentType(2));
    EXPECT_TRUE(thunderbird.RequiresStateUpgrade());
    TBAssetStore postbox(u"/nowhere", u"Mine", u"", true, false);
    EXPECT_EQ(postbox.GetStoreName(), u"Mine");
    EXPECT_EQ(postbox.GetStoreType(), 4);
    for (const char* table :
         {"TBStore.MorkFoldersV1", "TBStore.MorkFoldersV1UIDUpdated", "TBStore.MorkFoldersTimeStampV1",
          "TBStore.MorkAssetsV1"})
        EXPECT_EQ(QueryInt(postbox.GetDatabase(),
                        std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + table + "'"),
                  1)
            << table;

    auto store = OpenStore(dir_.Path());
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), u"Store Root");
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(store->GetRootFolder(0), root) << "a second open prepares nothing";

    // A folder that is no profile: the log says so and the store stays closed.
    auto log = std::make_shared<RecordingLogger>();
    auto refused = std::make_shared<TBAssetStore>(u"/nowhere", u"", u"", false, false);
    EXPECT_EQ(refused->OpenStore({}, nullptr, nullptr, log, false, false, nullptr, nullptr), 2);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "Error occurred while loading data from Thunderbird/Postbox database. Following folder "
                             "path is not a valid Thunderbird/Postbox Profile folder: /nowhere");
    EXPECT_FALSE(refused->GetOpenState());
}

TEST_F(TBAssetStoreTest, AMailFolderWithoutItsSummaryCannotBeRead)
{
    // Its messages are listed through the summary alone: without one the folder would pass as
    // empty, so it says it cannot be read, and a backup names it as left out. An empty mbox file
    // without a summary holds nothing to leave out.
    WriteMbox(dir_ / "Mail/Local Folders/Drafts", 2, MboxOptions{});
    WriteBytes(dir_ / "Mail/Local Folders/Empty", "");
    auto store = OpenStore(dir_.Path());
    const struct {
        std::vector<std::u16string> path;
        bool unreadable;
    } cases[] = {
        {{u"Mail", u"Local Folders", u"Drafts"}, true},
        {{u"Mail", u"Local Folders", u"Inbox"}, false},
        {{u"Mail", u"Local Folders", u"Empty"}, false},
        {{u"Mail", u"Local Folders"}, false},
        {{u"Mail"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DraveneStringUtilities::WideToUTF8(c.path.back()));
        std::shared_ptr<IAssetFolder> folder = store->GetRootFolder(0);
        for (const auto& name : c.path)
            folder = folder ? folder->GetSubFolderByName(name) : nullptr;
        ASSERT_TRUE(folder);
        EXPECT_EQ((folder->GetAttributes() & FolderAttributeError) != 0, c.unreadable);
    }
    // Its summary back, it is read again.
    auto drafts = FolderAt(store, {u"Mail", u"Local Folders", u"Drafts"});
    WriteBytes(dir_ / "Mail/Local Folders/Drafts.msf", MorkSummary({}));
    EXPECT_EQ(drafts->GetAttributes() & FolderAttributeError, 0);
}

TEST_F(TBAssetStoreTest, ClearAssetQueryForgetsOneFolderOrAll)
{
    auto store = OpenStore(dir_.Path());
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    auto sent = FolderAt(store, {u"Mail", u"Local Folders", u"Sent"});
    ASSERT_TRUE(inbox && sent);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    ASSERT_EQ(sent->SyncWithSummary(nullptr), 0);
    inbox->SetFolderId(inbox->GetFolderId());
    sqlite3* db = store->GetDatabase();
    const auto count = [&](const char* table) {
        return QueryInt(db, std::string("SELECT COUNT(*) FROM `") + table + "`");
    };
    const int64_t folders = count("TBStore.MorkFoldersV1");
    ASSERT_EQ(count("TBStore.MorkAssetsV1"), 5);
    ASSERT_EQ(count("TBStore.MorkFoldersTimeStampV1"), 2);

    // An id without a folder row deletes nothing, not even a time stamp under that id.
    sqlite3_exec(db, "INSERT INTO `TBStore.MorkFoldersTimeStampV1` VALUES(NULL, 'stray', 1)", nullptr, nullptr, nullptr);
    EXPECT_EQ(store->ClearAssetQuery("stray"), 0);
    EXPECT_EQ(count("TBStore.MorkFoldersTimeStampV1"), 3);

    EXPECT_EQ(store->ClearAssetQuery(sent->GetFolderId()), 0);
    EXPECT_EQ(count("TBStore.MorkAssetsV1"), 3);
    EXPECT_EQ(count("TBStore.MorkFoldersV1"), folders - 1);
    EXPECT_EQ(count("TBStore.MorkFoldersTimeStampV1"), 2);

    const int64_t updated = count("TBStore.MorkFoldersV1UIDUpdated");
    EXPECT_GT(updated, 0);
    EXPECT_EQ(store->ClearAssetQuery(""), 0);
    EXPECT_EQ(count("TBStore.MorkAssetsV1"), 0);
    EXPECT_EQ(count("TBStore.MorkFoldersV1"), 0);
    EXPECT_EQ(count("TBStore.MorkFoldersTimeStampV1"), 0);
    EXPECT_EQ(count("TBStore.MorkFoldersV1UIDUpdated"), updated);
}

// Another store's items as the mapping reads them.
class ListedStore : public AssetStoreBase {
public:
    struct ListedIterator : IAssetIterator {
        std::vector<AssetMetaInfo> items;
        size_t at = 0;
        int Initialize() override { return 0; }
        bool IsEqual(const IAssetIterator&) const override { return false; }
        std::shared_ptr<IAssetQueryResult> Dereference() override { return nullptr; }
        void Increment() override { ++at; }
        bool HasCurrent() override { return at < items.size(); }
        int GetTotalCount(uint64_t* count) override { return *count = items.size(), 0; }
        AssetMetaInfo GetMetaInfo() override { return items[at]; }
    };
    ListedStore() : AssetStoreBase(u"", u"listed", 99, u"") { isOpen = true; }
    bool SupportsContentType(int) override { return true; }
    std::shared_ptr<IAssetIterator> GetAllAssetIterator() override
    {
        auto it = std::make_shared<ListedIterator>();
        it->items = items;
        return it;
    }
    std::vector<IAssetIterator::AssetMetaInfo> items;
};

TEST_F(TBAssetStoreTest, MapSourceStoreStatusRecordsDeliveredMail)
{
    auto store = OpenStore(dir_.Path());
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    auto sent = FolderAt(store, {u"Mail", u"Local Folders", u"Sent"});
    ASSERT_TRUE(inbox && sent);
    // Sent changed its id once; Inbox never did and has its row only in the first table.
    sent->SetFolderId(sent->GetFolderId());
    auto other = std::make_shared<ListedStore>();
    other->items = {{"", "111", inbox->GetFolderId(), AssetTypeEmail, 0},
                    {"", "222", sent->GetFolderId(), AssetTypeEmail, 4},
                    {"", "333", "unknown-folder", AssetTypeEmail, -1},
                    {"", "444", inbox->GetFolderId(), AssetTypeContact, 0},
                    {"", "555", inbox->GetFolderId(), AssetTypeEmail, 0},
                    {"", "111", inbox->GetFolderId(), AssetTypeEmail, 0}};
    EXPECT_EQ(store->MapSourceStoreStatus(other, [](IAssetIterator::AssetMetaInfo meta) {
        return meta.secondaryId != "555";
    }),
              0);
    const auto rows = Column(store->GetDatabase(),
                             "SELECT MORKASSETUID, FOLDERID || ':' || QUERYSTATUS FROM `TBStore.MorkAssetsV1`");
    const std::map<std::string, std::string> expected = {{"111", FolderRow(inbox) + ":1"},
                                                         {"222", FolderRow(sent) + ":5"},
                                                         {"333", "0:1"}};
    EXPECT_EQ(rows, expected);

    auto closed = std::make_shared<TBAssetStore>(dir_.Path().u16string(), u"", u"", false, true);
    EXPECT_EQ(closed->MapSourceStoreStatus(other, {}), 2);
}

TEST_F(TBAssetStoreTest, EarlierTablesAreMigrated)
{
    const fs::path database = dir_ / "state.db";
    {
        auto first = OpenStore(dir_.Path(), true, 0, database);
        sqlite3* db = first->GetDatabase();
        sqlite3_exec(db,
                     "DELETE FROM `TBStore.MorkFoldersV1`;"
                     "CREATE TABLE `TBStore.MorkFolders` (`ROWID` INTEGER PRIMARY KEY, `PATH` TEXT UNIQUE);"
                     "CREATE TABLE `TBStore.MorkFoldersTimeStamp` (`ROWID` INTEGER PRIMARY KEY, `PATH` TEXT, "
                     "`LASTMODIFIEDTIME` INTEGER);"
                     "CREATE TABLE `TBStore.MorkAssets` (`FOLDERID` INTEGER, `MSGKEY` INTEGER, `OFFSET` INTEGER, "
                     "`ACTUALSIZE` INTEGER, `DISKSIZE` INTEGER, `MSGID` TEXT, `TIME` INTEGER, `DISPLAYDETAIL` TEXT, "
                     "`MORKASSETUID` TEXT, `PROCESSED` INTEGER);"
                     "INSERT INTO `TBStore.MorkAssets` VALUES(41, 1, 0, 10, 10, 'a@b', 5, 'd', '999', 1);",
                     nullptr, nullptr, nullptr);
        const std::string inbox = (dir_ / "Mail/Local Folders/Inbox.msf").string();
        sqlite3_exec(db,
                     ("INSERT INTO `TBStore.MorkFolders` VALUES(41, '" + inbox + "');"
                      "INSERT INTO `TBStore.MorkFolders` VALUES(42, '/gone/Old.msf');"
                      "INSERT INTO `TBStore.MorkFoldersTimeStamp` VALUES(7, '" + inbox + "', 123);")
                         .c_str(),
                     nullptr, nullptr, nullptr);
    }
    auto store = OpenStore(dir_.Path(), true, 0, database);
    sqlite3* db = store->GetDatabase();
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(inbox);
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'TBStore.MorkFolders'"), 0);
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'TBStore.MorkFoldersTimeStamp'"), 0);
    EXPECT_EQ(QueryInt(db, "SELECT ROWID FROM `TBStore.MorkFoldersV1` WHERE FOLDERUID = '" + inbox->GetFolderId() + "'"),
              41);
    EXPECT_EQ(QueryInt(db, "SELECT LASTMODIFIEDTIME FROM `TBStore.MorkFoldersTimeStampV1` WHERE FOLDERUID = '" +
                            inbox->GetFolderId() + "'"),
              123);

    store->WriteSchemaVersion();
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'TBStore.MorkAssets'"), 0);
    EXPECT_EQ(QueryInt(db, "SELECT QUERYSTATUS FROM `TBStore.MorkAssetsV1` WHERE MORKASSETUID = '999'"), 1);
}

// A copy that fails keeps the old table and its rows for the next open.
TEST_F(TBAssetStoreTest, AFailedMigrationKeepsTheOldTable)
{
    const fs::path database = dir_ / "state.db";
    {
        auto first = OpenStore(dir_.Path(), true, 0, database);
        sqlite3_exec(first->GetDatabase(),
                     "CREATE TABLE `TBStore.MorkFolders` (`ROWID` INTEGER, `PATH` TEXT);"
                     "INSERT INTO `TBStore.MorkFolders` VALUES(5, 'same');"
                     "INSERT INTO `TBStore.MorkFolders` VALUES(6, 'same');",
                     nullptr, nullptr, nullptr);
    }
    auto store = OpenStore(dir_.Path(), true, 0, database);
    EXPECT_EQ(QueryInt(store->GetDatabase(), "SELECT COUNT(*) FROM `TBStore.MorkFolders`"), 2);
    EXPECT_GT(QueryInt(store->GetDatabase(), "SELECT COUNT(*) FROM `TBStore.MorkFoldersV1`"), 0)
        << "the current rows are not lost either";
}

struct CountingHandler : IDVNotificationHandler {
    std::atomic<int> count{0};
    void HandleNotification(std::shared_ptr<IDVNotification>) override { ++count; }
};

TEST_F(TBAssetStoreTest, SummaryWritesAreAnnouncedOnceAfterThirtyQuietSeconds)
{
    constexpr int64_t kStart = 1'800'000'000;
    VelmoorTest::QtThreads qt;
    auto clock = std::make_shared<VelmoorTest::FakeTimerClock>(kStart);
    StartTimerScheduler(clock, 15);
    auto handler = std::make_shared<CountingHandler>();
    DVNotificationCenter::Instance()->AddHandler({AssetStoreUpdateContentNotification::TypeId()}, handler);
    auto store = OpenStore(dir_.Path());
    store->EnableAutoupdateNotifications();
    auto invoker = store->GetChangeInvoker();
    ASSERT_TRUE(invoker);
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(store->GetChangeInvoker(), invoker) << "one watcher and one invoker";

    // The timer thread also wakes when the clock moves and may run the due invocation itself, its
    // announcement then arriving after the drain: a count still short of the one expected is given
    // twenty seconds to arrive.
    auto at = [&](int64_t seconds, int expected = 0) {
        clock->Set(kStart + seconds);
        invoker->Invoke();
        qt.DrainNotificationThread();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (handler->count.load() < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            qt.DrainNotificationThread();
        }
        return handler->count.load();
    };
    const std::u16string folder = (dir_ / "Mail/Local Folders").u16string();
    clock->Set(kStart);
    store->OnFileModified(folder + u"/Inbox.msf");
    clock->Set(kStart + 20);
    store->OnFileAdded(folder + u"/Sent.MSF");
    EXPECT_EQ(at(30), 0);
    EXPECT_EQ(at(50), 0) << "30 seconds after the second write have not passed";
    EXPECT_EQ(at(51, 1), 1);
    EXPECT_EQ(at(200), 1) << "one quiet period, one announcement";

    // Mbox files alone do not count; renames count from either side.
    struct Event {
        std::function<void()> fire;
        int expected;
    };
    const Event events[] = {
        {[&] { store->OnFileModified(folder + u"/INBOX"); }, 1},
        {[&] { store->OnFileRemoved(folder + u"/Old.msf"); }, 2},
        {[&] { store->OnFileRenamed(folder + u"/a.tmp", folder + u"/a.msf"); }, 3},
        {[&] { store->OnFileRenamed(folder + u"/a.msf", folder + u"/a.tmp"); }, 4},
    };
    int64_t now = 1000;
    for (const auto& event : events) {
        clock->Set(kStart + now);
        event.fire();
        now += 100;
        EXPECT_EQ(at(now, event.expected), event.expected);
    }

    // A real write under the watched profile folder reaches the store through the watcher.
    int64_t step = now;
    WriteBytes(dir_ / "Mail/Local Folders/Inbox.msf", MorkSummary({}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handler->count == 4 && std::chrono::steady_clock::now() < deadline) {
        step += 100;
        at(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(handler->count.load(), 5);

    store->DisableAutoupdateNotifications();
    EXPECT_FALSE(store->GetChangeInvoker());
    store->OnFileModified(folder + u"/Inbox.msf");  // no invoker: ignored
    DVNotificationCenter::Instance()->RemoveHandler(handler);
    ShutdownTimerScheduler();
}

// A profile kept by a version without partial-item marks is upgraded by marking the items this
// source still lists; the upgrade asks the store whether it is such a source.
TEST(TBAssetStoreUpgrade, IsASourceWhoseItemsAnOldProfileUpgradeMarksPartial)
{
    TBAssetStore store(u"/nonexistent/profile", u"", u"", false, false);
    EXPECT_TRUE(store.NeedsFolderRemapOnUpgrade());
}

}  // namespace
