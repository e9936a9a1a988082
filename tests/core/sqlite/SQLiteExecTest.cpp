/*
 * Checks the row callbacks and the retrying exec helpers against a real database file. The
 * callbacks run through sqlite3_exec and write to the context pointer, which is untyped, so what
 * it points at has to fit the callback: an int64_t, a string or a vector. The other tests set up
 * two kinds of conflict. A read still open on the same connection gives SQLITE_LOCKED and is
 * waited out; another connection's lock gives SQLITE_BUSY, which SQLiteExecRetryLocked hands
 * straight back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteExec.h"
#include "tests/core/sqlite/LogCapture.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

using namespace DraveneCommon;
using VelmoorTest::SQLiteTestDB;

TEST(SQLiteExec, CallbacksCollectRows)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 'x'), (NULL, 'y'), (3, NULL);"), SQLITE_OK);
    auto exec = [&](const char* sql, auto callback, void* context) {
        return sqlite3_exec(db.Get(), sql, callback, context, nullptr);
    };

    int64_t number = -1;
    ASSERT_EQ(exec("SELECT a FROM t ORDER BY rowid;", SQLiteExecReadInt64, &number), SQLITE_OK);
    EXPECT_EQ(number, 3);  // the NULL row is skipped, the last row wins
    // Put back to -1 so that a callback which leaves the number alone can be told from one that
    // writes it.
    number = -1;
    ASSERT_EQ(exec("SELECT a, b FROM t;", SQLiteExecReadInt64, &number), SQLITE_OK);
    EXPECT_EQ(number, -1);  // two columns: not read

    std::string text;
    ASSERT_EQ(exec("SELECT b FROM t ORDER BY rowid;", SQLiteExecAppendText, &text), SQLITE_OK);
    EXPECT_EQ(text, "xy");

    std::vector<int64_t> numbers;
    // Columns are collected row by row with NULLs left out: (1, 10), (NULL, 10), (3, 10) become 1,
    // 10, 10, 3, 10, so the result does not show which row a number came from.
    ASSERT_EQ(exec("SELECT a, 10 FROM t ORDER BY rowid;", SQLiteExecCollectInt64, &numbers), SQLITE_OK);
    EXPECT_EQ(numbers, (std::vector<int64_t>{1, 10, 10, 3, 10}));

    std::vector<std::string> texts;
    ASSERT_EQ(exec("SELECT b FROM t ORDER BY rowid;", SQLiteExecCollectText, &texts), SQLITE_OK);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y"}));
}

TEST(SQLiteExec, LockedTableIsRetriedAndLoggedUntilFree)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE t (a); INSERT INTO t VALUES (1), (2);"), SQLITE_OK);
    sqlite3_stmt* reader = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Get(), "SELECT a FROM t;", -1, &reader, nullptr), SQLITE_OK);
    // One step leaves the SELECT open on its first row, and SQLite refuses to drop a table while a
    // statement on the same connection is reading.
    ASSERT_EQ(sqlite3_step(reader), SQLITE_ROW);

    VelmoorTest::LogCapture log;
    int waits = 0;
    const int result = SQLiteExecRetryLocked(db.Get(), "DROP TABLE t;", [&] {
        // The reader is still stepping for the first kLockedRetryLogInterval + 5 attempts.
        if (++waits == kLockedRetryLogInterval + 5) {
            sqlite3_finalize(reader);
            reader = nullptr;
        }
    });
    EXPECT_EQ(result, SQLITE_OK);
    EXPECT_EQ(waits, kLockedRetryLogInterval + 5);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name='t';"), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR: SQLiteExecRetryBusy - table still locked after 40 retries: DROP TABLE t;"),
              std::string::npos)
        << text;
    // The message shows an interval of 40, so the reader goes away at wait 45: after the first log
    // line and before a second one at 80.
    EXPECT_EQ(text.find("after 80"), std::string::npos);
}

TEST(SQLiteExec, BusyIsNotRetriedAndConnectionsWaitForLocks)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE t (a);"), SQLITE_OK);
    // Connections made by the program wait for other connections' locks.
    EXPECT_EQ(db.QueryInt("PRAGMA busy_timeout;"), kSQLiteBusyTimeoutMs);

    // A connection without a time-out meets another connection's write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.Path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, without waiting for a first write.
    ASSERT_EQ(db.Exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
    int waits = 0;
    EXPECT_EQ(SQLiteExecRetryLocked(other, "INSERT INTO t VALUES (1);", [&] { ++waits; }), SQLITE_BUSY);
    EXPECT_EQ(waits, 0);
    ASSERT_EQ(db.Exec("COMMIT;"), SQLITE_OK);
    EXPECT_EQ(SQLiteExecRetryBusy(other, "INSERT INTO t VALUES (1);"), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(SQLiteExecRetryBusy(nullptr, "SELECT 1;"), SQLITE_MISUSE);

    // Starts as a non-null junk value, so the null below proves that the failed open overwrote it.
    sqlite3* missing = reinterpret_cast<sqlite3*>(1);
    EXPECT_NE(SQLiteOpenDatabase("/nonexistent-folder/x/y.db", 0, &missing), SQLITE_OK);
    EXPECT_EQ(missing, nullptr);
}
