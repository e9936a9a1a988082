#include "stores/viewcache/flags/ViewCacheRowIds.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/SQLiteStatement.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

std::string RowIdMarkKey(const std::string& table)
{
    return "com.dvviewcacheassetstore.HighestRowID." + table;
}

int64_t ReadRowIdMark(AppPreferences& preferences, const std::string& table)
{
    std::string text;
    if (preferences.GetString(RowIdMarkKey(table), text) != 0)
        return 0;
    int64_t mark = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), mark);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && mark > 0 ? mark : 0;
}

int64_t PresentMaxRowId(sqlite3* db, const std::string& table)
{
    const std::string sql = "SELECT MAX(ROWID) FROM `" + table + "`;";
    int64_t highest = 0;
    return SQLiteStepInt64(SQLitePrepare(db, sql.c_str(), -1), highest) == SQLITE_ROW ? highest : 0;
}

}  // namespace

void RecordDetailRowIdHighWater(sqlite3* db, const std::string& table)
{
    AppPreferences preferences;
    if (preferences.Open(db, "") != 0)
        return;
    const int64_t mark = std::max(ReadRowIdMark(preferences, table), PresentMaxRowId(db, table));
    if (mark > 0)
        preferences.SetString(RowIdMarkKey(table), std::to_string(mark));
    preferences.Close();
}

int64_t GetDetailRowIdHighWater(sqlite3* db, const std::string& table)
{
    AppPreferences preferences;
    int64_t mark = 0;
    if (preferences.Open(db, "") == 0) {
        mark = ReadRowIdMark(preferences, table);
        preferences.Close();
    }
    return std::max(mark, PresentMaxRowId(db, table));
}

int64_t NextDetailRowId(sqlite3* db, const std::string& table)
{
    return GetDetailRowIdHighWater(db, table) + 1;
}

}  // namespace DraveneMIMEEngineCommon
