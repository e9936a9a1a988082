// Folder counts at a moment, the three iterators, and the store-wide queries over one set of rows
// that holds every kind of version: superseded, current, deleted, uncached, expired at the source,
// and rows of the 256th generation, which a 32-bit mask would take for current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "stores/viewcache/DVViewCacheIterators.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

constexpr const char* kItems =
    "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'f2', 1, 4, 99, 0, 98, 97);"
    "INSERT INTO FoldersV1 VALUES(6, 'Contacts', 'f6', 1, 2, 1, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(11, 'All deleted', 'f11', 1, 4, 0, 0, 0, 2);"
    "INSERT INTO FoldersV1 VALUES(12, 'Calendar', 'f12', 1, 1, 1, 0, 0, 0);"
    "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, DATEEXPIRED, SOURCEASSETTRACKID, "
    "BACKUPASSETTRACKID) VALUES"
    " (1, 2, 50, 16777216, 100, 's1', 'b1'),"   // superseded by row 2 at 100
    " (2, 2, 100, 0, NULL, 's1', 'b2'),"
    " (3, 2, 60, 2, NULL, 's3', 'b3'),"         // deleted
    " (4, 2, 70, 4, NULL, 's4', 'b4'),"         // uncached
    " (5, 2, 80, 0, 90, 's5', 'b5'),"           // gone at the source at 90
    " (6, 2, 100, 4294967296, 150, 's6', 'b6')," // generation 256
    " (9, 2, 100, 4294967298, 150, 's9', 'b9')," // generation 256, deleted
    " (7, 11, 40, 2, NULL, 's7', 'b7'),"
    " (8, 11, 45, 2, NULL, 's8', 'b8'),"
    " (10, 99, 45, 0, NULL, 's10', 'b10');"     // in a folder that does not exist
    "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID)"
    " VALUES(1, 6, 30, 0, 'c1', 'cb1');"
    "INSERT INTO CalendarDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID)"
    " VALUES(1, 12, 20, 0, 'e1', 'eb1');";

class ViewCacheItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.Seed(kItems);
        store = folder.Make();
        ASSERT_EQ(Open(*store, false), 0);
    }
    void TearDown() override { store->CloseStore(nullptr, nullptr); }

    // The live folder for -1, a folder of that moment otherwise.
    std::shared_ptr<DVViewCacheAssetFolder> FolderAt(int64_t row, int64_t asOf)
    {
        if (asOf == -1)
            return store->GetFolderByRowID(row);
        return std::make_shared<DVViewCacheAssetFolder>(store->GetCacheDatabase(), store,
                                                        std::weak_ptr<AssetFolderBase>(), false, row, asOf);
    }

    CacheFolder folder;
    std::shared_ptr<DVViewCacheAssetStore> store;
};

std::string Walk(IAssetIterator& iterator)
{
    std::string rows;
    iterator.Initialize();
    while (iterator.IsValid()) {
        rows += (rows.empty() ? "" : ",") + std::to_string(dynamic_cast<DVViewCacheAssetIterator&>(iterator).GetCurrentRowId());
        iterator.Increment();
    }
    return rows;
}

void ExpectEmptyMeta(const IAssetIterator::AssetMetaInfo& meta)
{
    EXPECT_EQ(meta.itemId, "");
    EXPECT_EQ(meta.secondaryId, "");
    EXPECT_EQ(meta.folderId, "");
    EXPECT_EQ(meta.assetType, 0);
    EXPECT_EQ(meta.index, -1);
}

}  // namespace

TEST_F(ViewCacheItems, CountsAtEveryMoment)
{
    struct Case {
        int64_t asOf;
        uint64_t content, partial, deleted;
    };
    const Case cases[] = {
        {-1, 99, 98, 97},  // as stored
        {0, 2, 1, 1},      // current and live: rows 2 and 4; 4; 3
        {85, 3, 1, 1},     // rows 1, 4, 5 alive then, whatever their generation
        {95, 2, 1, 1},     // row 5 gone at 90
        {100, 3, 1, 2},    // rows 2, 4, 6; 4; 3 and 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asOf);
        auto inbox = FolderAt(2, c.asOf);
        ASSERT_TRUE(inbox);
        EXPECT_EQ(inbox->GetAssetCount(), c.content);
        EXPECT_EQ(inbox->GetFlaggedCount(), c.partial);
        EXPECT_EQ(inbox->GetUnreadCount(), c.deleted);
    }
    // A recount of the live folder takes current versions only, stored again in the row.
    auto inbox = FolderAt(2, -1);
    inbox->RecountFolder(true, true, true);
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT CONTENTCOUNT, PARTIALCOUNT, DELETEDCOUNT FROM FoldersV1 WHERE ROWID=2"),
              "3|1|1");
}

TEST_F(ViewCacheItems, FolderIteratorKindsAtEveryMoment)
{
    struct Case {
        int64_t row;
        int64_t asOf;
        int kind;
        const char* rows;
    };
    const Case cases[] = {
        {2, -1, AllAssets, "2,4,5"},  // current, not deleted; the 256th generation is not current
        {2, -1, UncachedAssets, "4"},
        {2, -1, DeletedAssets, "3"},
        {2, 0, AllAssets, "2,4"},
        {2, 0, DeletedAssets, "3"},
        {2, 85, AllAssets, "1,4,5"},
        {2, 85, UncachedAssets, "4"},
        {2, 100, AllAssets, "2,4,6"},
        {2, 100, DeletedAssets, "3,9"},
        // All its items are deleted: its content count is 0, and they still list.
        {11, -1, AllAssets, ""},
        {11, -1, DeletedAssets, "7,8"},
        {6, -1, AllAssets, "1"},
        {12, 0, AllAssets, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " at " + std::to_string(c.asOf) + " kind " + std::to_string(c.kind));
        auto iterator = FolderAt(c.row, c.asOf)->GetAssetIterator(c.kind, nullptr, nullptr, nullptr);
        ASSERT_TRUE(iterator);
        EXPECT_EQ(Walk(*iterator), c.rows);
        EXPECT_FALSE(iterator->IsEqual(*iterator));
    }
    auto inbox = FolderAt(2, -1);
    for (int kind : {1, 5, -1})
        EXPECT_EQ(inbox->GetAssetIterator(kind, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ViewCacheItems, FolderIteratorResultsAndMetaInformation)
{
    auto inbox = FolderAt(2, -1);
    auto all = inbox->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    all->Initialize();
    auto meta = all->GetMetaInfo();
    EXPECT_EQ(meta.itemId, "b2");
    EXPECT_EQ(meta.secondaryId, "s1");
    EXPECT_EQ(meta.folderId, "f2");
    EXPECT_EQ(meta.assetType, 2);
    EXPECT_EQ(meta.index, 0);
    // No backing store holds the item: the failure comes back in the result.
    auto result = all->Dereference();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetStatusCode(), 2);
    EXPECT_EQ(result->GetAsset(), nullptr);
    // Its id still comes back: the run names the item by what the index holds of it.
    EXPECT_EQ(result->GetAssetId(), "b2");
    uint64_t count = 0;
    EXPECT_EQ(all->GetTotalCount(&count), 0);
    EXPECT_EQ(count, 99u);

    auto uncached = inbox->GetAssetIterator(UncachedAssets, nullptr, nullptr, nullptr);
    uncached->Initialize();
    result = uncached->Dereference();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetAssetId(), "s4");
    EXPECT_EQ(result->GetStatusCode(), 0);
    EXPECT_EQ(result->GetProgressUnits(), 1u);
    EXPECT_EQ(uncached->GetMetaInfo().index, 4);

    auto deleted = inbox->GetAssetIterator(DeletedAssets, nullptr, nullptr, nullptr);
    deleted->Initialize();
    EXPECT_EQ(deleted->Dereference(), nullptr);
    EXPECT_EQ(deleted->GetMetaInfo().itemId, "b3");
    deleted->Increment();
    // At the end: no result and the empty record.
    EXPECT_FALSE(deleted->IsValid());
    EXPECT_EQ(deleted->Dereference(), nullptr);
    ExpectEmptyMeta(deleted->GetMetaInfo());
}

// Items filed outside their kind's folder (a contact among mail, appointments in Deleted Items)
// are the folder's items too, each with its own kind: the folder's own kind first.
TEST_F(ViewCacheItems, FolderIteratorTakesItemsOfEveryKind)
{
    ASSERT_EQ(Query(store->GetCacheDatabase(),
                    "INSERT INTO FoldersV1 VALUES(13, 'Deleted Items', 'f13', 1, 4, 3, 0, 0, 0);"
                    "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, SOURCEASSETTRACKID, "
                    "BACKUPASSETTRACKID) VALUES (20, 13, 30, 0, 'm20', 'mb20');"
                    "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, SOURCEASSETTRACKID, "
                    "BACKUPASSETTRACKID) VALUES (2, 13, 30, 0, 'c2', 'cb2');"
                    "INSERT INTO CalendarDetailsV1(ROWID, FOLDERID, DATECREATED, FLAGS, SOURCEASSETTRACKID, "
                    "BACKUPASSETTRACKID) VALUES (3, 13, 30, 0, 'e3', 'eb3'), (2, 13, 30, 2, 'e2', 'eb2');"),
              "");
    struct Case {
        int64_t row;
        int kind;
        std::vector<std::pair<std::string, int>> items;
    };
    const Case cases[] = {
        {13, AllAssets, {{"mb20", 2}, {"cb2", 3}, {"eb3", 4}}},
        {13, DeletedAssets, {{"eb2", 4}}},
        // A contacts folder's own rows come first, the mail filed in it after them.
        {6, AllAssets, {{"cb1", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " kind " + std::to_string(c.kind));
        // Made over the row (the store's tree was read before the row was added), live.
        auto folder = std::make_shared<DVViewCacheAssetFolder>(store->GetCacheDatabase(), store,
                                                               std::weak_ptr<AssetFolderBase>(), false, c.row, -1);
        folder->RecountFolder(true, true, true);
        auto iterator = folder->GetAssetIterator(c.kind, nullptr, nullptr, nullptr);
        ASSERT_TRUE(iterator);
        iterator->Initialize();
        std::vector<std::pair<std::string, int>> seen;
        for (; iterator->IsValid(); iterator->Increment()) {
            const auto meta = iterator->GetMetaInfo();
            seen.emplace_back(meta.itemId, meta.assetType);
        }
        EXPECT_EQ(seen, c.items);
    }
}

TEST_F(ViewCacheItems, SelectedIteratorWorksOnItsOwnCopy)
{
    auto inbox = FolderAt(2, -1);
    for (int64_t row : {3, 2, 7})
        inbox->AddSelectedRow(row);
    auto selected = inbox->GetAssetIterator(SelectedAssets, nullptr, nullptr, nullptr);
    selected->Initialize();
    inbox->AddSelectedRow(4);
    inbox->RemoveSelectedRow(2);
    uint64_t count = 0;
    selected->GetTotalCount(&count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Walk(*selected), "2,3,7");

    auto again = inbox->GetAssetIterator(SelectedAssets, nullptr, nullptr, nullptr);
    again->Initialize();
    auto& rows = dynamic_cast<DVViewCacheAssetIterator&>(*again);
    EXPECT_EQ(rows.GetCurrentRowId(), 3);
    EXPECT_EQ(again->GetMetaInfo().itemId, "b3");
    EXPECT_EQ(again->GetMetaInfo().index, 2);
    EXPECT_EQ(again->Dereference()->GetStatusCode(), 2);
    again->Increment();
    again->Increment();
    // Row 7 belongs to another folder.
    EXPECT_EQ(rows.GetCurrentRowId(), 7);
    ExpectEmptyMeta(again->GetMetaInfo());
    EXPECT_EQ(again->Dereference()->GetStatusCode(), 2);
    again->Increment();
    EXPECT_EQ(rows.GetCurrentRowId(), 0);
    EXPECT_EQ(again->Dereference(), nullptr);
    inbox->ClearSelectedRows();
    EXPECT_TRUE(inbox->GetSelectedRows().empty());
}

TEST_F(ViewCacheItems, StoreIteratorWalksCurrentVersionsOfEveryTable)
{
    auto walk = [&] {
        std::vector<std::string> seen;
        auto iterator = store->GetAllAssetIterator();
        iterator->Initialize();
        for (; iterator->IsValid(); iterator->Increment()) {
            const auto meta = iterator->GetMetaInfo();
            seen.push_back(std::to_string(meta.assetType) + ":" + meta.itemId + "@" + meta.folderId);
        }
        ExpectEmptyMeta(iterator->GetMetaInfo());
        return seen;
    };
    EXPECT_EQ(walk(), (std::vector<std::string> {"2:b2@f2", "2:b3@f2", "2:b4@f2", "2:b5@f2", "2:b7@f11", "2:b8@f11",
                                                  "2:b10@", "3:cb1@f6", "4:eb1@f12"}));
    // Without contacts the last message is followed by the first event.
    Exec(store->GetCacheDatabase(), "DELETE FROM ContactDetailsV1");
    auto iterator = store->GetAllAssetIterator();
    iterator->Initialize();
    for (int i = 0; i < 6; ++i)
        iterator->Increment();
    EXPECT_EQ(iterator->GetMetaInfo().itemId, "b10");
    // Its folder does not exist: status 2.
    EXPECT_EQ(iterator->Dereference()->GetStatusCode(), 2);
    iterator->Increment();
    EXPECT_EQ(iterator->GetMetaInfo().itemId, "eb1");
    EXPECT_EQ(iterator->GetMetaInfo().assetType, 4);
    // A folder that exists but no backing store: the retrieval's own failure.
    iterator = store->GetAllAssetIterator();
    iterator->Initialize();
    EXPECT_EQ(iterator->Dereference()->GetStatusCode(), 2);
}

TEST_F(ViewCacheItems, StoreWideQueries)
{
    EXPECT_EQ(store->CountItemsCreatedBetween(50, 80), 4);
    EXPECT_EQ(store->CountItemsCreatedBetween(0, 1000), 12);
    struct MaxCase {
        int type;
        int64_t max;
    };
    for (const MaxCase& c : {MaxCase {2, 10}, MaxCase {3, 1}, MaxCase {4, 1}, MaxCase {1, 0}, MaxCase {5, 0}})
        EXPECT_EQ(store->GetMaxRowID(c.type), c.max) << c.type;
    // Only row 4: the uncached row of the 256th generation would pass a 32-bit mask.
    Exec(store->GetCacheDatabase(), "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS) VALUES(20, 2, 4294967300)");
    EXPECT_EQ(store->CountPartialItems(), 1);
    EXPECT_EQ(store->GetSourceTrackIdByBackupTrackId(2, "b2"), "s1");
    EXPECT_EQ(store->GetSourceTrackIdByBackupTrackId(2, "x' OR '1'='1"), "");
    EXPECT_EQ(store->GetSourceTrackIdByBackupTrackId(3, "cb1"), "c1");
    EXPECT_EQ(store->GetSourceTrackIdByBackupTrackId(1, "b2"), "");
    EXPECT_EQ(store->GetSourceTrackIdByRowID(2, 4), "s4");
    EXPECT_EQ(store->GetSourceTrackIdByRowID(4, 1), "e1");
    EXPECT_EQ(store->GetSourceTrackIdByRowID(2, 77), "");
    Exec(store->GetCacheDatabase(), "DELETE FROM ContactDetailsV1");
    EXPECT_EQ(store->GetMaxRowID(3), 0);

    auto inbox = FolderAt(2, -1);
    std::string source;
    int64_t row = 0;
    EXPECT_EQ(inbox->FindItemByBackupTrackId("b4", source, row), 0);
    EXPECT_EQ(source, "s4");
    EXPECT_EQ(row, 4);
    EXPECT_EQ(inbox->FindItemByBackupTrackId("b7", source, row), 2);
    // The same id in the message and the general table: the message table comes first.
    Exec(store->GetCacheDatabase(), "INSERT INTO GeneralAssetDetailsV1(ROWID, FOLDERID, BACKUPASSETTRACKID) VALUES(1, 2, 'b2')");
    int type = 0;
    EXPECT_EQ(inbox->FindDetailTable("b2", false, type), "MessageDetailsV1");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(inbox->FindDetailTable("s1", true, type), "MessageDetailsV1");
    EXPECT_EQ(inbox->FindDetailTable("nowhere", false, type), "");
    EXPECT_EQ(type, 0);
}

TEST_F(ViewCacheItems, BackingStoresKeepOneEntryPerObject)
{
    auto first = folder.Make();
    auto second = folder.Make();
    store->AddBackingStore(first);
    store->AddBackingStore(second);
    store->AddBackingStore(first);
    store->RemoveBackingStore(folder.Make());
    EXPECT_EQ(store->GetBackingStores(), (std::vector<std::shared_ptr<IAssetStore>> {first, second}));
    store->RemoveBackingStore(first);
    EXPECT_EQ(store->GetBackingStores(), (std::vector<std::shared_ptr<IAssetStore>> {second}));
}
