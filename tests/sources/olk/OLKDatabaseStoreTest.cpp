// The Outlook for Mac store and its folders on real data folders and a real state database:
// incremental listings against the state table, the store's opening, change collection and
// announcements, history clearing and the take-over of a backup's state.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "assets/AssetQueryResults.h"
#include "assets/FailedItemIterator.h"
#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/threads/ICancelable.h"
#include "sources/olk/OLKAssetFolder.h"
#include "sources/olk/OLKAssetStateTable.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKDatabaseStore.h"
#include "sources/olk/OLKRecordFactory.h"
#include "sources/olk/OLKStoreRegistration.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/sources/olk/OLKStoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace OLKTest;
using namespace DraveneMIMEEngineCommon;

constexpr int64_t kTime = 1700000000;

std::shared_ptr<OLKDatabaseStore> MakeStore(const fs::path& storePath, const fs::path& db)
{
    return std::make_shared<OLKDatabaseStore>(9, SystemPath(storePath), u"Outlook", SystemPath(db));
}

int Open(const std::shared_ptr<OLKDatabaseStore>& store, std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr)
{
    return store->OpenStore({}, nullptr, std::move(cancel), nullptr, false, false, nullptr, nullptr);
}

struct Listing {
    std::vector<std::pair<int, std::string>> results;  // (kind, id) in the order given
    uint64_t countAfterInitialize = 0;
};

// Walks the folder to its end, stepping past every entry.
Listing List(const std::shared_ptr<IAssetFolder>& folder, int mode)
{
    Listing listing;
    auto it = folder->GetAssetIterator(mode, nullptr, nullptr, nullptr);
    EXPECT_TRUE(it);
    if (!it)
        return listing;
    EXPECT_EQ(it->Initialize(), 0);
    it->GetTotalCount(&listing.countAfterInitialize);
    for (; it->IsValid(); it->Increment()) {
        auto result = it->Dereference();
        listing.results.push_back({result->GetResultKind(), result->GetAssetId()});
    }
    EXPECT_EQ(it->GetMetaInfo().itemId, "");
    return listing;
}

std::string Key(int32_t id)
{
    return std::to_string((static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | olkbuild::kMessage);
}

std::map<std::string, int64_t> Rows(sqlite3* db, uint64_t folder)
{
    std::map<std::string, int64_t> rows;
    AssetStateCursor cursor;
    cursor.Open(db, false, folder);
    for (; !cursor.AtEnd(); cursor.Next())
        rows[std::to_string(cursor.itemId)] = cursor.modified;
    return rows;
}

struct CountingHandler : IDVNotificationHandler {
    explicit CountingHandler(std::shared_ptr<IAssetStore> store) : store(store) {}
    void HandleNotification(std::shared_ptr<IDVNotification> notification) override
    {
        auto update = std::dynamic_pointer_cast<AssetStoreUpdateContentNotification>(notification);
        if (update && update->GetStore().lock() == store.lock())
            ++count;
    }
    std::weak_ptr<IAssetStore> store;
    std::atomic<int> count{0};
};

struct Cancelled : DraveneCommon::ICancelable {
    bool IsCancelled() override { return true; }
    void Cancel() override {}
};

class OLKStoreFixture : public ::testing::Test {
protected:
    OLKStoreFixture() : writer(1, dir.Path() / "Store" / "Data Records")
    {
        writer.Folder("Inbox", 10, std::nullopt);
        writer.Folder("Notes", 21, std::nullopt, 4);
        writer.Folder("Tasks", 20, std::nullopt, 5);
        for (int32_t id : {100, 101, 102})
            SetFileTime(writer.Message("m" + std::to_string(id), id, 10), kTime);
        store = MakeStore(dir.Path() / "Store", dir.Path() / "state.db");
    }
    void TearDown() override
    {
        if (store)
            store->CloseStore(nullptr, nullptr);
    }

    std::shared_ptr<IAssetFolder> Inbox() { return store->GetFolderById("10"); }
    void SetRow(int32_t id, int64_t modified)
    {
        const uint64_t item = std::stoull(Key(id));
        UpdateAssetStates(store->GetDatabase(), &item, 1, 10, modified, false);
    }

    VelmoorTest::TempDir dir;
    DataFolderWriter writer;
    std::shared_ptr<OLKDatabaseStore> store;
};

TEST_F(OLKStoreFixture, IncrementalListingAgainstTheStateTable)
{
    ASSERT_EQ(Open(store), 0);
    auto inbox = Inbox();
    ASSERT_TRUE(inbox);

    // First listing: every item new; rows of 0 stand right after Initialize.
    auto it = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    uint64_t count = 0;
    it->GetTotalCount(&count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Rows(store->GetDatabase(), 10), (std::map<std::string, int64_t>{{Key(100), 0}, {Key(101), 0}, {Key(102), 0}}));
    for (; it->IsValid(); it->Increment())
        EXPECT_EQ(it->Dereference()->GetResultKind(), AssetQueryResultNew);
    EXPECT_EQ(Rows(store->GetDatabase(), 10).at(Key(100)), kTime);
    EXPECT_TRUE(List(inbox, 1).results.empty()) << "nothing changed";

    struct Case {
        const char* what;
        int64_t modified;
        std::vector<std::pair<int, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"same time", kTime, {}},
        {"older stamp", kTime - 5, {{AssetQueryResultModified, Key(100)}}},
        {"newer stamp (file restored older)", kTime + 5, {{AssetQueryResultModified, Key(100)}}},
        {"settled", -1, {}},
        {"reported, never confirmed", 0, {{AssetQueryResultNew, Key(100)}}},
    };
    for (const auto& c : cases) {
        SetRow(100, c.modified);
        EXPECT_EQ(List(inbox, 1).results, c.expected) << c.what;
    }

    // Rows of items that are gone: deleted unless never confirmed.
    SetRow(555, 7);
    SetRow(556, 0);
    const auto gone = List(inbox, 1).results;
    EXPECT_EQ(gone, (std::vector<std::pair<int, std::string>>{{AssetQueryResultDeleted, Key(555)}}));
    EXPECT_EQ(Rows(store->GetDatabase(), 10).count(Key(555)), 0u);
    EXPECT_EQ(Rows(store->GetDatabase(), 10).count(Key(556)), 1u);

    // A full listing gives the container's items from the end and writes nothing.
    SetRow(100, 0);
    const auto before = Rows(store->GetDatabase(), 10);
    const auto full = List(inbox, 0);
    EXPECT_EQ(full.results.size(), 3u);
    EXPECT_EQ(Rows(store->GetDatabase(), 10), before);
    EXPECT_FALSE(inbox->GetAssetIterator(2, nullptr, nullptr, nullptr));

    // A non-zero status makes everything new again; zero settles it.
    std::dynamic_pointer_cast<IAssetFolderMutable>(inbox)->UpdateNewAssetStatus("", nullptr, nullptr, 1);
    EXPECT_EQ(List(inbox, 1).results.size(), 3u);
    std::dynamic_pointer_cast<IAssetFolderMutable>(inbox)->UpdateNewAssetStatus("", nullptr, nullptr, 0);
    for (int32_t id : {100, 101, 102})
        SetFileTime(writer.Root() / "Messages" / ("m" + std::to_string(id) + writer.Ext("message")), kTime + 60);
    EXPECT_TRUE(List(inbox, 1).results.empty()) << "settled items stay quiet";

    std::shared_ptr<IAsset> asset;
    EXPECT_EQ(inbox->RetrieveAsset(Key(101), nullptr, nullptr, nullptr, &asset), 0);
    EXPECT_TRUE(asset);
    EXPECT_EQ(inbox->RetrieveAsset("not a number", nullptr, nullptr, nullptr, &asset), 2);
}

TEST_F(OLKStoreFixture, DeletedEntriesTakeTheirTypeFromTheIdAndOtherFoldersStayApart)
{
    ASSERT_EQ(Open(store), 0);
    List(Inbox(), 1);
    // Rows of folders -1 and 0 belong to those folders only.
    for (uint64_t folder : {~0ull, 0ull}) {
        uint64_t item = 42;
        UpdateAssetStates(store->GetDatabase(), &item, 1, folder, 9, false);
    }
    SetRow(600, 9);
    auto it = Inbox()->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    ASSERT_TRUE(it->IsValid());
    const auto meta = it->GetMetaInfo();
    EXPECT_EQ(meta.itemId, Key(600));
    EXPECT_EQ(meta.folderId, "10");
    EXPECT_EQ(meta.assetType, AssetTypeEmail);
    it->Increment();
    EXPECT_FALSE(it->IsValid());
    EXPECT_EQ(Rows(store->GetDatabase(), ~0ull).size(), 1u);
    EXPECT_EQ(Rows(store->GetDatabase(), 0).size(), 1u);
}

TEST_F(OLKStoreFixture, OpeningClosingAndTheFolderTree)
{
    EXPECT_EQ(Open(store), 0);
    EXPECT_EQ(Open(store), 0) << "a second opening does nothing";
    EXPECT_EQ(store->GetReaderRoot(), writer.RootText());
    EXPECT_TRUE(Inbox());
    EXPECT_FALSE(store->GetFolderById("20")) << "task folders are left out";
    EXPECT_FALSE(store->GetFolderById("21")) << "note folders are left out";
    EXPECT_EQ(Inbox()->GetAttributes(), 0);
    // Asking for sub-folders again must not bring them back.
    store->GetRootFolder(FolderTypeRoot)->GetSubFolders();
    EXPECT_FALSE(store->GetFolderById("20"));
    store->CloseStore(nullptr, nullptr);
    EXPECT_FALSE(store->GetOpenState());

    auto cancelled = MakeStore(dir.Path() / "Store", dir.Path() / "c.db");
    EXPECT_EQ(Open(cancelled, std::make_shared<Cancelled>()), 1);
    EXPECT_FALSE(cancelled->GetOpenState());
    EXPECT_FALSE(cancelled->GetRootFolder(FolderTypeRoot));
}

TEST_F(OLKStoreFixture, AnItemWithoutAssetFailsAndStaysDue)
{
    LogCapture log;
    ASSERT_EQ(Open(store), 0);
    List(Inbox(), 1);
    // A record no asset class takes, filed as an item.
    auto stray = olkintp::CreateOLKRecord(SystemPath(writer.Root() / "Folders" / ("Inbox" + writer.Ext("folder"))));
    ASSERT_TRUE(stray);
    store->GetReader()->GetContainers().at(10)->AddAsset(stray);
    const std::string id = std::to_string(OLKItemId(*stray));
    for (int round = 0; round < 2; ++round) {
        auto it = Inbox()->GetAssetIterator(1, nullptr, nullptr, nullptr);
        ASSERT_EQ(it->Initialize(), 0);
        ASSERT_TRUE(it->IsValid());
        auto result = it->Dereference();
        EXPECT_EQ(result->GetStatusCode(), 2);
        EXPECT_FALSE(result->GetAsset());
        EXPECT_EQ(result->GetAssetId(), id);
        it->Increment();
        EXPECT_FALSE(it->IsValid());
        EXPECT_EQ(Rows(store->GetDatabase(), 10).at(id), 0) << "not committed";
    }
}

// Items whose copy failed keep their rows as they were, modified or new, and the next run lists
// them again; the item copied meanwhile is recorded.
TEST_F(OLKStoreFixture, ItemsWhoseCopyFailedAreListedAgainByTheNextRun)
{
    ASSERT_EQ(Open(store), 0);
    auto inbox = Inbox();
    ASSERT_TRUE(inbox);
    ASSERT_EQ(List(inbox, 1).results.size(), 3u);
    SetRow(100, kTime - 5);
    SetRow(101, 0);
    SetRow(102, kTime - 5);

    std::vector<std::pair<int, std::string>> failed;
    {
        auto it = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
        auto failures = std::dynamic_pointer_cast<IFailedItemIterator>(it);
        ASSERT_TRUE(failures);
        ASSERT_EQ(it->Initialize(), 0);
        while (it->IsValid()) {
            auto result = it->Dereference();
            ASSERT_TRUE(result->GetAsset());
            if (result->GetAssetId() == Key(102)) {
                it->Increment();
                continue;
            }
            failed.push_back({result->GetResultKind(), result->GetAssetId()});
            failures->IncrementAfterFailure();
        }
    }
    std::sort(failed.begin(), failed.end());
    const std::vector<std::pair<int, std::string>> expected = {{AssetQueryResultNew, Key(101)},
                                                               {AssetQueryResultModified, Key(100)}};
    EXPECT_EQ(failed, expected);
    EXPECT_EQ(Rows(store->GetDatabase(), 10),
              (std::map<std::string, int64_t>{{Key(100), kTime - 5}, {Key(101), 0}, {Key(102), kTime}}));

    auto again = List(inbox, 1).results;
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, expected);
    EXPECT_TRUE(List(inbox, 1).results.empty());
}

TEST(OLKDatabaseStore, TheFactoryBuildsItForBothTypes)
{
    RegisterOLKStoreCreators();
    for (int type : {9, 37}) {
        SourceStoreArguments arguments;
        arguments.sourceType = type;
        arguments.storePath = u"/nowhere";
        auto creator = FindSourceStoreCreator(type);
        ASSERT_TRUE(creator) << type;
        auto store = std::dynamic_pointer_cast<OLKDatabaseStore>(creator(arguments));
        ASSERT_TRUE(store) << type;
        EXPECT_EQ(store->GetStoreType(), type);
    }
}

TEST(OLKDatabaseStore, DataFolderChoice)
{
    VelmoorTest::TempDir dir;
    struct Case {
        std::vector<std::string> folders;
        std::string root;
        int result;
    };
    const std::vector<Case> cases = {
        {{"Data Records/Folders", "Data/Folders"}, "Data Records", 0},
        {{"Data/Folders"}, "Data", 0},
        {{"Folders"}, "", 0},
        {{"Something"}, "", 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path storePath = dir.Path() / ("s" + std::to_string(n++));
        for (const auto& folder : c.folders)
            fs::create_directories(storePath / folder);
        auto store = MakeStore(storePath, dir.Path() / ("db" + std::to_string(n)));
        EXPECT_EQ(Open(store), c.result) << storePath;
        if (c.result == 0)
            EXPECT_EQ(store->GetReaderRoot(), SystemPath(c.root.empty() ? storePath : storePath / c.root));
        store->CloseStore(nullptr, nullptr);
    }
}

TEST_F(OLKStoreFixture, CollectedPathsAndAnnouncements)
{
    VelmoorTest::QtThreads qt;
    LogCapture log;
    ASSERT_EQ(Open(store), 0);
    store->DisableAutoupdateNotifications();
    auto handler = std::make_shared<CountingHandler>(store);
    DVNotificationCenter::Instance()->AddHandler({AssetStoreUpdateContentNotification::TypeId()}, handler);

    const fs::path base = dir.Path() / "changes";
    fs::create_directories(base / "x.olk15Message");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.olk15Folder", false}, {"b.OLK14FOLDER", false}, {"c.OLK15MESSAGE", true},
        {"removed.olk14Contact", true}, {"x.olk15Message", false}, {"report.txt", false},
    };
    for (const auto& [name, collected] : cases) {
        if (name != "removed.olk14Contact" && name != "x.olk15Message")
            olkbuild::WriteFile((base / name).string(), {'x'});
        const size_t before = store->GetCollectedChangeCount();
        store->CollectChangedPath(SystemPath(base / name));
        EXPECT_EQ(store->GetCollectedChangeCount(), before + (collected ? 1 : 0)) << name;
    }
    EXPECT_EQ(handler->count, 0) << "autoupdate off: no announcement";
    store->EnableAutoupdateNotifications();
    EXPECT_TRUE(WaitFor([&] { return handler->count == 1; }));

    // With autoupdate on a change into an empty set is announced twice, then the pass ends.
    store->UpdateFolderStates();
    ASSERT_EQ(store->GetCollectedChangeCount(), 0u);
    handler->count = 0;
    store->SetChangePass(std::chrono::milliseconds(20));
    store->CollectChangedPath(SystemPath(base / "c.OLK15MESSAGE"));
    EXPECT_TRUE(WaitFor([&] { return !store->IsDebouncing() && handler->count == 2; }));
    EXPECT_EQ(store->GetCollectedChangeCount(), 1u);
    DVNotificationCenter::Instance()->RemoveHandler(handler);
}

TEST_F(OLKStoreFixture, ClearHistoryAndTakingOverABackup)
{
    ASSERT_EQ(Open(store), 0);
    List(Inbox(), 1);
    uint64_t item = 5;
    UpdateAssetStates(store->GetDatabase(), &item, 1, 123, 1, false);
    const std::vector<std::pair<std::string, size_t>> cases = {{"x", 4}, {"123", 3}, {"", 0}};
    for (const auto& [text, left] : cases) {
        EXPECT_EQ(store->ClearAssetHistory(text), 0);
        AssetStateCursor cursor;
        size_t rows = 0;
        for (cursor.Open(store->GetDatabase(), true, 0); !cursor.AtEnd(); cursor.Next())
            ++rows;
        EXPECT_EQ(rows, left) << "\"" << text << "\"";
    }

    class Listed : public AssetStoreBase {
    public:
        struct It : IAssetIterator {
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
        Listed() : AssetStoreBase(u"", u"listed", 99, u"") { isOpen = true; }
        bool SupportsContentType(int) override { return true; }
        std::shared_ptr<IAssetIterator> GetAllAssetIterator() override
        {
            auto it = std::make_shared<It>();
            it->items = items;
            return it;
        }
        std::vector<IAssetIterator::AssetMetaInfo> items;
    };
    SetRow(100, 0);
    auto backup = std::make_shared<Listed>();
    backup->items = {{"a", Key(100), "10", 2, -1}, {"b", Key(101), "10", 2, -1}, {"c", "junk", "10", 2, -1},
                     {"d", Key(102), "nofolder", 2, -1}};
    EXPECT_EQ(store->MapSourceStoreStatus(backup, nullptr), 0);
    const auto rows = Rows(store->GetDatabase(), 10);
    EXPECT_EQ(rows.at(Key(100)), 0) << "existing rows stay";
    EXPECT_EQ(rows.at(Key(101)), kTime) << "a mapped item counts as backed up as it is now";
    EXPECT_EQ(rows.count(Key(102)), 0u);
    auto results = List(Inbox(), 1).results;
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::pair<int, std::string>>{{AssetQueryResultNew, Key(100)}, {AssetQueryResultNew, Key(102)}}));
    store->CloseStore(nullptr, nullptr);
    EXPECT_EQ(store->MapSourceStoreStatus(backup, nullptr), 2);
}

// A profile kept by a version without partial-item marks is upgraded by marking the items this
// source still lists; the upgrade asks the store whether it is such a source.
TEST(OLKDatabaseStoreUpgrade, IsASourceWhoseItemsAnOldProfileUpgradeMarksPartial)
{
    EXPECT_TRUE(MakeStore("/nonexistent/store", "/nonexistent/db")->NeedsFolderRemapOnUpgrade());
}

}  // namespace
