// The flag word and the expiry of the rows of one folder: deleted, uncached, expired. Bits are
// cleared with 64-bit complements, so the version generation above bit 31 survives, and rows are
// chosen as current with the shift of the generation, never with a 32-bit mask.
#include <sqlite3.h>

#include <ctime>
#include <mutex>
#include <optional>

#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/ICancelable.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheRecordSeams.h"
#include "stores/viewcache/metazip/AssetActionData.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

constexpr int64_t kDeletedFlag = 0x2;

int StoreFolderActionRecord(DVViewCacheAssetFolderMutable& folder, int assetType,
                            const std::shared_ptr<AssetActionData>& record)
{
    const ViewCacheRecordFunctions functions = GetViewCacheRecordFunctions();
    if (!functions.storeActionRecord) {
        DV_LOG(LogError, "%s ERROR: DVViewCacheAssetFolderMutable - no Action record store is registered\n");
        return 2;
    }
    return functions.storeActionRecord(folder, assetType, record->ToXml());
}

// Sets or clears the deleted bit on every version of the item's source item in the folder (an
// item without a source id: only its own rows), changing only rows whose bit differs.
int64_t UpdateDeletedBit(sqlite3* db, const std::string& table, int64_t folderRowId, const std::string& backupId,
                         bool set)
{
    const std::string sql = "UPDATE `" + table + "` SET FLAGS = " + (set ? "(FLAGS | 2)" : "(FLAGS & ~2)") +
                            " WHERE FOLDERID = ?1 AND (FLAGS & 2) = " + (set ? "0" : "2") +
                            " AND (BACKUPASSETTRACKID = ?2 OR SOURCEASSETTRACKID IN (SELECT SOURCEASSETTRACKID FROM `" +
                            table +
                            "` WHERE FOLDERID = ?1 AND BACKUPASSETTRACKID = ?2 AND SOURCEASSETTRACKID IS NOT NULL AND "
                            "SOURCEASSETTRACKID != ''));";
    if (SQLiteStepToDone(SQLitePrepare(db, sql.c_str(), -1, folderRowId, backupId)) != 0)
        return 0;
    return sqlite3_changes(db);
}

}  // namespace

int DVViewCacheAssetFolderMutable::SetItemsDeletedFlag(const std::string& backupAssetTrackId,
                                                       const std::string& detailTable, int64_t& rowsChanged)
{
    rowsChanged = UpdateDeletedBit(database, detailTable, rowId, backupAssetTrackId, true);
    if (rowsChanged > 0) {
        contentCount -= 1;
        deletedCount += 1;
    }
    return 0;
}

int DVViewCacheAssetFolderMutable::ClearItemsDeletedFlag(const std::string& backupAssetTrackId,
                                                         const std::string& detailTable, int64_t& rowsChanged)
{
    rowsChanged = UpdateDeletedBit(database, detailTable, rowId, backupAssetTrackId, false);
    if (rowsChanged > 0) {
        contentCount += 1;
        deletedCount -= 1;
    }
    return 0;
}

int DVViewCacheAssetFolderMutable::UpdateAssetFlags(const std::vector<std::string>& backupAssetTrackIds,
                                                    CancelPtr cancel, uint16_t mask, bool set, bool writeRecord)
{
    auto store = GetViewCacheStore();
    // Storing a record takes the store's locks and then the journal's; they come before the
    // connection's mutex, or a journal writer on another thread could wait on us while we wait on
    // it. With a record each id's change therefore runs in a plain savepoint (the store's locks
    // keep the cache's other writers out), its statements under the mutex, and the record is stored
    // after the mutex is let go; a record that is not stored rolls the change back.
    std::unique_lock<std::recursive_timed_mutex> holdViewCache;
    std::unique_lock<std::recursive_mutex> holdStore;
    if (store && writeRecord) {
        holdViewCache = std::unique_lock<std::recursive_timed_mutex>(store->GetViewCacheLock());
        holdStore = std::unique_lock<std::recursive_mutex>(store->GetStoreLock());
    }
    const int64_t otherBits = mask & 0xFFFD;
    for (const std::string& id : backupAssetTrackIds) {
        std::optional<SQLiteSavepoint> recorded;
        if (writeRecord)
            recorded.emplace(database, "UPDATEASSETFLAGS", false);
        SQLiteLockedSavepoint savepoint(database, !writeRecord);
        if (cancel && cancel->IsCancelled()) {
            savepoint.End(false);
            break;
        }
        int64_t changed = 0;
        int assetType = 0;
        const std::string table = FindDetailTable(id, false, assetType);
        if (table.empty()) {
            DV_LOG(LogError,
                   "%s ERROR: DVViewCacheAssetFolder::UpdateAssetFlags - Unable to update flags for a non-existing "
                   "backupAssetTrackId {%s}\n",
                   id.c_str());
            savepoint.End(false);
            continue;
        }
        if (mask & kDeletedFlag) {
            if (set)
                SetItemsDeletedFlag(id, table, changed);
            else
                ClearItemsDeletedFlag(id, table, changed);
        }
        if (otherBits != 0) {
            const std::string newValue = set ? "(FLAGS | ?1)" : "(FLAGS & ?1)";
            const std::string sql = "UPDATE `" + table + "` SET FLAGS = " + newValue +
                                    " WHERE FOLDERID = ?2 AND BACKUPASSETTRACKID = ?3 AND FLAGS != " + newValue + ";";
            const int64_t operand = set ? otherBits : ~otherBits;
            if (SQLiteStepToDone(SQLitePrepare(database, sql.c_str(), -1, operand, rowId, id)) == 0)
                changed += sqlite3_changes(database);
        }
        savepoint.End(true);
        if (writeRecord && changed > 0 &&
            StoreFolderActionRecord(*this, assetType, MakeUpdateFlagsAction(GetFolderId(), id, mask, set)) != 0) {
            // The counts moved with the rows; the recount below puts them back with the rollback.
            recorded.reset();
            break;
        }
        if (recorded)
            recorded->Release();
    }
    // Deleting or undeleting an uncached item moves it out of or into the uncached count too.
    RecountFolder((mask & 0x2) != 0, (mask & 0x6) != 0, (mask & 0x2) != 0);
    DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetFolderAttributeUpdateNotification>(
        store, std::static_pointer_cast<DVViewCacheAssetFolderMutable>(shared_from_this()), GetFolderId()));
    PostContentUpdate();
    return 0;
}

void DVViewCacheAssetFolderMutable::SetItemsPartialFlag(const std::string& sourceAssetTrackId, bool set)
{
    if (sourceAssetTrackId.empty())
        return;
    int assetType = 0;
    const std::string table = FindDetailTable(sourceAssetTrackId, true, assetType);
    if (!table.empty() && assetType != 0) {
        const std::string sql = "UPDATE `" + table + "` SET " +
                                (set ? "FLAGS = (FLAGS | 0x4)" : "FLAGS = (FLAGS & ~4)") +
                                " WHERE FOLDERID = ?1 AND SOURCEASSETTRACKID= ?2 AND (FLAGS >> 24) = 0;";
        SQLiteStepToDone(SQLitePrepare(database, sql.c_str(), -1, rowId, sourceAssetTrackId));
    }
    RecountFolder(false, true, false);
}

int DVViewCacheAssetFolderMutable::SetExpiryTime(const std::string& sourceAssetTrackId, int64_t time, bool writeRecord)
{
    int assetType = 0;
    const std::string table = FindDetailTable(sourceAssetTrackId, true, assetType);
    if (table.empty() || assetType == 0)
        return 2;
    const int64_t when = time != 0 ? time : static_cast<int64_t>(std::time(nullptr));
    const std::string sql =
        "UPDATE `" + table + "` SET DATEEXPIRED=?1 WHERE SOURCEASSETTRACKID=?2 AND FOLDERID=?3 AND (FLAGS >> 24) = 0;";
    SQLiteStepToDone(SQLitePrepare(database, sql.c_str(), -1, when, sourceAssetTrackId, rowId));
    if (!writeRecord)
        return 0;
    // The record keeps a 0 as 0, so that a replay dates the expiry by its own clock.
    return StoreFolderActionRecord(*this, assetType, MakeSetExpiryTimeAction(GetFolderId(), sourceAssetTrackId, time));
}

void DVViewCacheAssetFolderMutable::RefreshCounts()
{
    RecountFolder(true, true, true);
    DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetFolderAttributeUpdateNotification>(
        GetStore(), std::static_pointer_cast<DVViewCacheAssetFolderMutable>(shared_from_this()), GetFolderId()));
}

}  // namespace DraveneMIMEEngineCommon
