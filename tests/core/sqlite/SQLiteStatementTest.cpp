/*
 * Checks the prepared-statement helpers: preparing, binding a list of values, stepping and reading
 * columns. The handle owns its statement and compares equal to nullptr when there is none, and the
 * step and bind helpers accept such an empty handle and answer with an error code. That is why a
 * prepare can be passed straight into a step here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/sqlite/SQLiteStatement.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

using namespace DraveneCommon;
using VelmoorTest::SQLiteTestDB;

namespace {

// The length is passed in bytes, and result may be left out where the handle alone tells enough.
SQLiteStatement Prepare(sqlite3* db, const std::string& sql, int* result = nullptr)
{
    return SQLitePrepareStatement(db, sql.c_str(), static_cast<int32_t>(sql.size()), result);
}

// The text starts as "unset", so a column read that wrote nothing would show up; a NULL column has
// to come back as an empty string instead.
std::string ColumnText(const SQLiteStatement& statement, int column)
{
    std::string text = "unset";
    SQLiteColumnText(statement, column, text);
    return text;
}

}  // namespace

TEST(SQLiteStatement, PrepareAndStep)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE t (k TEXT, v INTEGER);"), SQLITE_OK);

    int result = -1;
    EXPECT_EQ(Prepare(db.Get(), "SELEC nonsense", &result), nullptr);
    EXPECT_EQ(result, SQLITE_ERROR);
    // A null handle is not proof of an error: blank text gives one as well, and just the code
    // tells the two apart.
    EXPECT_EQ(Prepare(db.Get(), "  ", &result), nullptr);  // no statement in the text
    EXPECT_EQ(result, SQLITE_OK);
    EXPECT_EQ(SQLitePrepareStatement(nullptr, "SELECT 1", 8), nullptr);

    EXPECT_EQ(SQLiteStepToDone(Prepare(db.Get(), "INSERT INTO t VALUES ('a', 7);")), SQLITE_OK);
    EXPECT_EQ(SQLiteStepToDone(Prepare(db.Get(), "INSERT INTO t VALUES ('b', NULL);")), SQLITE_OK);
    // Two rows come back here, yet the result is SQLITE_OK: rows are stepped past, and SQLite's
    // own SQLITE_DONE is turned into SQLITE_OK.
    EXPECT_EQ(SQLiteStepToDone(Prepare(db.Get(), "SELECT * FROM t;")), SQLITE_OK);
    EXPECT_EQ(SQLiteStepToDone(nullptr), SQLITE_ERROR);

    int64_t value = -1;
    // An aggregate without GROUP BY gives one row whatever the table holds, and SUM skips the
    // NULL, so 7 is read. The look-up of 'zz' below has no row and leaves value as it was.
    EXPECT_EQ(SQLiteStepInt64(Prepare(db.Get(), "SELECT SUM(v) FROM t;"), value), SQLITE_ROW);
    EXPECT_EQ(value, 7);
    value = -1;
    EXPECT_EQ(SQLiteStepInt64(Prepare(db.Get(), "SELECT v FROM t WHERE k='zz';"), value), SQLITE_DONE);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(SQLiteStepInt64(nullptr, value), SQLITE_ERROR);

    SQLiteStatement rows = Prepare(db.Get(), "SELECT k, v FROM t ORDER BY k;");
    ASSERT_EQ(sqlite3_step(rows.get()), SQLITE_ROW);
    EXPECT_EQ(ColumnText(rows, 0), "a");
    ASSERT_EQ(sqlite3_step(rows.get()), SQLITE_ROW);
    EXPECT_EQ(ColumnText(rows, 1), "");  // NULL
}

TEST(SQLiteStatement, BindValueListsAndStopAtFirstFailure)
{
    SQLiteTestDB db;
    // Each parameter appears twice, as its value and as its type, because a number read as text
    // looks the same as bound text. An unbound parameter has the type "null".
    const std::string sql = "SELECT ?1, ?2, ?3, typeof(?1), typeof(?2), typeof(?3);";
    struct Row {
        std::string c1, c2, c3, t1, t2, t3;
    };
    // Binds the values from ?1 upwards and reads the single row; a failed prepare, bind or step
    // gives a Row of empty strings, which differs from the "null" type of an unbound parameter.
    auto run = [&](auto... values) {
        SQLiteStatement statement = SQLitePrepare(db.Get(), sql.c_str(), static_cast<int32_t>(sql.size()), values...);
        Row row;
        if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
            return row;
        for (int i = 0; i < 6; ++i) {
            std::string* out[] = {&row.c1, &row.c2, &row.c3, &row.t1, &row.t2, &row.t3};
            SQLiteColumnText(statement, i, *out[i]);
        }
        return row;
    };
    const std::string quoted = "x'); DROP TABLE t; --";
    Row r = run(std::string("a"), quoted);
    EXPECT_EQ(r.c1, "a");
    EXPECT_EQ(r.c2, quoted);
    EXPECT_EQ(r.t3, "null");
    r = run(std::string("a"), std::string("b"), std::string("c"));
    EXPECT_EQ(r.c3, "c");
    // Too large for 32 bits, so a narrowed bind would change the number.
    r = run(std::string("a"), int64_t{-9000000000});
    EXPECT_EQ(r.c2, "-9000000000");
    EXPECT_EQ(r.t2, "integer");
    r = run(std::string("a"), int32_t{-5});
    EXPECT_EQ(r.c2, "-5");
    r = run(int64_t{1}, int64_t{2}, std::string("z"));
    EXPECT_EQ(r.t1, "integer");
    EXPECT_EQ(r.c3, "z");
    EXPECT_EQ(r.t3, "text");

    // Text with a NUL inside keeps its full length.
    r = run(std::string("a\0b", 3));
    EXPECT_EQ(r.c1, std::string("a\0b", 3));

    // Index 0 is out of range: nothing after it is bound, so ?1 stays NULL.
    SQLiteStatement statement = Prepare(db.Get(), sql);
    EXPECT_EQ(SQLiteBindValues(statement, 0, std::string("first"), std::string("second")), SQLITE_RANGE);
    ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
    // Column 3 is typeof(?1). Had binding gone on after index 0 failed, "second" would have landed
    // at index 1 and this would read "text".
    EXPECT_EQ(ColumnText(statement, 3), "null");
    EXPECT_EQ(SQLiteBindValues(nullptr, 1, std::string("a")), SQLITE_MISUSE);

    // A bind that fails drops the prepared handle.
    const std::string one = "SELECT ?1;";
    // Two values for one parameter: the first fits, the second goes to index 2, which the
    // statement does not have.
    EXPECT_EQ(SQLitePrepare(db.Get(), one.c_str(), static_cast<int32_t>(one.size()), std::string("a"), std::string("b")),
              nullptr);
    EXPECT_NE(SQLitePrepare(db.Get(), one.c_str(), static_cast<int32_t>(one.size()), int64_t{3}), nullptr);
}
