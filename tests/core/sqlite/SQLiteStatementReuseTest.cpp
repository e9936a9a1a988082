// The statement reuse scope: one parse per text while it lives, never a statement shared by two
// holders, nothing left bound or reading between uses, and nothing kept past its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sqlite3.h>

#include "core/sqlite/SQLiteStatement.h"
#include "core/sqlite/SQLiteStatementReuse.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

using namespace DraveneCommon;
using VelmoorTest::SQLiteTestDB;

namespace {

constexpr char kInsert[] = "INSERT INTO t (k, v) VALUES (?1, ?2);";
constexpr char kSelect[] = "SELECT k FROM t ORDER BY v;";

}  // namespace

TEST(SQLiteStatementReuse, FreeStatementIsHandedOutAgainHeldOneIsNot)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE t (k TEXT, v INTEGER);"), SQLITE_OK);
    SQLiteStatementReuse reuse(db.Get());
    sqlite3_stmt* first = nullptr;
    for (int n = 0; n < 3; ++n) {
        SQLiteStatement insert = SQLitePrepare(db.Get(), kInsert, -1, "k" + std::to_string(n), n);
        ASSERT_TRUE(insert);
        EXPECT_EQ(SQLiteStepToDone(insert), SQLITE_OK);
        if (n == 0)
            first = insert.get();
        EXPECT_EQ(insert.get(), first) << "a free statement is parsed once";
    }
    EXPECT_EQ(reuse.KeptCount(), 1u);

    // A use nested in a held one of the same text gets its own statement, and both read correctly.
    SQLiteStatement outer = SQLitePrepareStatement(db.Get(), kSelect, -1);
    ASSERT_EQ(sqlite3_step(outer.get()), SQLITE_ROW);
    SQLiteStatement inner = SQLitePrepareStatement(db.Get(), kSelect, -1);
    ASSERT_NE(inner.get(), outer.get());
    ASSERT_EQ(sqlite3_step(inner.get()), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(inner.get(), 0))), "k0");
    ASSERT_EQ(sqlite3_step(outer.get()), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(outer.get(), 0))), "k1");
}

TEST(SQLiteStatementReuse, LetGoStatementHoldsNoReadAndNoBindings)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE t (k TEXT, v INTEGER); INSERT INTO t VALUES ('a', 1), ('b', 2);"), SQLITE_OK);
    SQLiteStatementReuse reuse(db.Get());
    {
        // Stepped once and dropped mid-read, as a look-up of the first row does.
        SQLiteStatement select = SQLitePrepareStatement(db.Get(), kSelect, -1);
        ASSERT_EQ(sqlite3_step(select.get()), SQLITE_ROW);
    }
    // A statement still reading would keep the table locked against DROP.
    SQLiteStatement kept = SQLitePrepareStatement(db.Get(), kSelect, -1);
    EXPECT_EQ(sqlite3_stmt_busy(kept.get()), 0);
    kept.reset();
    {
        SQLiteStatement bound = SQLitePrepare(db.Get(), kInsert, -1, "c", 3);
        ASSERT_EQ(SQLiteStepToDone(bound), SQLITE_OK);
    }
    // The next use binds only the first value: the second reads as NULL, not the earlier 3.
    SQLiteStatement partly = SQLitePrepareStatement(db.Get(), kInsert, -1);
    ASSERT_EQ(SQLiteBindText(partly, 1, "d", -1), SQLITE_OK);
    ASSERT_EQ(SQLiteStepToDone(partly), SQLITE_OK);
    partly.reset();
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t WHERE k = 'd' AND v IS NULL;"), 1);
    EXPECT_EQ(db.Exec("DROP TABLE t;"), SQLITE_OK);
}

TEST(SQLiteStatementReuse, ScopeCoversItsConnectionAndLifeOnly)
{
    SQLiteTestDB db("one.db");
    SQLiteTestDB other("two.db");
    ASSERT_EQ(db.Exec("CREATE TABLE t (k TEXT, v INTEGER);"), SQLITE_OK);
    ASSERT_EQ(other.Exec("CREATE TABLE t (k TEXT, v INTEGER);"), SQLITE_OK);
    SQLiteStatement held;
    {
        SQLiteStatementReuse reuse(db.Get());
        EXPECT_EQ(SQLiteStatementReuse::For(other.Get()), nullptr);
        EXPECT_EQ(SQLiteStatementReuse::For(nullptr), nullptr);
        EXPECT_TRUE(SQLitePrepareStatement(other.Get(), kSelect, -1));
        EXPECT_EQ(reuse.KeptCount(), 0u);
        {
            SQLiteStatementReuse nested(db.Get());
            EXPECT_EQ(SQLiteStatementReuse::For(db.Get()), &nested);
        }
        EXPECT_EQ(SQLiteStatementReuse::For(db.Get()), &reuse);
        {
            // Scopes held in a container end in the order of their making.
            auto first = std::make_unique<SQLiteStatementReuse>(other.Get());
            auto second = std::make_unique<SQLiteStatementReuse>(db.Get());
            first.reset();
            EXPECT_EQ(SQLiteStatementReuse::For(other.Get()), nullptr);
            EXPECT_EQ(SQLiteStatementReuse::For(db.Get()), second.get());
            second.reset();
        }
        EXPECT_EQ(SQLiteStatementReuse::For(db.Get()), &reuse);
        // A failing text is not kept and reports its code.
        int result = 0;
        EXPECT_EQ(SQLitePrepareStatement(db.Get(), "SELEC nonsense", -1, &result), nullptr);
        EXPECT_EQ(result, SQLITE_ERROR);
        EXPECT_EQ(reuse.KeptCount(), 0u);
        held = SQLitePrepare(db.Get(), kInsert, -1, "late", 9);
    }
    EXPECT_EQ(SQLiteStatementReuse::For(db.Get()), nullptr);
    // Held past the scope's end, the statement still works and is finalised by its holder; the
    // connection then closes cleanly (the test database's close would fail with one open).
    EXPECT_EQ(SQLiteStepToDone(held), SQLITE_OK);
    held.reset();
    EXPECT_EQ(db.QueryInt("SELECT v FROM t WHERE k = 'late';"), 9);
    EXPECT_EQ(sqlite3_next_stmt(db.Get(), nullptr), nullptr);
}
