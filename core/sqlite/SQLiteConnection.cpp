#include "core/sqlite/SQLiteConnection.h"

#include <sqlite3.h>

#include "core/sqlite/SQLiteIcu.h"

namespace DraveneCommon {

int SQLiteOpenDatabase(const std::string& utf8Path, int flags, sqlite3** db)
{
    *db = nullptr;
    if (flags == 0)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* handle = nullptr;
    int result = sqlite3_open_v2(utf8Path.c_str(), &handle, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result == SQLITE_OK)
        result = SQLiteSetBusyTimeout(handle);
    if (result == SQLITE_OK)
        result = SQLiteRegisterIcu(handle);
    if (result != SQLITE_OK) {
        sqlite3_close(handle);
        return result;
    }
    *db = handle;
    return SQLITE_OK;
}

int SQLiteSetBusyTimeout(sqlite3* db, int milliseconds)
{
    if (!db)
        return SQLITE_MISUSE;
    return sqlite3_busy_timeout(db, milliseconds);
}

}  // namespace DraveneCommon
