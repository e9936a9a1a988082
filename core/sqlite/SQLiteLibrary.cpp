#include "core/sqlite/SQLiteLibrary.h"

#include <sqlite3.h>

namespace DraveneCommon {

bool ConfigureSQLiteLibrary()
{
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

}  // namespace DraveneCommon
