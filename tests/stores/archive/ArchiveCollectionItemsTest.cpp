// Items of a collection store: collection-wide ids for pushes, reads through the item table
// wherever the item lies, aliases and their bounded translation, added properties and assets.
#include <gtest/gtest.h>

#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;

namespace {

// A small mail with headers, used where an item is turned into an asset. Tests that only read raw
// content push plain words instead.
constexpr char kMessage[] = "Subject: kept once\r\nMessage-ID: <one@example.org>\r\n\r\nThe body.\r\n";

// Copies the text into the shared byte vector that a property value consists of.
std::shared_ptr<std::vector<uint8_t>> Value(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

std::string PropertyText(const PropertyMap& properties, int32_t tag)
{
    auto found = properties.find(tag);
    return found == properties.end() || !found->second ? "<none>"
                                                        : std::string(found->second->begin(), found->second->end());
}

// Also takes a null asset: the cast then gives null, and the result is "<no asset>" instead of a
// crash inside a comparison.
std::string AssetContent(const std::shared_ptr<IAsset>& asset)
{
    auto stored = std::dynamic_pointer_cast<ArchiveSerializeableItem>(asset);
    return stored ? std::string(stored->content->begin(), stored->content->end()) : "<no asset>";
}

// Each test gets a new collection with a single member location. Items reach the cache through the
// collection store, or the member through PushToMember, and the tests then read both by collection
// id.
class CollectionItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = folder.Make({folder.Member(kMemberA)});
        ASSERT_EQ(Open(*store), 0);
        // Taken after the opening, and from the first entry, which is the one member configured
        // above.
        member = store->GetLocationStores().front().second;
    }
    // Some tests close the store themselves, and one replaces it, so this closes whichever store
    // the field holds at the end and may be a second close.
    void TearDown() override { store->CloseStore(nullptr, nullptr); }

    // An item on the member location with its row, as a purge leaves it.
    ArchiveItemAddress PushToMember(uint64_t id, const std::string& text, uint16_t kind = ContentItem)
    {
        // The item goes straight into the member's archive under the collection id the caller
        // chose. The push bypasses the collection, so the row is added by hand: it names the
        // member as location and gives the item's address there, by which the collection finds it.
        const ArchiveItemAddress address = PushTo(*member, text, kind, {}, Email, id);
        EXPECT_TRUE(RunSQL(*store, "INSERT INTO `ArchiveCollectionStore.ItemRecords` VALUES (" + std::to_string(id) +
                                       ", 101, 0, '" + kMemberA + "', '" + AddressText(address) + "')"));
        return address;
    }

    // Declared before the stores so that it is destroyed after them, as members are destroyed in
    // reverse order.
    CollectionFolder folder;
    std::shared_ptr<ArchiveCollectionStore> store;
    // Belongs to the store opened in SetUp. A test that puts another store in the field above must
    // fetch this again before it uses PushToMember.
    std::shared_ptr<ArchiveStore> member;
};

}  // namespace

TEST_F(CollectionItems, PushesGetIdsOneToNWithCacheRowsFolderRecordsNone)
{
    EXPECT_EQ(store->GetMaxItemID(0), 0u);
    EXPECT_EQ(PushTo(*store, "mail 1"), CollectionAddress(1));
    EXPECT_EQ(PushTo(*store, "contact 2", ContentItem, {}, Contact), CollectionAddress(2, Contact));
    EXPECT_EQ(PushTo(*store, "mail 3"), CollectionAddress(3));
    ArchiveItemAddress hidden;
    EXPECT_EQ(store->PushHiddenItem(hidden, Stream("hidden 4"), Email), CollectionAddress(4));
    // Folder records take no collection id and no row. The count is therefore unchanged after the
    // push, and the record is read by the address it was given and not by an id.
    const size_t rowsBefore = Rows(*store).size();
    const ArchiveItemAddress record = PushTo(*store, "folder record", ContentItem, {}, FolderRecord);
    EXPECT_EQ(record.ItemType, FolderRecord);
    EXPECT_EQ(record.Kind, ContentItem);
    EXPECT_EQ(Rows(*store).size(), rowsBefore);
    EXPECT_EQ(Content(store->GetItem(record)), "folder record");

    const std::vector<Row> rows = Rows(*store);
    ASSERT_EQ(rows.size(), 4u);
    // Ids run from 1 without gaps, so row i must hold id i + 1. The item's own entry must agree
    // with its row on both address and id.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, i + 1);
        EXPECT_EQ(rows[i].location, "00");
        auto item = store->GetItemByID(i + 1);
        ASSERT_TRUE(item);
        EXPECT_EQ(AddressText(item->GetEntry().Address), rows[i].address);
        EXPECT_EQ(item->GetEntry().CollectionID, i + 1);
    }
    EXPECT_EQ(Content(store->GetItem(CollectionAddress(3))), "mail 3");
    EXPECT_EQ(store->GetItemByID(4)->GetEntry().Address.Kind, HiddenItem);
    // With 0 the largest id over all types is asked for, here that of the hidden item 4; with
    // Contact it is 2, although later mails have larger ids.
    EXPECT_EQ(store->GetMaxItemID(0), 4u);
    EXPECT_EQ(store->GetMaxItemID(Contact), 2u);
    // A given id is kept.
    EXPECT_EQ(PushTo(*store, "mail 9", ContentItem, {}, Email, 9), CollectionAddress(9));
}

TEST_F(CollectionItems, ReadsOfRowsThatNameNoReadableLocationFailWithTheirLine)
{
    // Row 20 has a well-formed location id that no location bears, 21 has a short code that is not
    // in use, and 22 has text of neither form. Each must fail by its own path, while 99 has no row
    // at all.
    ASSERT_TRUE(RunSQL(*store, "INSERT INTO `ArchiveCollectionStore.ItemRecords` VALUES "
                               "(20, 101, 0, '99999999-8888-4777-8666-555555555555', '" +
                               AddressText(ArchiveItemAddress {Email, ContentItem, 0, 0}) +
                               "'), (21, 101, 0, 'zz', 'x'), (22, 101, 0, 'somewhere-else', 'x')"));
    const struct {
        uint64_t id;
        const char* line;
    } cases[] = {
        {99, "ERROR: Unable to get item [99] from collection store [c0c1c2c3-c4c5-c6c7-c8c9-cacbcccdcecf]."},
        {20, "ERROR: Store location [99999999-8888-4777-8666-555555555555] for item [20] does not exist in "
             "collection store [c0c1c2c3-c4c5-c6c7-c8c9-cacbcccdcecf]"},
        {21, "ERROR: Unable to read item, store location [zz] is missing."},
        {22, "ERROR: BadCast: On item location in ArchiveCollectionStore::GetItemInternal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new capture for each case, so that the line found was written by this read and not by
        // an earlier one.
        VelmoorTest::LogCapture log(300);
        EXPECT_EQ(store->GetItemByID(c.id), nullptr);
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    }
}

TEST_F(CollectionItems, AliasesResolveWithinTheBound)
{
    const ArchiveItemAddress content = PushTo(*store, kMessage);
    ASSERT_EQ(content, CollectionAddress(1));
    ArchiveItemAddress first, second;
    store->AddAlias(first, content, kRootFolderAddress, {}, 0);
    store->AddAlias(second, first, kRootFolderAddress, {}, 0);
    ASSERT_EQ(first, CollectionAddress(2));
    ASSERT_EQ(second, CollectionAddress(3));
    // The writer stores the content item's id, also for an alias of an alias.
    EXPECT_EQ(Content(store->GetItemByID(3)), Bytes8(1));

    // A chain of n aliases ending at the content item: the last alias pushed heads it.
    auto chain = [&](int n) {
        // chain(2) pushes an alias of item 1 and then an alias of that alias, and returns the
        // second one's id. The payloads are pushed raw, because AddAlias would shorten every link
        // to the content item.
        uint64_t previous = 1;
        for (int i = 0; i < n; ++i)
            previous = PushTo(*store, Bytes8(previous), AliasItem).ArchiveID;
        return previous;
    };
    // An alias can name itself only if its id is known beforehand. The largest id is 3 here, so
    // the next push gets 4, and the assertion below confirms it.
    const uint64_t next = store->GetMaxItemID(0) + 1;
    const ArchiveItemAddress selfNaming = PushTo(*store, Bytes8(next), AliasItem);
    ASSERT_EQ(selfNaming.ArchiveID, next);
    // The longer payload holds the target's whole address where the 8-byte form holds only its id.
    const uint64_t olderInCache = PushTo(*store, Bytes16(CollectionAddress(1)), AliasItem).ArchiveID;
    const uint64_t fiveBytes = PushTo(*store, "12345", AliasItem).ArchiveID;
    // The chains take the ids 7 to 14 and 15 to 23. Read from their heads 14 and 23, they need 8
    // and 9 steps, one on each side of the limit.
    const uint64_t eightSteps = chain(8);
    const uint64_t nineSteps = chain(9);
    const struct {
        const char* name;
        uint64_t id;
        bool resolves;
        const char* line;
    } cases[] = {
        {"new alias", 2, true, ""},
        {"alias of an alias", 3, true, ""},
        {"older 16-byte alias in the cache", olderInCache, true, ""},
        {"chain of eight", eightSteps, true, ""},
        {"chain of nine", nineSteps, false, "is longer than 8 steps."},
        {"self-referencing", selfNaming.ArchiveID, false, "is longer than 8 steps."},
        {"payload of five bytes", fiveBytes, false, "cannot be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::LogCapture log(300);
        std::shared_ptr<IAsset> asset;
        // The id is wrapped in a plain content address even though the item is an alias, so the
        // store must learn the kind from the stored item.
        const int result = store->RetrieveAsset(CollectionAddress(c.id), asset);
        if (c.resolves) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(AssetContent(asset), kMessage);
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
            // No alias is made of an alias that does not resolve.
            ArchiveItemAddress refused;
            // Refusing here keeps an unresolvable alias from spreading: the returned address is
            // null and no new alias stands on it.
            EXPECT_TRUE(store->AddAlias(refused, CollectionAddress(c.id), kRootFolderAddress, {}, 0).IsNull());
        }
    }
    VelmoorTest::LogCapture log(300);
    // Item 1 is content, so translating it gives null and an error line, not the item itself.
    EXPECT_EQ(store->TranslateAlias(store->GetItemByID(1)), nullptr);
    EXPECT_NE(log.Text().find("ERROR: ArchiveCollectionStore::TranslateAlias - item [1] not an alias."),
              std::string::npos);
}

TEST_F(CollectionItems, AnOlderAliasInAMemberResolvesThroughTheTargetsAddressThere)
{
    // The alias is given the target's address inside the member's archive, not a collection
    // address. It can be resolved only by searching the rows for that address.
    const ArchiveItemAddress target = PushToMember(5, kMessage);
    PushToMember(6, Bytes16(target), AliasItem);
    // A second row with the same address elsewhere must not be taken.
    ASSERT_TRUE(RunSQL(*store, "INSERT INTO `ArchiveCollectionStore.ItemRecords` VALUES (7, 101, 0, '01', '" +
                                   AddressText(target) + "')"));
    auto resolved = store->TranslateAlias(store->GetItemByID(6));
    ASSERT_TRUE(resolved);
    // Rows 5 and 7 hold the same address text, so 5 proves that the search is limited to the
    // location in which the alias lies.
    EXPECT_EQ(resolved->GetEntry().CollectionID, 5u);
    EXPECT_EQ(Content(resolved), kMessage);
}

TEST_F(CollectionItems, AnAliasAssetHasItsTargetsContentUnderItsOwnPropertiesAndParent)
{
    // The folder record uses up no id, so the content becomes item 1 and the alias item 2.
    const ArchiveItemAddress folderRecord = PushTo(*store, "a folder", ContentItem, {}, FolderRecord);
    const ArchiveItemAddress content = PushTo(*store, kMessage, ContentItem, {{5, Value("target's")}});
    ArchiveItemAddress alias;
    // Tag 5 is on both items with different values and tag 6 is on the alias alone. This shows
    // that the alias's properties replace the target's where both have one.
    store->AddAlias(alias, content, folderRecord, {{5, Value("alias's")}, {6, Value("only the alias")}}, 0);
    ASSERT_EQ(alias, CollectionAddress(2));

    std::shared_ptr<IAsset> asset;
    ASSERT_EQ(store->GetAssetForItem(asset, store->GetItemByID(2)), 0);
    auto stored = std::dynamic_pointer_cast<ArchiveSerializeableItem>(asset);
    ASSERT_TRUE(stored);
    EXPECT_EQ(AssetContent(asset), kMessage);
    // The address is the target's, where the content lies, while the properties come from the
    // alias.
    EXPECT_EQ(stored->address, content);
    EXPECT_EQ(PropertyText(stored->properties, 5), "alias's");
    EXPECT_EQ(PropertyText(stored->properties, 6), "only the alias");
    // The leading bytes of the item's UUID hold the address of the folder the alias was filed
    // under, so they are compared with the record's raw bytes.
    EXPECT_EQ(std::memcmp(stored->itemUUID.data(), &folderRecord, sizeof(folderRecord)), 0);
    EXPECT_EQ(asset->GetDisplayName().empty(), false);
}

// The asset of an alias carries the alias's properties, so they are checked as the content's
// are: a source record that does not parse fails the asset.
TEST_F(CollectionItems, AnAliasWhoseSourceRecordDoesNotParseGivesNoAsset)
{
    VelmoorTest::LogCapture quiet(700);
    const ArchiveItemAddress folderRecord = PushTo(*store, "a folder", ContentItem, {}, FolderRecord);
    const ArchiveItemAddress content = PushTo(*store, kMessage, ContentItem, {});
    // The two records differ only in that the second breaks off inside its closing tag. The
    // content is the same, so the result depends on the alias's property alone.
    const struct {
        const char* record;
        int result;
    } rows[] = {{"<Source><AssetTrackID>a</AssetTrackID></Source>", 0}, {"<Source><AssetTrackID>a</Asset", 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.record);
        ArchiveItemAddress alias;
        store->AddAlias(alias, content, folderRecord, {{SourceInfo, Value(row.record)}}, 0);
        std::shared_ptr<IAsset> asset;
        EXPECT_EQ(store->GetAssetForItem(asset, store->GetItemByID(alias.ArchiveID)), row.result);
        // A failure must leave the pointer null, and not hand out a half-built asset beside the
        // error code.
        EXPECT_EQ(asset != nullptr, row.result == 0);
    }
}

TEST_F(CollectionItems, RetrieveAssetTellsUnknownFromUnreachable)
{
    VelmoorTest::LogCapture log(300);
    // Item 1 lies in the cache and item 2 on the member, so that one location can vanish while the
    // other still answers.
    PushTo(*store, kMessage);
    PushToMember(2, kMessage);
    std::shared_ptr<IAsset> asset;
    EXPECT_EQ(store->RetrieveAsset(CollectionAddress(1), asset), 0);
    EXPECT_EQ(store->RetrieveAsset(CollectionAddress(2), asset), 0);
    EXPECT_EQ(AssetContent(asset), kMessage);
    // No row has the id 77, which is reported as 2. The pointer still holds the asset of the read
    // before, and the next check requires that the failed read clears it.
    EXPECT_EQ(store->RetrieveAsset(CollectionAddress(77), asset), 2);
    EXPECT_FALSE(asset);

    // The member's folder goes away (a drive unplugged): its item is unreachable, not unknown.
    store->ClearArchiveCache();
    std::filesystem::rename(folder.MemberData(kMemberA), folder.Path() / "unplugged");
    // The row of item 2 still exists, so the answer is 4 and not the 2 of an unknown id; a caller
    // can tell that trying again later may help. Item 1 is unaffected.
    EXPECT_EQ(store->RetrieveAsset(CollectionAddress(2), asset), 4);
    EXPECT_EQ(store->RetrieveAsset(CollectionAddress(1), asset), 0);
    // The folder is put back before the store is closed, so that closing finds the location where
    // it was.
    std::filesystem::rename(folder.Path() / "unplugged", folder.MemberData(kMemberA));

    store->CloseStore(nullptr, nullptr);
    // A closed store answers like one that does not know the id.
    EXPECT_EQ(store->RetrieveAsset(CollectionAddress(1), asset), 2);
}

TEST_F(CollectionItems, PropertiesReachTheItemInEveryLocation)
{
    EXPECT_EQ(PushTo(*store, "moved to tmp"), CollectionAddress(1));
    PushToMember(2, "on the member");
    // The move takes item 1 to "tmp" and changes its row from "00" to "01". The next push starts
    // in a fresh cache, which leaves one item in each of the three kinds of location.
    ASSERT_TRUE(MoveCacheToTemp(*store, folder.Cache()));
    EXPECT_EQ(PushTo(*store, "in the cache"), CollectionAddress(3));
    const std::map<uint64_t, std::string> locations = {{1, "01"}, {2, kMemberA}, {3, "00"}};
    for (const auto& [id, location] : locations) {
        SCOPED_TRACE(location);
        // The ids are 1 to 3 without gaps, so id - 1 is the index of the item's row.
        EXPECT_EQ(Rows(*store)[id - 1].location, location);
        EXPECT_TRUE(store->AddReference(CollectionAddress(id), 40, Value("added to " + location)));
        auto item = store->GetItemByID(id);
        ASSERT_TRUE(item);
        EXPECT_EQ(PropertyText(item->GetProperties(), 40), "added to " + location);
    }
    // Adding a property must leave the content readable as it was.
    EXPECT_EQ(Content(store->GetItemByID(1)), "moved to tmp");
    VelmoorTest::LogCapture log(300);
    // Without a row there is no location to name, which is why the brackets in the expected line
    // are empty.
    EXPECT_FALSE(store->AddReference(CollectionAddress(50), 40, Value("nowhere")));
    EXPECT_NE(log.Text().find("ERROR: Unable to add reference, store location [] is missing."), std::string::npos);
}

TEST_F(CollectionItems, ItemsAreFiledOnceUnderTheirFolders)
{
    PushTo(*store, "one");
    PushTo(*store, "two");
    ArchiveItemAddress hidden;
    store->PushHiddenItem(hidden, Stream("hidden"), Email);
    // Run twice in a row: the second run finds the same items and must not file them again. The
    // hidden item has a row too, but is filed under no folder.
    store->AssignItemsToFolders();
    store->AssignItemsToFolders();
    auto root = store->GetFolderAsset(kRootFolderAddress);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetItemAddresses(), (std::vector<ArchiveItemAddress> {CollectionAddress(1), CollectionAddress(2)}));
    PushTo(*store, "three");
    store->AssignItemsToFolders();
    // The folder asset is not fetched anew, so the one obtained earlier must show items that are
    // filed later.
    EXPECT_EQ(root->GetItemAddresses().size(), 3u);
}

TEST_F(CollectionItems, PushGroupWritesItsRowsOnlyAtTheFlushAndAnswersLookUpsBefore)
{
    // Ids are given out at once inside a group and only the rows wait, which is why the alias can
    // already get 3 while the table is still empty.
    store->BeginPushGroup();
    const ArchiveItemAddress first = PushTo(*store, kMessage);
    const ArchiveItemAddress second = PushTo(*store, "second");
    ArchiveItemAddress alias;
    store->AddAlias(alias, first, kRootFolderAddress, {}, 0);
    ASSERT_FALSE(alias.IsNull());
    EXPECT_EQ(alias.ArchiveID, 3u);
    // No row yet, but the store's own look-ups find the group's items.
    EXPECT_TRUE(Rows(*store).empty());
    EXPECT_EQ(Content(store->GetItemByID(second.ArchiveID)), "second");
    EXPECT_EQ(Content(store->TranslateAlias(store->GetItemByID(alias.ArchiveID))), kMessage);

    // A flush writes them and keeps the group open; ending it writes the rest.
    EXPECT_TRUE(store->FlushPushGroup());
    // Two content items and the alias make 3 rows. The group stays open, so "third" adds none
    // until the group ends and the count becomes 4.
    EXPECT_EQ(Rows(*store).size(), 3u);
    EXPECT_TRUE(store->IsPushGroupOpen());
    PushTo(*store, "third");
    EXPECT_EQ(Rows(*store).size(), 3u);
    EXPECT_TRUE(store->EndPushGroup());
    EXPECT_FALSE(store->IsPushGroupOpen());
    EXPECT_EQ(Rows(*store).size(), 4u);
    // Outside a group a push has its row at once.
    PushTo(*store, "fourth");
    EXPECT_EQ(Rows(*store).size(), 5u);

    // Closing the store ends an open group: its items are kept and found after reopening.
    store->BeginPushGroup();
    // The group is left open on purpose. 5 rows exist so far, and closing must add the sixth.
    const ArchiveItemAddress last = PushTo(*store, "in the group at close");
    store->CloseStore(nullptr, nullptr);
    // A second store object on the same directory, so what it finds was read from disk and not
    // left over in memory. It takes over the field and is the one closed in TearDown.
    store = folder.Make({folder.Member(kMemberA)});
    ASSERT_EQ(Open(*store, false), 0);
    EXPECT_FALSE(store->IsPushGroupOpen());
    EXPECT_EQ(Rows(*store).size(), 6u);
    EXPECT_EQ(Content(store->GetItemByID(last.ArchiveID)), "in the group at close");
}

TEST_F(CollectionItems, WalksOverTheTableWriteTheRowsOfAnOpenGroupFirst)
{
    store->BeginPushGroup();
    PushTo(*store, kMessage);
    {
        // Held only within this block, so that it is given back before the pushes that follow.
        // Taking it writes the waiting row but does not end the group.
        auto access = store->TakeExclusiveAccess(std::chrono::seconds(5));
        ASSERT_TRUE(access);
        // What moves the cache's files next sees the rows of everything in them.
        EXPECT_EQ(Rows(*store).size(), 1u);
    }
    EXPECT_TRUE(store->IsPushGroupOpen());
    // Every id up to the largest has its row when a caller walks them.
    PushTo(*store, "second");
    PushTo(*store, "third", ContentItem, {}, Contact);
    EXPECT_EQ(Rows(*store).size(), 1u);
    // Asking for the largest mail id gives 2, yet the rows of all three items are written,
    // including that of the contact with id 3.
    EXPECT_EQ(store->GetMaxItemID(Email), 2u);
    EXPECT_EQ(Rows(*store).size(), 3u);
    EXPECT_TRUE(store->IsPushGroupOpen());
    EXPECT_TRUE(store->EndPushGroup());
}

// Message archives of another collection of the same shape copied over this one's, in the cache,
// in "tmp" and on a member: the items there have the addresses and ItemIDs the rows name, but
// other contents. None is read as this collection's, each refusal says why, and the validation
// marks the collection for verification.
TEST_F(CollectionItems, ArchivesCopiedFromAnotherCollectionAreNotReadAsItsItems)
{
    CollectionFolder otherFolder;
    auto other = otherFolder.Make({otherFolder.Member(kMemberA)});
    ASSERT_EQ(Open(*other), 0);
    // Gives both collections the same shape: item 1 in "tmp", item 2 on the member, item 3 in the
    // cache. The order matters, because item 1 must be pushed before the move and item 3 after it.
    const auto fill = [](ArchiveCollectionStore& collection, const CollectionFolder& where, const std::string& name) {
        EXPECT_EQ(PushTo(collection, name + " moved to tmp"), CollectionAddress(1));
        auto onMember = collection.GetLocationStores().front().second;
        const ArchiveItemAddress address = PushTo(*onMember, name + " on the member", ContentItem, {}, Email, 2);
        // The row gets the checksum of the stored content, where PushToMember writes 0, so it
        // describes the content it was made for.
        const uint32_t hash = onMember->GetItem(address)->GetEntry().ContentCrc;
        EXPECT_TRUE(RunSQL(collection, "INSERT INTO `ArchiveCollectionStore.ItemRecords` VALUES (2, 101, " +
                                           std::to_string(hash) + ", '" + kMemberA + "', '" + AddressText(address) +
                                           "')"));
        EXPECT_TRUE(MoveCacheToTemp(collection, where.Cache()));
        EXPECT_EQ(PushTo(collection, name + " in the cache"), CollectionAddress(3));
    };
    fill(*store, folder, "ours");
    fill(*other, otherFolder, "theirs");
    // Shows that the member's item can be read before the exchange, so the refusals below come
    // from the copied archives.
    EXPECT_EQ(Content(store->GetItemByID(2)), "ours on the member");
    // Both stores are closed before any file is copied, so that no archive is open on either side
    // while it is being replaced.
    other->CloseStore(nullptr, nullptr);
    store->CloseStore(nullptr, nullptr);

    // One archive for each location, in the order of the ids 1, 2 and 3. The item table is not
    // copied, so the rows still describe this collection's own contents.
    const std::pair<std::filesystem::path, std::filesystem::path> archives[] = {
        {folder.Cache() / "tmp" / "Mails" / "00.orv", otherFolder.Cache() / "tmp" / "Mails" / "00.orv"},
        {folder.MemberData(kMemberA) / "Mails" / "00.orv", otherFolder.MemberData(kMemberA) / "Mails" / "00.orv"},
        {folder.Cache() / "Mails" / "00.orv", otherFolder.Cache() / "Mails" / "00.orv"},
    };
    for (const auto& [ours, theirs] : archives)
        ASSERT_TRUE(std::filesystem::copy_file(theirs, ours, std::filesystem::copy_options::overwrite_existing))
            << ours;
    ASSERT_EQ(Open(*store, false), 0);
    for (uint64_t id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        VelmoorTest::LogCapture log(500);
        EXPECT_FALSE(store->GetItemByID(id));
        std::shared_ptr<IAsset> asset;
        // The code may be any failure here; the reason is checked through the log lines that
        // follow.
        EXPECT_NE(store->RetrieveAsset(CollectionAddress(id), asset), 0);
        EXPECT_NE(log.Text().find("Item [" + std::to_string(id) + "] of collection store"), std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find("belongs to another backup, and is not read."), std::string::npos) << log.Text();
    }
    VelmoorTest::LogCapture quiet(700);
    // Validation must return false and also leave its mark in the stored configuration, not only
    // in the return value.
    EXPECT_FALSE(store->ValidateCollection(nullptr, true));
    EXPECT_EQ(ConfigValue(*store, "NeedsVerification"), "1");
}
