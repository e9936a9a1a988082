// Small helpers of the view-cache tests: a connection opened the program's way, and query results
// as text ("a|b" per row, rows joined by ";"), so expectations read like the tables they check.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "core/sqlite/SQLiteConnection.h"

namespace ViewCacheTest {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

inline Db OpenDb(const std::string& path)
{
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path, 0, &db);
    return Db(db);
}

// "ERROR: <message>" when the statement fails; NULL reads as "NULL".
inline std::string Query(sqlite3* db, const std::string& sql)
{
    std::string text;
    char* error = nullptr;
    const int result = sqlite3_exec(
        db, sql.c_str(),
        [](void* context, int columns, char** values, char**) {
            auto& out = *static_cast<std::string*>(context);
            if (!out.empty())
                out += ';';
            for (int i = 0; i < columns; ++i) {
                if (i)
                    out += '|';
                out += values[i] ? values[i] : "NULL";
            }
            return 0;
        },
        &text, &error);
    if (result != SQLITE_OK)
        text = std::string("ERROR: ") + (error ? error : "");
    sqlite3_free(error);
    return text;
}

inline void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "";
        sqlite3_free(error);
        throw std::runtime_error("fixture SQL failed: " + message);
    }
}

}  // namespace ViewCacheTest
