// Placement and the item operations of an archive store on a real folder: roll-over by count,
// the split of a category folder when an id gains a digit pair, a failed split, get, alias,
// hidden pushes and added properties.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "assets/factories/StoreCreatorRegistry.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/archive/StoreHelper.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveStoreTest;
using VelmoorTest::LogCapture;

namespace {

// Reads one value of the side table's row for an item type over the store's own connection, so a
// test can compare what was recorded with what the store answers from its getters. A missing row
// or a failed query yields -1, which stays distinct from a recorded 0 such as the depth of an
// unsplit folder.
int64_t SideTableValue(ArchiveStore& store, const std::string& table, const std::string& column, int type)
{
    int64_t value = -1;
    // The backticks make the table name one identifier with a dot in it. Unquoted, SQLite would
    // take the part before the dot for a schema.
    const std::string sql =
        "SELECT `" + column + "` FROM `VMRAssetStore." + table + "` WHERE ItemType = " + std::to_string(type) + ";";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(store.GetDatabase(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    // Finalizing a null statement does nothing, so this also holds when the prepare failed.
    sqlite3_finalize(statement);
    return value;
}

// The text depends on the push number, so an address that resolves to the wrong archive shows up
// as wrong content.
std::string Body(size_t i)
{
    return "item " + std::to_string(i);
}

}  // namespace

// With one item per archive each push fills its archive and rolls over at once: push i lands in
// archive i as item 0 and leaves i + 1 as the output id. Push 0xff therefore moves the output to
// 0x100, the first id that needs two digit pairs.
TEST(ArchiveStoreTest, PushesRollOverAndTheTypeFolderSplitsWhenAnIdGainsADigitPair)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    auto store = OpenStore(location, 1);
    ASSERT_TRUE(store);
    std::vector<ArchiveItemAddress> pushed;
    for (size_t i = 0; i <= 0x100; ++i) {
        pushed.push_back(Push(*store, Body(i)));
        ASSERT_EQ(pushed.back().ArchiveID, i);
        ASSERT_EQ(pushed.back().ItemID, 0u);
        if (i == 0xff) {
            // The roll-over after this push allocated 0x100 and split the folder.
            EXPECT_EQ(store->GetHierarchyLevel(Email), 1);
            // The archive just written has moved too: it was ff.orv directly under Mails until the
            // split put it below 00.
            EXPECT_TRUE(std::filesystem::exists(folder.Data() / "Mails/00/ff.orv"));
        }
    }
    EXPECT_EQ(store->GetHierarchyLevel(Email), 1);
    EXPECT_EQ(SideTableValue(*store, "HierarchyLevels", "Hierarchy", Email), 1);
    // The loop runs up to and including 0x100, so the last push has already moved the output on to
    // 0x101.
    EXPECT_EQ(SideTableValue(*store, "OutArchiveIDs", "ArchiveID", Email), 0x101);
    EXPECT_TRUE(std::filesystem::exists(folder.Data() / "Mails/00/00.orv"));
    // Archives from before the split keep their two-digit names below 00, while one made after it
    // carries all four digits: 0x100 is 0100.orv in folder 01.
    EXPECT_TRUE(std::filesystem::exists(folder.Data() / "Mails/01/0100.orv"));
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "_00_"));
    // The folder records' type was not split.
    EXPECT_EQ(store->GetHierarchyLevel(FolderRecord), 0);
    // Nearly all of these addresses were given out before the split. They hold numbers and no
    // path, so they must resolve at the new depth unchanged.
    for (size_t i = 0; i < pushed.size(); ++i)
        ASSERT_EQ(Content(store->GetItem(pushed[i])), Body(i)) << i;
    EXPECT_EQ(location->status, StorageInUse);
}

TEST(ArchiveStoreTest, TheThousandthPushRollsOverAtTheRealLimit)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    ArchiveItemAddress last;
    for (int i = 0; i < 1000; ++i)
        last = Push(*store, "x");
    // Item ids count from 0, so the thousandth item is 999 and still belongs to archive 0. The
    // output id is 1 already: the push that fills an archive rolls over, not the one after it.
    EXPECT_EQ(last.ItemID, 999u);
    EXPECT_EQ(last.ArchiveID, 0u);
    EXPECT_EQ(store->GetOutArchiveID(Email), 1u);
    const ArchiveItemAddress next = Push(*store, "y");
    EXPECT_EQ(next.ArchiveID, 1u);
    EXPECT_EQ(next.ItemID, 0u);
    EXPECT_EQ(Content(store->GetItem(last)), "x");
}

TEST(ArchiveStoreTest, AFailedSplitKeepsTheOutputIdAndTheDepthAndIsTriedAgain)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    auto store = OpenStore(location, 1);
    ASSERT_TRUE(store);
    // Pushes 0 to 0xfe fill as many archives and leave 0xff as the output, one push short of the
    // split.
    for (int i = 0; i < 0xff; ++i)
        Push(*store, Body(i));
    ASSERT_EQ(store->GetOutArchiveID(Email), 0xffu);
    const auto before = Tree(folder.Path());

    ArchiveItemAddress first;
    {
        auto steps = std::make_shared<FailingSteps>();
        steps->failRenameAt = 1;
        // The block keeps the failing steps to this one push; the retry further down needs renames
        // that work.
        ScopedSteps scoped(steps);
        LogCapture log;
        first = Push(*store, "first into ff");
        // The push itself succeeds and its address is good. Only the roll-over that follows it
        // fails.
        EXPECT_EQ(first.ArchiveID, 0xffu);
        EXPECT_NE(log.Text().find("ArchiveStore - Unable to split heirarchy to a new level"), std::string::npos);
    }
    // Output id and depth have to stay a matching pair, both in memory and in the side tables:
    // still 0xff at depth 0.
    EXPECT_EQ(store->GetOutArchiveID(Email), 0xffu);
    EXPECT_EQ(SideTableValue(*store, "OutArchiveIDs", "ArchiveID", Email), 0xff);
    EXPECT_EQ(store->GetHierarchyLevel(Email), 0);
    EXPECT_EQ(SideTableValue(*store, "HierarchyLevels", "Hierarchy", Email), 0);
    EXPECT_EQ(location->status, StorageInaccessible);
    auto after = Tree(folder.Path());
    // The push did write to ff.orv, so that entry is left out on both sides. Everything else must
    // be as it was before the failed split.
    after.erase("0a1b2c3d-0000-4000-8000-00000000beef/Mails/ff.orv");
    auto expected = before;
    expected.erase("0a1b2c3d-0000-4000-8000-00000000beef/Mails/ff.orv");
    EXPECT_EQ(after, expected);

    // The next push goes to the full archive again, and its roll-over splits.
    const ArchiveItemAddress second = Push(*store, "second into ff");
    EXPECT_EQ(second.ArchiveID, 0xffu);
    // Item 1 in an archive limited to one item: while the split fails, the output archive grows
    // past its limit instead of refusing pushes.
    EXPECT_EQ(second.ItemID, 1u);
    EXPECT_EQ(store->GetHierarchyLevel(Email), 1);
    EXPECT_EQ(store->GetOutArchiveID(Email), 0x100u);
    EXPECT_EQ(Content(store->GetItem(first)), "first into ff");
    EXPECT_EQ(Content(store->GetItem(second)), "second into ff");
    // The braces give type, kind, item and archive in that order, so this is item 0 of archive
    // 0x10.
    EXPECT_EQ(Content(store->GetItem({Email, ContentItem, 0, 0x10})), Body(0x10));
}

TEST(ArchiveStoreTest, GetItemRefusesWhatIsNotThere)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    auto store = OpenStore(location);
    ASSERT_TRUE(store);
    for (int i = 0; i < 3; ++i)
        Push(*store, Body(i));
    LogCapture log;
    // Three pushes give the item ids 0 to 2. The log line shows the requested id and then the item
    // count.
    EXPECT_FALSE(store->GetItem({Email, ContentItem, 5, 0}));
    EXPECT_NE(log.Text().find("ArchiveStore::GetItem - Out of bound index for requested item [5 / 3]"),
              std::string::npos);
    // The right number with the wrong kind is another item.
    EXPECT_FALSE(store->GetItem({Email, AliasItem, 1, 0}));
    // Asking for a wrong item in a readable archive leaves the location's status alone; the
    // unreadable archive below changes it.
    EXPECT_EQ(location->status, StorageInUse);
    EXPECT_FALSE(store->GetItem({Email, ContentItem, 0, 7}));
    EXPECT_NE(log.Text().find("ArchiveStore::GetItem - Failed to read archive [Mails - 7.orv]"), std::string::npos);
    EXPECT_EQ(location->status, StorageInaccessible);
    // A failed read must not leave a new, empty archive file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "Mails/07.orv"));
}

TEST(ArchiveStoreTest, AliasesHiddenItemsAndParents)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    auto store = OpenStore(location);
    ASSERT_TRUE(store);
    const ArchiveItemAddress content = Push(*store, "the message");
    ArchiveItemAddress alias, aliasOfAlias, hidden, refused;
    store->AddAlias(alias, content, kRootFolderAddress, {}, 0);
    // An alias of an alias stores the address of the original content, not that of the first
    // alias, so resolving it takes one step. The last argument comes back as the entry's
    // CollectionID.
    store->AddAlias(aliasOfAlias, alias, kRootFolderAddress, {}, 7);
    ASSERT_FALSE(alias.IsNull());
    ASSERT_FALSE(aliasOfAlias.IsNull());
    EXPECT_EQ(alias.Kind, AliasItem);
    EXPECT_EQ(aliasOfAlias.ItemType, Email);
    // An alias's content is the raw bytes of the target address.
    const std::string target(reinterpret_cast<const char*>(&content), sizeof(content));
    EXPECT_EQ(Content(store->GetItem(alias)), target);
    EXPECT_EQ(Content(store->GetItem(aliasOfAlias)), target);
    EXPECT_EQ(store->GetItem(aliasOfAlias)->GetEntry().CollectionID, 7u);
    EXPECT_TRUE(store->AddAlias(refused, {Email, ContentItem, 40, 0}, kRootFolderAddress, {}, 0).IsNull());

    store->PushHiddenItem(hidden, Stream("hidden"), Contact);
    EXPECT_EQ(hidden.Kind, HiddenItem);
    auto item = store->GetItem(hidden);
    ASSERT_TRUE(item);
    EXPECT_EQ(std::memcmp(item->GetEntry().ItemUUID, &kRootFolderAddress, 16), 0);
    EXPECT_TRUE(item->GetProperties().empty());

    LogCapture log;
    // Filled with non-null values beforehand, so that the null check below proves the refused push
    // cleared it.
    ArchiveItemAddress out {Email, 1, 1, 1};
    EXPECT_TRUE(store->PushItem(out, Stream("x"), {}, Email, ContentItem, {Email, ContentItem, 0, 0}, 0).IsNull());
    EXPECT_TRUE(out.IsNull());
    EXPECT_NE(log.Text().find("ArchiveStore - PushItem failed. Parent is not a folder."), std::string::npos);
    EXPECT_NE(log.Text().find("ArchiveStore - PushItem location full / no permission."), std::string::npos);
    EXPECT_EQ(location->status, StorageFullOrRefused);
    // Under this status the answer depends on the argument alone.
    EXPECT_FALSE(store->IsLocationAvailable(false));
    EXPECT_TRUE(store->IsLocationAvailable(true));
}

TEST(ArchiveStoreTest, AddReferenceReportsWhetherThePropertyWasWritten)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder), 2);
    ASSERT_TRUE(store);
    const ArchiveItemAddress a = Push(*store, "a");
    const ArchiveItemAddress b = Push(*store, "b");  // rolls over: archive 0 is no longer the output
    const ArchiveItemAddress c = Push(*store, "c");
    ASSERT_EQ(c.ArchiveID, 1u);
    auto value = std::make_shared<Bytes>(Bytes {1, 2, 3, 4});

    // Item a lies in an archive that is already full, c in the current output archive; both must
    // accept a property.
    EXPECT_TRUE(store->AddReference(a, 2, value));
    EXPECT_TRUE(store->AddReference(c, 2, value));
    ASSERT_TRUE(store->GetItem(a)->GetProperties().count(2));
    EXPECT_EQ(*store->GetItem(a)->GetProperties().at(2), *value);

    EXPECT_FALSE(store->AddReference({Email, ContentItem, 0, 9}, 2, value));  // no such archive
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "Mails/09.orv"));
    EXPECT_FALSE(store->AddReference({Email, ContentItem, 5, 0}, 2, value));  // no such item
    EXPECT_FALSE(store->AddReference(b, 2, std::make_shared<Bytes>()));       // nothing to write

    // Dropping the cached archives makes the next call open archive 0 again, this time under the
    // steps that refuse writes.
    store->ClearArchiveCache();
    auto steps = std::make_shared<FailingSteps>();
    steps->refuseWrites = true;
    ScopedSteps scoped(steps);
    EXPECT_FALSE(store->AddReference(b, 2, value));
    EXPECT_FALSE(store->GetItem(b)->GetProperties().count(2));
}

TEST(ArchiveStoreTest, FolderRecordsRecordTheFolderSyncStatus)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetFolderState(), 1);  // the root record was just written
    // The state is 1 already, so it is set to 2 first to make the effect of the mail push visible.
    store->SetFolderState(2);
    Push(*store, "mail");
    EXPECT_EQ(store->GetFolderState(), 1);
    const ArchiveItemAddress record = Push(*store, "record", FolderRecord);
    EXPECT_EQ(store->GetFolderState(), 0);
    Push(*store, "mail");
    // Once a folder record has brought the state to 0, a further mail leaves it there.
    EXPECT_EQ(store->GetFolderState(), 0);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store->GetDatabase(), "SELECT VALUE FROM DBSchemaInfo WHERE KEY='FOLDERSYNC_STATUS';",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text is copied into a string before the finalize, which invalidates SQLite's pointer. It
    // is still the folder record's address although a mail was pushed after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), AddressText(record));
    sqlite3_finalize(statement);
}

TEST(ArchiveStoreTest, TheFactoryMakesThePlainArchiveStore)
{
    StoreFolder folder;
    RegisterArchiveStoreCreator();
    SourceStoreArguments arguments;
    arguments.sourceType = 18;
    arguments.locations.push_back(MakeLocation(folder));
    auto creator = FindSourceStoreCreator(18);
    ASSERT_TRUE(creator);
    auto store = std::dynamic_pointer_cast<ArchiveStore>(creator(arguments));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetStoreType(), 18);
    EXPECT_TRUE(store->MatchesFoldersById());
    arguments.locations.clear();
    // Without a location the creator returns null instead of a store.
    EXPECT_FALSE(creator(arguments));
}
