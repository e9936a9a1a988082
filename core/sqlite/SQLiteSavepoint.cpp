/*
 * Holds one named savepoint through db_, which is set only once SAVEPOINT has succeeded and so
 * doubles as the open flag. Release, a move or the destructor clears it, and whichever guard still
 * has it at destruction closes the savepoint.
 */
#include "core/sqlite/SQLiteSavepoint.h"

#include <utility>

#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteNames.h"
#include "core/sqlite/SQLiteSavepointSQL.h"

namespace DraveneCommon {

SQLiteSavepoint::SQLiteSavepoint(sqlite3* db, std::string name, bool keepOnExit)
    : name_(std::move(name)), keepOnExit_(keepOnExit), openResult_(SQLITE_MISUSE)
{
    if (!db)
        return;
    if (!IsQuotableSQLiteName(name_)) {
        DV_LOG(LogError, "%s ERROR: SQLiteSavepoint::SQLiteSavepoint - refused savepoint name with a quote\n");
        return;
    }
    // Must come before Open, which turns autocommit off when it starts the transaction; Abandon
    // later relies on this value.
    outermost_ = sqlite3_get_autocommit(db) != 0;
    openResult_ = SavepointSQL::Open(db, name_);
    if (openResult_ == SQLITE_OK)
        db_ = db;
}

// Emptying the source's db_ leaves one guard to close the savepoint; the source's OpenResult()
// still reports the old code.
SQLiteSavepoint::SQLiteSavepoint(SQLiteSavepoint&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), name_(std::move(other.name_)), keepOnExit_(other.keepOnExit_),
      openResult_(other.openResult_), outermost_(other.outermost_)
{
}

SQLiteSavepoint::~SQLiteSavepoint()
{
    if (!db_)
        return;
    if (!keepOnExit_) {
        const int rolledBack = SavepointSQL::RollbackTo(db_, name_);
        if (rolledBack != SQLITE_OK)
            DV_LOG(LogError, "%s ERROR: SQLiteSavepoint::~SQLiteSavepoint - ROLLBACK TO failed (%d) for %s\n",
                   rolledBack, name_.c_str());
    }
    const int released = SavepointSQL::Release(db_, name_);
    if (released != SQLITE_OK) {
        DV_LOG(LogError, "%s ERROR: SQLiteSavepoint::~SQLiteSavepoint - RELEASE failed (%d) for %s\n", released,
               name_.c_str());
        // Only a failed commit still has work to undo here; the other path has already run
        // ROLLBACK TO.
        if (keepOnExit_)
            SavepointSQL::Abandon(db_, name_, outermost_);
    }
    db_ = nullptr;
}

int SQLiteSavepoint::Release()
{
    if (!db_)
        return SQLITE_MISUSE;
    const int released = SavepointSQL::Release(db_, name_);
    // Cleared on success only: after SQLITE_BUSY, for example, the guard still holds the
    // savepoint.
    if (released == SQLITE_OK)
        db_ = nullptr;
    return released;
}

}  // namespace DraveneCommon
