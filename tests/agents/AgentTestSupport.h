// Reads an agent database the way an outside tool does: through Python's sqlite3 module, so the
// file is checked by a reader other than the program's own.
#pragma once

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

inline bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    for (const auto& entry : list)
        if (entry == item)
            return true;
    return false;
}

}  // namespace AgentTest
