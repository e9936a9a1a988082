// Items read back through the backing collection stores, and the permanent deletion marks
// written into them.
#include <gtest/gtest.h>

#include "stores/archive/ArchiveSerializeableItem.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Reads an item back through a view cache whose row holds only the item's address, while the
// content lies in a backing collection. The fixture pushes one message into the first collection,
// leaves the second without it, and seeds the cache with the address that the push returned. Each
// test then swaps the list of backing stores case by case and checks the result code. The first
// test also checks content and log and repeats the read through both iterators; the second looks
// at the deletion mark left on the stored item.
constexpr char kMessage[] = "From: a@example.org\r\nSubject: kept\r\n\r\nbody\r\n";

// A null asset, an asset of another type and an item without content all give "<no asset>", so
// failing cases compare like the others.
std::string RetrievedContent(const std::shared_ptr<IAsset>& asset)
{
    auto stored = std::dynamic_pointer_cast<ArchivedStorage::ArchiveSerializeableItem>(asset);
    return stored && stored->content ? std::string(stored->content->begin(), stored->content->end()) : "<no asset>";
}

class ViewCacheRetrieval : public ::testing::Test {
protected:
    void SetUp() override
    {
        collection = full.Make({full.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        // The push has to come before the seeding below, because the address it returns becomes
        // the row's BACKUPASSETTRACKID.
        item = ArchiveCollectionTest::PushTo(*collection, kMessage);
        ASSERT_FALSE(item.IsNull());
        other = empty.Make({empty.Member(ArchiveCollectionTest::kMemberB)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*other), 0);
        // The folder's id is not a folder of the backing stores: the item is read by its address.
        cache.Seed("INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
                   "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'view-inbox', 1, 4, 1, 0, 0, 0);"
                   "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID) "
                   "VALUES(1, 2, 0, 'source-1', '" + ArchivedStorage::AddressText(item) + "');");
        store = cache.Make();
        ASSERT_EQ(ViewCacheTest::Open(*store, false), 0);
    }
    void TearDown() override
    {
        // The view store closes first, while the collections it may still list as backing stores
        // are open.
        store->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
        other->CloseStore(nullptr, nullptr);
    }
    void UseBackingStores(const std::vector<std::shared_ptr<IAssetStore>>& stores)
    {
        for (const auto& old : store->GetBackingStores())
            store->RemoveBackingStore(old);
        // Added in the order given, which the retrieval cases rely on to put the failing store
        // before or after the good one.
        for (const auto& backing : stores)
            store->AddBackingStore(backing);
    }

    // Members are destroyed in reverse order, so the store pointers below go before the folders
    // they were made from.
    ArchiveCollectionTest::CollectionFolder full, empty;
    ViewCacheTest::CacheFolder cache;
    std::shared_ptr<ArchiveCollectionStore> collection, other;
    std::shared_ptr<DVViewCacheAssetStore> store;
    ArchiveItemAddress item {};
};

}  // namespace

TEST_F(ViewCacheRetrieval, FirstStoreThatGivesTheItemEndsTheSearch)
{
    const std::string id = ArchivedStorage::AddressText(item);
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<IAssetStore>> stores;
        std::string trackId;
        int result;
        std::string content;
        std::vector<std::string> logLines;
    };
    // The folder's id means nothing to the user: the run that asked names the item instead, and the
    // folder id goes to the diagnostic log only.
    const std::string folderLine = "RetrieveAsset failed to get source folder UID";
    const Case cases[] = {
        // A store that gives the item leaves no failure line, whichever store came before it.
        {"first store fails", {other, collection}, id, 0, kMessage, {}},
        {"later store would fail", {collection, other}, id, 0, kMessage, {}},
        {"only a failing store", {other}, id, 2, "<no asset>", {}},
        {"no backing store", {}, id, 2, "<no asset>", {}},
        {"not an item address", {collection}, "not-a-uuid", 2, "<no asset>",
         {"Exception getting item directly from store as it isn't a valid assetTrackID:not-a-uuid"}},
    };
    auto inbox = store->GetFolderByRowID(2);
    ASSERT_TRUE(inbox);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBackingStores(c.stores);
        auto logger = std::make_shared<ArchiveCollectionTest::RecordingLogger>();
        // Fresh for each case, so an asset from an earlier case can't pass for this one's.
        std::shared_ptr<IAsset> asset;
        EXPECT_EQ(inbox->RetrieveAsset(c.trackId, nullptr, nullptr, logger, &asset), c.result);
        EXPECT_EQ(RetrievedContent(asset), c.content);
        for (const std::string& line : c.logLines)
            EXPECT_NE(logger->Text().find(line), std::string::npos) << logger->Text();
        // Checked in every case, the failing ones included: the folder id 'view-inbox' is unknown
        // to the collections, and this must not show up in the run's log.
        EXPECT_EQ(logger->Text().find(folderLine), std::string::npos) << logger->Text();
        // With {other, collection} the first store fails and the second delivers, and even then no
        // line may contain "failed".
        if (c.result == 0)
            EXPECT_EQ(logger->Text().find("failed"), std::string::npos) << logger->Text();
    }
    // The iterators read through the same path.
    UseBackingStores({other, collection});
    // Inbox has a single message with FLAGS 0, so the first position after Initialize is the
    // pushed item.
    auto iterator = inbox->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    iterator->Initialize();
    auto result = iterator->Dereference();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetStatusCode(), 0);
    EXPECT_EQ(result->GetAssetId(), id);
    EXPECT_EQ(RetrievedContent(result->GetAsset()), kMessage);
    // The store-wide iterator has no folder to start from, yet it must reach the same content.
    auto all = store->GetAllAssetIterator();
    all->Initialize();
    EXPECT_EQ(RetrievedContent(all->Dereference()->GetAsset()), kMessage);
}

TEST_F(ViewCacheRetrieval, PermanentDeletionIsReportedOnlyWhenAMarkWasWritten)
{
    const std::string id = ArchivedStorage::AddressText(item);
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<IAssetStore>> stores;
        std::string trackId;
        int result;
    };
    // One refusal is enough for result 2, even when the other collection holds the item. With no
    // collection to write to, the result is 2 as well and not an empty success.
    const Case cases[] = {
        {"not an item address", {collection}, "not-a-uuid", 2},
        {"no collection among the backing stores", {}, id, 2},
        {"a collection refuses", {collection, other}, id, 2},
        {"every collection marks it", {collection}, id, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBackingStores(c.stores);
        VelmoorTest::LogCapture log(300);
        EXPECT_EQ(store->PermanentlyDeleteAssetFromBackingStores(c.trackId), c.result);
    }
    // The mark: the deletion time in minutes since 1601, four bytes.
    auto stored = collection->GetItem(item);
    ASSERT_TRUE(stored);
    const auto& properties = stored->GetProperties();
    const auto mark = properties.find(2);
    // Stops the test here, since the next lines dereference the iterator.
    ASSERT_NE(mark, properties.end());
    ASSERT_TRUE(mark->second);
    // Four bytes are enough for minutes: 425 years are about 223.5 million minutes, far below the
    // 4294967296 values of 32 bits.
    EXPECT_EQ(mark->second->size(), 4u);
}
