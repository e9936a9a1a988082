// A real database file in a fresh folder, opened the way the program opens its databases.
#pragma once

#include <string>

#include <sqlite3.h>

#include "core/sqlite/SQLiteConnection.h"
#include "tests/support/TempDir.h"

namespace VelmoorTest {

class SQLiteTestDB {
public:
    explicit SQLiteTestDB(const char* name = "test.db") : path_((dir_ / name).string())
    {
        DraveneCommon::SQLiteOpenDatabase(path_, 0, &db_);
    }
    ~SQLiteTestDB() { sqlite3_close(db_); }
    SQLiteTestDB(const SQLiteTestDB&) = delete;
    SQLiteTestDB& operator=(const SQLiteTestDB&) = delete;

    sqlite3* Get() const { return db_; }
    const std::string& Path() const { return path_; }

    int Exec(const std::string& sql) const { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

    // The single integer a query gives, -1 for none.
    long long QueryInt(const std::string& sql) const
    {
        sqlite3_stmt* statement = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    }

private:
    TempDir dir_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace VelmoorTest
