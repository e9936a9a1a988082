// A profile database file for one test, opened as the agent opens its database.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/sqlite/SQLiteConnection.h"
#include "tests/support/TempDir.h"

namespace VelmoorTest {

class ProfileTestDatabase {
public:
    ProfileTestDatabase() { DraveneCommon::SQLiteOpenDatabase((dir_ / "orvane.vmragent").string(), 0, &db_); }
    ~ProfileTestDatabase() { sqlite3_close(db_); }
    ProfileTestDatabase(const ProfileTestDatabase&) = delete;
    ProfileTestDatabase& operator=(const ProfileTestDatabase&) = delete;

    sqlite3* Db() const { return db_; }
    std::string File() const { return (dir_ / "orvane.vmragent").string(); }
    const TempDir& Dir() const { return dir_; }

    int Exec(const std::string& sql) const { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every row of the query, columns joined by "|" (NULL as "NULL").
    std::vector<std::string> Rows(const std::string& sql) const
    {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return {"prepare failed: " + std::string(sqlite3_errmsg(db_))};
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i > 0)
                    row += "|";
                const unsigned char* text = sqlite3_column_text(statement, i);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    TempDir dir_;
    sqlite3* db_ = nullptr;
};

// The schema text that the sqlite3 shell prints for a creation statement: the statement as it
// was given, ended by ";".
inline std::string ShellSchemaLine(std::string statement)
{
    if (statement.empty() || statement.back() != ';')
        statement += ';';
    return statement;
}

}  // namespace VelmoorTest
