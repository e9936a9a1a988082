// Reads an agent database the way an outside tool does: through Python's sqlite3 module, so the
// file is checked by a reader other than the program's own.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace AgentTest {

// Each row of the query, its columns joined by "|" (NULL as "None", blobs as their hex digits).
inline std::vector<std::string> PythonRows(const std::filesystem::path& database, const std::string& sql)
{
    static const char kScript[] =
        "import sqlite3, sys\n"
        "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
        "for row in db.execute(sys.argv[2]):\n"
        "    print('|'.join(v.hex() if isinstance(v, bytes) else str(v) for v in row))\n";
    VelmoorTest::ChildProcess python({"/usr/bin/python3", "-c", kScript, database.string(), sql});
    std::vector<std::string> rows;
    std::string line;
    while (python.ReadLine(line))
        rows.push_back(line);
    return rows;
}

// The names of the tables, in name order.
inline std::vector<std::string> PythonTables(const std::filesystem::path& database)
{
    return PythonRows(database, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                                "ORDER BY name");
}

// The same through the SQLite library, read-only, where a loop would start Python too often.
inline std::vector<std::string> SQLiteRows(const std::filesystem::path& database, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    const auto* text = sqlite3_column_text(statement, column);
                    row += (column ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "None");
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

inline bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    for (const auto& entry : list)
        if (entry == item)
            return true;
    return false;
}

}  // namespace AgentTest
