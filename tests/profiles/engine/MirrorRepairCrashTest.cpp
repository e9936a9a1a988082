// A mirror repair killed with SIGKILL at random points and run again until it finishes: the
// lagging mirror ends with the same ItemRecords (ids, types, stored hashes) as the other, every
// item once, and every item's content hash equal.
#include <gtest/gtest.h>

#include <random>

#include "tests/profiles/engine/MirrorTestSupport.h"
#include "tests/support/ChildProcess.h"

using namespace MirrorTest;

namespace {

struct RecordRow {
    uint64_t id = 0;
    int type = 0;
    int64_t hash = 0;
    bool operator==(const RecordRow&) const = default;
};

std::vector<RecordRow> Records(ArchiveCollectionStore& store)
{
    std::vector<RecordRow> rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(store.GetDatabase(),
                       "SELECT `ItemID`, `ItemType`, `ItemHash` FROM `ArchiveCollectionStore.ItemRecords` ORDER BY "
                       "`ItemID`",
                       -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        rows.push_back({static_cast<uint64_t>(sqlite3_column_int64(statement, 0)), sqlite3_column_int(statement, 1),
                        sqlite3_column_int64(statement, 2)});
    sqlite3_finalize(statement);
    return rows;
}

}  // namespace

TEST(MirrorRepairCrash, AKilledRepairRunAgainLeavesTheMirrorsIdentical)
{
    std::mt19937 random(20261217);
    Mirror a;
    Mirror b;
    constexpr uint64_t kItems = 24;
    for (uint64_t id = 1; id <= kItems; ++id)
        a.Push(id, Mail(id, std::string(id * 131, static_cast<char>('a' + id % 26))), id % 3 ? "f-inbox" : "");
    a.store->CloseStore(nullptr, nullptr);
    b.store->CloseStore(nullptr, nullptr);
    bool done = false;
    int kills = 0;
    for (int round = 0; round < 40 && !done; ++round) {
        VelmoorTest::ChildProcess child({MIRROR_REPAIR_CHILD, a.folder->Path().string(), b.folder->Path().string()});
        ASSERT_TRUE(child.Started());
        const int lines = 1 + static_cast<int>(random() % 6);
        std::string line;
        for (int read = 0; read < lines && child.ReadLine(line);) {
            ASSERT_NE(line.rfind("FAILED", 0), 0u) << line;
            if (line == "DONE") {
                done = true;
                break;
            }
            ++read;
        }
        if (!done) {
            // Somewhere inside the next item's write.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            child.Kill(SIGKILL);
            ++kills;
        }
    }
    ASSERT_TRUE(done);
    EXPECT_GT(kills, 3);
    a.Reopen();
    b.Reopen();
    const auto expected = Records(*a.store);
    ASSERT_EQ(expected.size(), kItems);
    EXPECT_EQ(Records(*b.store), expected);
    // Writes a kill cut short left no second copy that a scan of the archives would index.
    b.store->ScanNewItems(nullptr, true);
    EXPECT_EQ(Records(*b.store), expected);
    for (uint64_t id = 1; id <= kItems; ++id) {
        VMRAppCommon::CollectionItemCopy left, right;
        ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(a.store, id, false, left));
        ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(b.store, id, false, right)) << "item " << id;
        EXPECT_EQ(VMRAppCommon::ComputeItemHash(left), VMRAppCommon::ComputeItemHash(right)) << "item " << id;
        EXPECT_EQ(*left.data, *right.data) << "item " << id;
    }
}
