// Write-backs committed in groups: nothing is committed before a group fills or is flushed, a
// full group is one commit, a group whose writer fails is rolled back whole and not kept.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/sqlite/SQLiteWriteGroup.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

namespace {

int CountCommit(void* commits)
{
    ++*static_cast<int*>(commits);
    return 0;
}

TEST(SQLiteWriteGroup, CommitsWholeGroupsOnly)
{
    VelmoorTest::SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE t(v INTEGER)"), SQLITE_OK);
    int commits = 0;
    sqlite3_commit_hook(db.Get(), CountCommit, &commits);
    bool fail = false;
    DraveneCommon::SQLiteWriteGroup<int> group(
        [&](sqlite3* connection, const std::vector<int>& values) {
            for (int value : values) {
                sqlite3_exec(connection, ("INSERT INTO t VALUES(" + std::to_string(value) + ")").c_str(), nullptr,
                             nullptr, nullptr);
                if (fail)
                    throw std::runtime_error("writer failed");
            }
        },
        3);

    EXPECT_EQ(group.Add(db.Get(), 1), SQLITE_OK);
    EXPECT_EQ(group.Add(db.Get(), 2), SQLITE_OK);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 0);
    EXPECT_EQ(group.Add(db.Get(), 3), SQLITE_OK);
    EXPECT_EQ(commits, 1) << "one commit for the full group";
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 3);
    EXPECT_EQ(group.Pending(), 0u);

    group.Add(db.Get(), 4);
    EXPECT_EQ(group.Flush(db.Get()), SQLITE_OK);
    EXPECT_EQ(group.Flush(db.Get()), SQLITE_OK) << "an empty group commits nothing";
    EXPECT_EQ(commits, 2);

    // No connection: the group is dropped, not kept to be written over newer states later.
    group.Add(db.Get(), 5);
    EXPECT_EQ(group.Flush(nullptr), SQLITE_MISUSE);
    EXPECT_EQ(group.Pending(), 0u);

    // A writer that fails half-way: none of its group is stored, and nothing stays pending.
    fail = true;
    group.Add(db.Get(), 6);
    group.Add(db.Get(), 7);
    EXPECT_THROW(group.Flush(db.Get()), std::runtime_error);
    EXPECT_EQ(group.Pending(), 0u);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 4);
    EXPECT_EQ(sqlite3_get_autocommit(db.Get()), 1) << "no transaction left open";
}

}  // namespace
