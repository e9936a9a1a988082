// The stored query statuses of the source folders: one savepoint per change of the selection.
#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/types/OperationResultCode.h"
#include "profiles/team/VMRTeamProfile.h"

namespace VMRAppCommon {

using namespace DraveneCommon;

namespace {

constexpr int kFolderStatusRemoved = 2;

bool StepOnce(const SQLiteStatement& statement)
{
    if (!statement)
        return false;
    const int result = sqlite3_step(statement.get());
    sqlite3_reset(statement.get());
    return result == SQLITE_DONE;
}

}  // namespace

int VMRTeamProfile::SetFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    // A crash or a failed write between the clearing and the last entry would lose the selection,
    // and backups would then skip folders without a word: all of it, or nothing.
    SQLiteLockedSavepoint savepoint(database, true);
    if (!savepoint.IsActive())
        return OperationFailed;
    bool done = true;
    if (replaceAll)
        done = StepOnce(SQLitePrepare(database,
                                      "DELETE FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE AGENTUID=?1 AND "
                                      "PROFILEUID=?2",
                                      -1, agentUID, profileUID));
    auto remove = SQLitePrepare(database,
                                "DELETE FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE AGENTUID=?1 AND "
                                "PROFILEUID=?2 AND FOLDERUID=?3",
                                -1, agentUID, profileUID, std::string());
    auto write = SQLitePrepare(database,
                               "INSERT OR REPLACE INTO 'VMRTeamProfileManager.FolderQueryStatusV1' VALUES(?1, ?2, ?3, "
                               "?4)",
                               -1, agentUID, profileUID, std::string(), 0);
    for (const auto& [folderUID, folderStatus] : statuses) {
        if (!done)
            break;
        if (folderStatus == kFolderStatusRemoved) {
            done = SQLiteBindValues(remove, 3, folderUID) == SQLITE_OK && StepOnce(remove);
        } else {
            done = SQLiteBindValues(write, 3, folderUID, folderStatus) == SQLITE_OK && StepOnce(write);
        }
    }
    remove.reset();
    write.reset();
    if (!done) {
        DV_LOG(LogError, "%s ERROR: SetFolderQueryStatuses - The folder selection could not be stored: %s\n",
               sqlite3_errmsg(database));
        savepoint.End(false);
        return OperationFailed;
    }
    return savepoint.End(true) == SQLITE_OK ? OperationSuccess : OperationFailed;
}

}  // namespace VMRAppCommon
