// Deleted and uncached flags, expiry, and the Action records they leave in the journal.
#include <gtest/gtest.h>

#include <ctime>

#include "stores/viewcache/metazip/AssetActionData.h"
#include "tests/stores/viewcache/ViewCacheRecordDoubles.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// Folder 2 (mail, id f2): source s1 in three versions (rows 1-3, generations 2, 1, 0; row 3 has
// attachments), an item without a source id (row 4), an uncached item (row 5), and source s6 in
// its 257th version (row 6, generation 256, uncached) with its current version (row 7).
// Folder 3 (contacts) holds a contact with the backup id b1 too.
constexpr const char* kFlagRows =
    "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'f2', 1, 4, 0, 0, 0, 0);"
    "INSERT INTO FoldersV1 VALUES(3, 'Contacts', 'f3', 1, 2, 0, 0, 0, 0);"
    "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID, DATECREATED) VALUES"
    "(1, 2, 33554432, 's1', 'b1', 10), (2, 2, 16777216, 's1', 'b2', 20), (3, 2, 1, 's1', 'b3', 30),"
    "(4, 2, 0, '', 'b4', 40), (5, 2, 4, 's5', 'b5', 50), (6, 2, 4294967300, 's6', 'b6', 60), (7, 2, 4, 's6', 'b7', 70);"
    "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID) VALUES"
    "(1, 3, 0, 'c1', 'b1');";

// Flags and Counts read the cache database anew on each call, so a change that was rolled back
// shows up as the old text.
class ViewCacheItemFlags : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows go in before the store opens, because opening builds the folder tree that
        // GetFolderByRowID searches.
        cache.Seed(kFlagRows);
        store = cache.Make();
        store->SetMetaZipRecording(true);
        ASSERT_EQ(Open(*store, false), 0);
        inbox = store->GetFolderByRowID(2);
        ASSERT_TRUE(inbox);
        // The seeded folder row has zero counts. The recount brings both the folder object and the
        // row to 4/0/2: rows 3, 4, 5 and 7 are current versions, and of these rows 5 and 7 carry
        // 0x4.
        inbox->RefreshCounts();
    }
    void TearDown() override { store->CloseStore(nullptr, nullptr); }
    std::string Flags()
    {
        return Query(store->GetCacheDatabase(), "SELECT FLAGS FROM MessageDetailsV1 ORDER BY ROWID");
    }
    std::string Counts()
    {
        // The unread getter is expected to give the deleted count and the flagged getter the
        // uncached count, in the order of the three columns. Showing memory next to the row
        // catches a recount that reached only one of them.
        return std::to_string(inbox->GetAssetCount()) + "/" + std::to_string(inbox->GetUnreadCount()) + "/" +
               std::to_string(inbox->GetFlaggedCount()) + " row " +
               Query(store->GetCacheDatabase(),
                     "SELECT CONTENTCOUNT, DELETEDCOUNT, PARTIALCOUNT FROM FoldersV1 WHERE ROWID=2");
    }

    // Members are destroyed in reverse order, so the folder and the store are released before the
    // cache they were opened from.
    CacheFolder cache;
    std::shared_ptr<DVViewCacheAssetStore> store;
    std::shared_ptr<DVViewCacheAssetFolderMutable> inbox;
};

}  // namespace

// Bit 0x2 spreads to all versions of a source, while 0x4 stays on the row whose backup id was
// given. The generation starts at bit 24 of FLAGS, so 33554432 is generation 2 and 33554434 is the
// same version marked deleted.
TEST_F(ViewCacheItemFlags, UpdateFlagsTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        // Sixteen bits wide, so a mask cannot reach the generation bits.
        uint16_t mask;
        bool set;
        std::string flags;   // rows 1-7 afterwards
        // One for each id that changed a row; an unknown id or a bit that is already set adds
        // none.
        size_t records;      // Action records stored
        std::string counts;  // content/deleted/partial in memory, then in the row
    };
    const std::string start = "33554432;16777216;1;0;4;4294967300;4";
    // With mask 0x6 row 3 goes from 1 to 7, but rows 1 and 2 gain just the 2. The uncached count
    // stays at 2 there, because a deleted item is not counted as uncached. Clearing 0x4 on b6
    // leaves 4294967296, which is 256 shifted left by 24, and the counts do not move since row 6
    // is an older version.
    const Case cases[] = {
        {"delete an older version marks every version",
         {"b2"},
         0x2,
         true,
         "33554434;16777218;3;0;4;4294967300;4",
         1,
         "3/1/2 row 3|1|2"},
        {"an item without a source id marks only itself",
         {"b4"},
         0x2,
         true,
         "33554432;16777216;1;2;4;4294967300;4",
         1,
         "3/1/2 row 3|1|2"},
        {"a bit every row has changes nothing and stores no record", {"b5"}, 0x4, true, start, 0, "4/0/2 row 4|0|2"},
        {"clearing 0x4 keeps the generation above bit 31",
         {"b6"},
         0x4,
         false,
         "33554432;16777216;1;0;4;4294967296;4",
         1,
         "4/0/2 row 4|0|2"},
        {"deleted and uncached together: one record, both parts",
         {"b3"},
         0x6,
         true,
         "33554434;16777218;7;0;4;4294967300;4",
         1,
         "3/1/2 row 3|1|2"},
        {"deleting an uncached item takes it out of the uncached count",
         {"nope", "b5"},
         0x2,
         true,
         "33554432;16777216;1;0;6;4294967300;4",
         1,
         "3/1/1 row 3|1|1"},
        {"no ids still recounts", {}, 0x2, true, start, 0, "4/0/2 row 4|0|2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store stays open between cases and the rows are replaced beneath it. The inbox
        // object still fits because the seed gives its folder row id 2 again, and the recount
        // drops what the previous case left in memory.
        Exec(store->GetCacheDatabase(),
             "DELETE FROM MessageDetailsV1; DELETE FROM ContactDetailsV1; DELETE FROM FoldersV1;");
        Exec(store->GetCacheDatabase(), kFlagRows);
        inbox->RefreshCounts();
        RecordDoubles doubles;
        VelmoorTest::LogCapture log(500);
        EXPECT_EQ(inbox->UpdateAssetFlags(c.ids, nullptr, c.mask, c.set, true), 0);
        EXPECT_EQ(Flags(), c.flags);
        EXPECT_EQ(doubles.Actions().size(), c.records);
        EXPECT_EQ(Counts(), c.counts);
        // The case with two ids is the one that names nope: the missing id is logged, the call
        // still returns 0, and b5 after it is handled.
        if (c.ids.size() > 1)
            EXPECT_NE(log.Text().find("Unable to update flags for a non-existing backupAssetTrackId {nope}"),
                      std::string::npos);
        // The contact of folder 3 with the same backup id is another folder's.
        EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT FLAGS FROM ContactDetailsV1"), "0");
        for (const StoredAction& action : doubles.Actions()) {
            AssetActionData record(action.text);
            EXPECT_EQ(action.assetType, 2);
            EXPECT_EQ(record.GetTag(), "Action");
            EXPECT_EQ(record.GetAttribute("Name"), "UpdateFlags");
            EXPECT_EQ(record.GetAttribute("FolderUID"), "f2");
            // The whole mask is stored as one decimal number, so the 0x6 case leaves a single
            // record with 6.
            EXPECT_EQ(record.GetAttribute("Flags"), std::to_string(c.mask));
            EXPECT_EQ(record.GetAttribute("Value"), c.set ? "true" : "false");
        }
    }
}

// The undelete names other versions (b1, b6) than the delete did (b3, b7), so it restores the rows
// only if it also works on the whole source. After the delete rows 4 and 5 are left, which gives
// 2/2/1.
TEST_F(ViewCacheItemFlags, DeleteThenUndeleteRestoresEveryVersion)
{
    RecordDoubles doubles;
    const std::string before = Flags();
    inbox->UpdateAssetFlags({"b3", "b7"}, nullptr, 0x2, true, true);
    EXPECT_EQ(Flags(), "33554434;16777218;3;0;4;4294967302;6");
    EXPECT_EQ(Counts(), "2/2/1 row 2|2|1");
    inbox->UpdateAssetFlags({"b1", "b6"}, nullptr, 0x2, false, true);
    EXPECT_EQ(Flags(), before);
    EXPECT_EQ(Counts(), "4/0/2 row 4|0|2");
    // Two ids in each of two calls, one record per id, however many versions the id touched.
    ASSERT_EQ(doubles.Actions().size(), 4u);
    EXPECT_EQ(
        doubles.Actions()[0].text,
        "<Action BackupAssetTrackId=\"b3\" Flags=\"2\" FolderUID=\"f2\" Name=\"UpdateFlags\" Value=\"true\" />\n");
}

// Each id is committed together with its record before the next one is tried, so stopping halfway
// leaves finished ids changed and the rest as they were. The blocks build on each other's rows.
TEST_F(ViewCacheItemFlags, CancelAndARefusedRecordKeepWhatWasCommitted)
{
    {
        RecordDoubles doubles;
        // Asked once per id: the third question reports the cancel.
        inbox->UpdateAssetFlags({"b4", "b5", "b3"}, std::make_shared<CancelAfter>(3), 0x2, true, true);
        EXPECT_EQ(Flags(), "33554432;16777216;1;2;6;4294967300;4");
        EXPECT_EQ(doubles.Actions().size(), 2u);
        // The recount runs after a cancel too: rows 3 and 7 remain, and row 7 is the uncached one.
        EXPECT_EQ(Counts(), "2/2/1 row 2|2|1");
    }
    {
        // The second record is refused: that id is rolled back and the third is not tried.
        RecordDoubles doubles(2);
        // This call undeletes, so b4 goes back from 2 to 0, while the refused b5 keeps its 6.
        inbox->UpdateAssetFlags({"b4", "b5", "b3"}, nullptr, 0x2, false, true);
        EXPECT_EQ(Flags(), "33554432;16777216;1;0;6;4294967300;4");
        EXPECT_EQ(Counts(), "3/1/1 row 3|1|1");
    }
    {
        // Without a registered record store the change is not kept either.
        SetViewCacheRecordFunctions({});
        // The last argument asks for a record. With it the missing record store undoes the change;
        // the same call with false below goes through.
        inbox->UpdateAssetFlags({"b3"}, nullptr, 0x2, true, true);
        EXPECT_EQ(Flags(), "33554432;16777216;1;0;6;4294967300;4");
        // Replays write no record and need none.
        inbox->UpdateAssetFlags({"b3"}, nullptr, 0x2, true, false);
        EXPECT_EQ(Flags(), "33554434;16777218;3;0;6;4294967300;4");
        // The registration is not tied to this store, so the defaults are put back for whatever
        // runs next.
        SetViewCacheRecordFunctions(DefaultViewCacheRecordFunctions());
    }
}

// Both calls take a source id, which several versions share, and pick the row of generation 0: row
// 3 for s1 and row 7 for s6.
TEST_F(ViewCacheItemFlags, ExpiryAndTheUncachedFlagTouchOnlyTheCurrentVersion)
{
    RecordDoubles doubles;
    // A source id without a row gives 2 and leaves no record.
    EXPECT_EQ(inbox->SetExpiryTime("unknown", 500, true), 2);
    EXPECT_TRUE(doubles.Actions().empty());
    EXPECT_EQ(inbox->SetExpiryTime("s1", 500, true), 0);
    // An expiry of 0 means now, so the stored time can only be checked against clock readings
    // taken on either side of the call.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(inbox->SetExpiryTime("s6", 0, true), 0);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    // Row 7 is left out because its value depends on the clock. That 3|500 stands alone shows that
    // the older versions in rows 1, 2 and 6 got no expiry.
    EXPECT_EQ(Query(store->GetCacheDatabase(),
                    "SELECT ROWID, DATEEXPIRED FROM MessageDetailsV1 WHERE DATEEXPIRED "
                    "IS NOT NULL AND ROWID != 7 ORDER BY ROWID"),
              "3|500");
    const int64_t expired =
        std::stoll(Query(store->GetCacheDatabase(), "SELECT DATEEXPIRED FROM MessageDetailsV1 WHERE ROWID=7"));
    EXPECT_GE(expired, before);
    EXPECT_LE(expired, after);
    ASSERT_EQ(doubles.Actions().size(), 2u);
    // The record keeps the 0, so a replay dates the expiry by its own clock.
    EXPECT_EQ(doubles.Actions()[1].text,
              "<Action FolderUID=\"f2\" Name=\"SetExpiryTime\" SourceAssetTrackId=\"s6\" Value=\"0\" />\n");

    inbox->SetItemsPartialFlag("s1", true);
    inbox->SetItemsPartialFlag("s6", false);
    EXPECT_EQ(Flags(), "33554432;16777216;5;0;4;4294967300;0");
    // Row 3 became uncached and row 7 stopped being so, which keeps the count at 2. Both have
    // expired by now and still count as content.
    EXPECT_EQ(Counts(), "4/0/2 row 4|0|2");
    // An empty id does nothing, not even the recount.
    Exec(store->GetCacheDatabase(), "UPDATE FoldersV1 SET PARTIALCOUNT = 99 WHERE ROWID = 2");
    inbox->SetItemsPartialFlag("", true);
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT PARTIALCOUNT FROM FoldersV1 WHERE ROWID = 2"), "99");
    // The recount replaces the planted 99, which proves that the empty id above really skipped it.
    inbox->RefreshCounts();
    EXPECT_EQ(Counts(), "4/0/2 row 4|0|2");
}
