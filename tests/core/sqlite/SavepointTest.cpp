/*
 * Checks two guards that keep a group of writes together by opening a savepoint and then releasing
 * it or rolling it back. SQLiteSavepoint is named, can nest, and decides by a flag what its
 * destructor does with work not yet released. SQLiteLockedSavepoint also holds the connection's
 * mutex until End or destruction, so other threads using the same connection wait. The failure
 * tests use two connections to one file: a read left open on the first makes the commit on the
 * second fail with SQLITE_BUSY.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "tests/core/sqlite/LogCapture.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

using namespace DraveneCommon;
using VelmoorTest::SQLiteTestDB;

namespace {

struct Fixture {
    SQLiteTestDB db;
    Fixture() { db.Exec("CREATE TABLE t (a INTEGER);"); }
    long long Rows() const { return db.QueryInt("SELECT COUNT(*) FROM t;"); }
    // ASSERT_EQ returns from the function it stands in, so a failed insert is recorded but the
    // calling test runs on.
    void Insert(int value) const { ASSERT_EQ(db.Exec("INSERT INTO t VALUES (" + std::to_string(value) + ");"), SQLITE_OK); }
};

}  // namespace

TEST(SQLiteSavepoint, CommitsOrRollsBack)
{
    struct Case {
        const char* name;
        bool keepOnExit;
        bool release;
        long long rows;
    };
    // The keep flag matters just where Release was not called: once released, the row stays
    // whichever way the flag is set.
    const Case cases[] = {
        {"rollback on exit", false, false, 0},
        {"commit on exit", true, false, 1},
        {"release commits", false, true, 1},
        {"release, keep", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database per case, so the expected counts start from an empty table.
        Fixture f;
        {
            SQLiteSavepoint savepoint(f.db.Get(), "REPLICATION", c.keepOnExit);
            ASSERT_TRUE(savepoint.IsOpen());
            EXPECT_EQ(savepoint.OpenResult(), SQLITE_OK);
            f.Insert(1);
            if (c.release) {
                EXPECT_EQ(savepoint.Release(), SQLITE_OK);
                EXPECT_FALSE(savepoint.IsOpen());
                EXPECT_EQ(savepoint.Release(), SQLITE_MISUSE);  // nothing left to release
            }
        }
        EXPECT_EQ(f.Rows(), c.rows);
        // A savepoint opened outside a transaction starts one. Non-zero means autocommit is back
        // on and that transaction has ended.
        EXPECT_NE(sqlite3_get_autocommit(f.db.Get()), 0);
    }
}

TEST(SQLiteSavepoint, NestedInsideOuterSavepoint)
{
    Fixture f;
    {
        SQLiteSavepoint outer(f.db.Get(), "com.orvane.iterator.initialize", false);
        {
            SQLiteSavepoint inner(f.db.Get(), "0c6a1f0e-9d3b-4a57-8a7e-2b1c9e4d5f60-SNAPSHOT", true);
            f.Insert(1);
        }
        // Releasing the inner savepoint merges its row into the outer one. The same connection
        // sees the row, but it is not committed yet.
        EXPECT_EQ(f.Rows(), 1);
    }
    EXPECT_EQ(f.Rows(), 0);  // the outer one rolled the released inner work back
}

TEST(SQLiteSavepoint, RefusesNamesThatLeaveTheirQuotes)
{
    Fixture f;
    VelmoorTest::LogCapture log;
    // The length 5 keeps the NUL and the character behind it in the last name; built from the bare
    // literal, the string would stop at "nul".
    const std::vector<std::string> names = {"a'b", "x'; DROP TABLE t; --", "back`tick", "dq\"", std::string("nul\0x", 5)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SQLiteSavepoint savepoint(f.db.Get(), name, false);
        EXPECT_FALSE(savepoint.IsOpen());
        EXPECT_EQ(savepoint.OpenResult(), SQLITE_MISUSE);
        EXPECT_EQ(savepoint.Release(), SQLITE_MISUSE);
    }
    EXPECT_NE(log.Text().find("refused savepoint name"), std::string::npos);
    EXPECT_EQ(f.Rows(), 0);  // the table is still there
    SQLiteSavepoint none(nullptr, "REPLICATION", true);
    EXPECT_FALSE(none.IsOpen());
}

TEST(SQLiteSavepoint, FailedReleaseIsReportedAndRetried)
{
    Fixture f;
    // The guard's connection does not wait for locks, so the reader's lock makes the commit fail.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(f.db.Path().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* reader = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(f.db.Get(), "SELECT 1 FROM sqlite_master;", -1, &reader, nullptr), SQLITE_OK);
    {
        SQLiteSavepoint savepoint(writer, "REPLICATION", false);
        ASSERT_TRUE(savepoint.IsOpen());
        ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
        // The open read holds a shared lock on the file. The insert can stand beside it, but the
        // commit that Release attempts cannot.
        ASSERT_EQ(sqlite3_step(reader), SQLITE_ROW);
        EXPECT_EQ(savepoint.Release(), SQLITE_BUSY);
        EXPECT_TRUE(savepoint.IsOpen());
        // The reset ends the read and drops its lock. The failed Release left the savepoint open
        // with its row, so a second call can commit it.
        sqlite3_reset(reader);
        EXPECT_EQ(savepoint.Release(), SQLITE_OK);
    }
    EXPECT_EQ(f.Rows(), 1);

    // A commit on exit that fails is logged and rolled back: the connection is left in no
    // transaction and the work is not half there.
    VelmoorTest::LogCapture log;
    {
        SQLiteSavepoint savepoint(writer, "REPLICATION", true);
        ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES (2);", nullptr, nullptr, nullptr), SQLITE_OK);
        // Left reading until after the block, so that the release in the destructor runs into the
        // lock; the 5 in the logged message is SQLITE_BUSY.
        ASSERT_EQ(sqlite3_step(reader), SQLITE_ROW);
    }
    sqlite3_finalize(reader);
    EXPECT_NE(sqlite3_get_autocommit(writer), 0);
    EXPECT_NE(log.Text().find("SQLiteSavepoint::~SQLiteSavepoint - RELEASE failed (5) for REPLICATION"), std::string::npos)
        << log.Text();
    EXPECT_EQ(f.Rows(), 1);
    // Would fail or stay uncommitted if the guard had left its transaction open. The rows are then
    // 1 and 3, since 2 was rolled back.
    EXPECT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES (3);", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(f.Rows(), 2);
    sqlite3_close(writer);
}

TEST(SQLiteLockedSavepoint, EndCommitsDestructionRollsBack)
{
    Fixture f;
    {
        SQLiteLockedSavepoint savepoint(f.db.Get(), true);
        EXPECT_TRUE(savepoint.IsActive());
        f.Insert(1);
    }
    EXPECT_EQ(f.Rows(), 0);
    {
        SQLiteLockedSavepoint savepoint(f.db.Get(), true);
        f.Insert(1);
        EXPECT_EQ(savepoint.End(true), SQLITE_OK);
        EXPECT_FALSE(savepoint.IsActive());
        // Asks for a rollback after the commit; the count of 1 below shows that the row is kept.
        EXPECT_EQ(savepoint.End(false), SQLITE_OK);  // a second End does nothing
    }
    EXPECT_EQ(f.Rows(), 1);
    {
        SQLiteLockedSavepoint savepoint(f.db.Get(), true);
        f.Insert(2);
        EXPECT_EQ(savepoint.End(false), SQLITE_OK);
    }
    EXPECT_EQ(f.Rows(), 1);
    {
        // Disabled: no savepoint, so each statement stands on its own.
        SQLiteLockedSavepoint savepoint(f.db.Get(), false);
        EXPECT_FALSE(savepoint.IsActive());
        f.Insert(3);
    }
    // One row from the committed block and the 3 that was committed by itself.
    EXPECT_EQ(f.Rows(), 2);
    SQLiteLockedSavepoint none(nullptr, true);
    // With no connection End reports SQLITE_OK, whereas Release on an SQLiteSavepoint that never
    // opened reports SQLITE_MISUSE.
    EXPECT_EQ(none.End(true), SQLITE_OK);
}

TEST(SQLiteLockedSavepoint, BlocksOtherThreadsUntilEnded)
{
    Fixture f;
    sqlite3_mutex* mutex = sqlite3_db_mutex(f.db.Get());
    ASSERT_NE(mutex, nullptr);  // full-mutex connection

    // Held by pointer so that it can be destroyed before the checks at the end. It is made and
    // ended on this thread, because an SQLite mutex has to be left by the thread that entered it.
    auto savepoint = std::make_unique<SQLiteLockedSavepoint>(f.db.Get(), true);
    f.Insert(1);
    std::atomic<bool> started{false};
    std::atomic<bool> inserted{false};
    std::thread other([&] {
        // Set before the insert, as the insert cannot finish while the savepoint holds the mutex
        // and the loop below would spin for ever.
        started = true;
        sqlite3_exec(f.db.Get(), "INSERT INTO t VALUES (100);", nullptr, nullptr, nullptr);
        inserted = true;
    });
    while (!started)
        std::this_thread::yield();

    int tryResult = SQLITE_OK;
    // Tried from another thread because the connection's mutex is recursive: on this thread, which
    // already holds it, the try could succeed and prove nothing.
    std::thread probe([&] { tryResult = sqlite3_mutex_try(mutex); });
    probe.join();
    EXPECT_EQ(tryResult, SQLITE_BUSY);  // the connection is held for the savepoint
    f.Insert(2);                      // the holder's own statements pass
    EXPECT_FALSE(inserted);
    // Has to come before the join: the other thread waits for the mutex that End gives up, so
    // joining first would deadlock.
    EXPECT_EQ(savepoint->End(true), SQLITE_OK);
    other.join();
    EXPECT_TRUE(inserted);
    savepoint.reset();

    // The other thread's row came after everything the savepoint committed.
    EXPECT_EQ(f.db.QueryInt("SELECT a FROM t ORDER BY rowid DESC LIMIT 1;"), 100);
    EXPECT_EQ(f.Rows(), 3);
    std::thread after([&] {
        tryResult = sqlite3_mutex_try(mutex);
        // A successful try takes the mutex, so it is left again on this same thread; otherwise
        // later calls on the connection would block.
        if (tryResult == SQLITE_OK)
            sqlite3_mutex_leave(mutex);
    });
    after.join();
    EXPECT_EQ(tryResult, SQLITE_OK);
}

TEST(SQLiteLockedSavepoint, FailedCommitIsReportedAndRolledBack)
{
    Fixture f;
    sqlite3* writer = nullptr;
    // FULLMUTEX gives this connection a mutex for the guard to hold. No busy time-out is set, so
    // the commit fails at once.
    ASSERT_EQ(sqlite3_open_v2(f.db.Path().c_str(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    sqlite3_stmt* reader = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(f.db.Get(), "SELECT 1 FROM sqlite_master;", -1, &reader, nullptr), SQLITE_OK);
    VelmoorTest::LogCapture log;
    {
        SQLiteLockedSavepoint savepoint(writer, true);
        ASSERT_TRUE(savepoint.IsActive());
        ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(reader), SQLITE_ROW);
        // Unlike a failed SQLiteSavepoint::Release, this is not retried: by the end of the block
        // the row is gone and autocommit is back, even though the reader is still open.
        EXPECT_EQ(savepoint.End(true), SQLITE_BUSY);
    }
    sqlite3_finalize(reader);
    EXPECT_NE(sqlite3_get_autocommit(writer), 0);
    EXPECT_NE(log.Text().find("SQLiteLockedSavepoint::End - RELEASE failed (5)"), std::string::npos) << log.Text();
    EXPECT_EQ(f.Rows(), 0);
    sqlite3_close(writer);
}
