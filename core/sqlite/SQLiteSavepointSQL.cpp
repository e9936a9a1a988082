#include "core/sqlite/SQLiteSavepointSQL.h"

#include <sqlite3.h>

#include "core/log/GlobalLog.h"

namespace DraveneCommon::SavepointSQL {

namespace {

int Run(sqlite3* db, const char* verb, const std::string& name)
{
    const std::string sql = std::string(verb) + " '" + name + "';";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

int Open(sqlite3* db, const std::string& name)
{
    return Run(db, "SAVEPOINT", name);
}

int RollbackTo(sqlite3* db, const std::string& name)
{
    return Run(db, "ROLLBACK TO", name);
}

int Release(sqlite3* db, const std::string& name)
{
    return Run(db, "RELEASE", name);
}

void Abandon(sqlite3* db, const std::string& name, bool outermost)
{
    const int rolledBack = RollbackTo(db, name);
    int released = Release(db, name);
    // A commit that needed another connection's lock can fail again here even with nothing left
    // to write; the savepoint's own transaction is then ended outright.
    if (released != SQLITE_OK && outermost && sqlite3_get_autocommit(db) == 0)
        released = sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    if (rolledBack != SQLITE_OK || released != SQLITE_OK)
        DV_LOG(LogError, "%s ERROR: SavepointSQL::Abandon - savepoint %s could not be closed (%d, %d)\n",
               name.c_str(), rolledBack, released);
    else
        DV_LOG(LogError, "%s ERROR: SavepointSQL::Abandon - work of savepoint %s rolled back\n", name.c_str());
}

}  // namespace DraveneCommon::SavepointSQL
