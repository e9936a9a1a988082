/*
 * Pairs a savepoint with the connection's mutex. The constructor takes the mutex before opening
 * the savepoint, and End closes the savepoint before leaving the mutex. End then clears db_, so
 * the destructor's End(false) does nothing after an explicit End and the mutex is left just once.
 */
#include "core/sqlite/SQLiteLockedSavepoint.h"

#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteSavepointSQL.h"
#include "core/text/UUID.h"

namespace DraveneCommon {

SQLiteLockedSavepoint::SQLiteLockedSavepoint(sqlite3* db, bool enabled) : db_(db)
{
    if (!db_)
        return;
    mutex_ = sqlite3_db_mutex(db_);
    sqlite3_mutex_enter(mutex_);
    if (!enabled)
        return;
    name_ = Utilities::GetUUID();
    // Read before SAVEPOINT runs, because a savepoint opened outside a transaction switches
    // autocommit off itself.
    outermost_ = sqlite3_get_autocommit(db_) != 0;
    const int opened = SavepointSQL::Open(db_, name_);
    active_ = opened == SQLITE_OK;
    if (!active_)
        DV_LOG(LogError, "%s ERROR: SQLiteLockedSavepoint::SQLiteLockedSavepoint - SAVEPOINT failed (%d)\n", opened);
}

SQLiteLockedSavepoint::~SQLiteLockedSavepoint()
{
    End(false);
}

int SQLiteLockedSavepoint::End(bool commit)
{
    if (!db_)
        return SQLITE_OK;
    int result = SQLITE_OK;
    if (active_) {
        if (!commit)
            result = SavepointSQL::RollbackTo(db_, name_);
        // ROLLBACK TO undoes the work but keeps the savepoint on SQLite's stack, so both outcomes
        // need the RELEASE.
        const int released = SavepointSQL::Release(db_, name_);
        if (released != SQLITE_OK) {
            DV_LOG(LogError, "%s ERROR: SQLiteLockedSavepoint::End - RELEASE failed (%d)\n", released);
            SavepointSQL::Abandon(db_, name_, outermost_);
            result = released;
        } else if (result != SQLITE_OK) {
            DV_LOG(LogError, "%s ERROR: SQLiteLockedSavepoint::End - ROLLBACK TO failed (%d)\n", result);
        }
        active_ = false;
    }
    sqlite3_mutex_leave(mutex_);
    mutex_ = nullptr;
    db_ = nullptr;
    return result;
}

}  // namespace DraveneCommon
