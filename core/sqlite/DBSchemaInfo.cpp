#include "core/sqlite/DBSchemaInfo.h"

#include <string>

#include <boost/lexical_cast.hpp>
#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteExec.h"

namespace DraveneCommon {

void WriteDBSchemaVersion(sqlite3* db)
{
    if (!db)
        return;
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);",
                 nullptr, nullptr, nullptr);
    const std::string insert = "INSERT OR REPLACE INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '" +
                               std::to_string(kDBSchemaVersion) + "');";
    sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr);
}

int32_t ReadDBSchemaVersion(sqlite3* db)
{
    if (!db)
        return -1;
    std::string text;
    if (sqlite3_exec(db, "SELECT VALUE from  'DBSchemaInfo' WHERE KEY='DB_SCHEMA_MINOR'", SQLiteExecAppendText,
                     &text, nullptr) != SQLITE_OK)
        return -1;
    // Blanks of the C locale only, whatever the user's locale is.
    constexpr const char* kBlanks = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return -1;
    const size_t last = text.find_last_not_of(kBlanks);
    try {
        return boost::lexical_cast<int32_t>(text.substr(first, last - first + 1));
    } catch (const boost::bad_lexical_cast&) {
        DV_LOG(LogError, "%s ERROR: BadCast: on minorVersion in ReadDBSchemaVersion\n");
        return 0;
    }
}

}  // namespace DraveneCommon
