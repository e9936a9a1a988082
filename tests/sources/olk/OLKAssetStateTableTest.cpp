// The item state table on a real database file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <tuple>

#include "sources/olk/OLKAssetStateTable.h"
#include "tests/support/TempDir.h"

namespace {

using namespace DraveneMIMEEngineCommon;

class OLKStateTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open((dir.Path() / "state.db").c_str(), &db), SQLITE_OK);
        CreateAssetTable(db);
    }
    void TearDown() override { sqlite3_close(db); }

    void Put(uint64_t folder, uint64_t item, int64_t modified)
    {
        ASSERT_TRUE(UpdateAssetStates(db, &item, 1, folder, modified, false));
    }

    // (folder, item) -> MODIFIED, read through the cursor.
    std::map<std::pair<uint64_t, uint64_t>, int64_t> Rows(bool all, uint64_t folder = 0)
    {
        std::map<std::pair<uint64_t, uint64_t>, int64_t> rows;
        AssetStateCursor cursor;
        cursor.Open(db, all, folder);
        for (; !cursor.AtEnd(); cursor.Next())
            rows[{cursor.folderId, cursor.itemId}] = cursor.modified;
        cursor.Close();
        return rows;
    }

    VelmoorTest::TempDir dir;
    sqlite3* db = nullptr;
};

constexpr uint64_t kAllOnes = ~0ull;
constexpr uint64_t kBigItem = 18446744070711431747ull;

TEST_F(OLKStateTable, CursorSeesOneFolderOrAllWithMinusOneAndZeroAsOrdinaryFolders)
{
    Put(kAllOnes, 1, 5);
    Put(0, 2, 6);
    Put(7, kBigItem, 8);
    const std::vector<std::tuple<bool, uint64_t, size_t>> cases = {
        {false, kAllOnes, 1}, {false, 0, 1}, {false, 7, 1}, {false, 8, 0}, {true, 0, 3},
    };
    for (const auto& [all, folder, count] : cases)
        EXPECT_EQ(Rows(all, folder).size(), count) << "all=" << all << " folder=" << folder;
    EXPECT_EQ(Rows(false, 7).at({7, kBigItem}), 8) << "ids above 2^63 come back whole";
    AssetStateCursor cursor;
    cursor.Open(db, false, 8);
    EXPECT_TRUE(cursor.AtEnd());
    cursor.Next();
    EXPECT_TRUE(cursor.AtEnd());
}

TEST_F(OLKStateTable, WritesDeletesAndSettling)
{
    Put(1, 10, 100);
    Put(1, 11, 100);
    Put(2, 10, 100);
    Put(0, 12, 100);

    // Insert-only keeps an existing row; insert-or-replace overwrites it.
    uint64_t item = 10;
    EXPECT_TRUE(UpdateAssetStates(db, &item, 1, 1, 555, true));
    EXPECT_EQ(Rows(false, 1).at({1, 10}), 100);
    EXPECT_TRUE(UpdateAssetStates(db, &item, 1, 1, 555, false));
    EXPECT_EQ(Rows(false, 1).at({1, 10}), 555);
    EXPECT_TRUE(UpdateAssetStates(db, nullptr, 0, 1, 0, false)) << "an empty list writes nothing";

    MarkAssetsSettled(db, 1, 0);
    EXPECT_EQ(Rows(false, 1).at({1, 11}), -1);
    EXPECT_EQ(Rows(false, 2).at({2, 10}), 100) << "another folder is untouched";

    EXPECT_TRUE(DeleteAssetState(db, 10, 1));
    EXPECT_EQ(Rows(false, 1).size(), 1u);

    // Folder 0 is a folder like any other: resetting it leaves the rest.
    DeleteAssetStates(db, false, 0, 0);
    EXPECT_EQ(Rows(true).size(), 2u);
    DeleteAssetStates(db, false, 2, 10);
    EXPECT_EQ(Rows(true).size(), 1u);
    DeleteAssetStates(db, true, 0, 0);
    EXPECT_TRUE(Rows(true).empty());
}

TEST_F(OLKStateTable, CreatingTheTableAgainKeepsItsRows)
{
    Put(3, 30, 1);
    CreateAssetTable(db);
    CreateAssetTable(nullptr);
    EXPECT_EQ(Rows(true).size(), 1u);
    // A closed table (dropped) makes the writers report what they can.
    sqlite3_exec(db, "DROP TABLE `OLKDatabaseStore.Assets`;", nullptr, nullptr, nullptr);
    uint64_t item = 1;
    EXPECT_FALSE(UpdateAssetStates(db, &item, 1, 3, 1, false));
    EXPECT_FALSE(DeleteAssetState(db, 1, 3));
}

}  // namespace
