// Upgrades the cache database given as the first argument from the version it records, and
// kills itself with SIGKILL after the number of SQLite progress callbacks given as the second
// (every 100 virtual-machine steps), so the parent sees a crash at a chosen point of the upgrade.
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <sqlite3.h>

#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace {
long callbacksLeft = 0;
int KillWhenDue(void*)
{
    if (--callbacksLeft <= 0)
        std::raise(SIGKILL);
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    sqlite3* db = nullptr;
    if (DraveneCommon::SQLiteOpenDatabase(argv[1], 0, &db) != SQLITE_OK)
        return 65;
    DraveneMIMEEngineCommon::CreateViewCacheTables(db);
    callbacksLeft = std::atol(argv[2]);
    sqlite3_progress_handler(db, 100, KillWhenDue, nullptr);
    const int result = DraveneMIMEEngineCommon::UpgradeViewCacheDatabase(
        db, DraveneCommon::ReadDBSchemaVersion(db), static_cast<int64_t>(std::time(nullptr)));
    sqlite3_close(db);
    return result;
}
