#include <gtest/gtest.h>

#include <cstdlib>

#include <sqlite3.h>

#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteLibrary.h"

using namespace DraveneCommon;

namespace {

// In a process of its own, where SQLite has not started yet: configured first, the library
// counts no memory while connections work; configured once they work, it is refused.
[[noreturn]] void ConfigureThenWork()
{
    if (!ConfigureSQLiteLibrary())
        std::_Exit(1);
    sqlite3* db = nullptr;
    if (SQLiteOpenDatabase(":memory:", 0, &db) != SQLITE_OK ||
        sqlite3_exec(db, "CREATE TABLE t (a); INSERT INTO t VALUES (randomblob(100000));", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        std::_Exit(2);
    if (sqlite3_memory_used() != 0)
        std::_Exit(3);
    if (ConfigureSQLiteLibrary())
        std::_Exit(4);
    sqlite3_close(db);
    std::_Exit(0);
}

}  // namespace

TEST(SQLiteLibrary, MemoryCountOffBeforeTheFirstConnectionOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ConfigureThenWork(), testing::ExitedWithCode(0), "");
}
