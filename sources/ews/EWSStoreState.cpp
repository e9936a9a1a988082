// The store's two state tables: creating them, mapping a backup's items into them, resetting and
// renaming folders' rows.
#include <sqlite3.h>

#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/types/OperationResultCode.h"
#include "sources/ews/EWSAssetStore.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

const char* ItemTypeOfAssetType(int assetType)
{
    switch (assetType) {
    case 2: return "Message";
    case 3: return "Contact";
    case 4: return "CalendarItem";
    case 5: return "Task";
    case 6: return "StickyNote";
    case 7: return "Journal";
    default: return "";
    }
}

}  // namespace

void EWSAssetStore::CreateTables()
{
    // The change list is written once per delivered item: with a rollback journal and full
    // synchronisation every row would wait for the disk. A write-ahead log keeps each commit
    // atomic and survives a crash of the program; a power loss may take back the last rows,
    // which are then delivered again rather than lost.
    sqlite3_exec(database, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(database, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(database,
                 "CREATE TABLE IF NOT EXISTS `EWSAssetStore.FolderSyncState` (`FOLDERUID` TEXT PRIMARY KEY UNIQUE, "
                 "`SYNCSTATE` TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(database,
                 "CREATE TABLE IF NOT EXISTS `EWSAssetStore.FolderQueryState` (`FOLDERUID` TEXT, `ITEMID` TEXT, "
                 "`ITEMTYPE` TEXT, `PROCESSED` INTEGER, PRIMARY KEY (`FOLDERUID`, `ITEMID`));",
                 nullptr, nullptr, nullptr);
}

int EWSAssetStore::MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter)
{
    auto backup = std::dynamic_pointer_cast<AssetStoreBase>(backupStore);
    if (!backup)
        return OperationFailed;
    std::scoped_lock hold(storeLock, backup->GetStoreLock());
    if (!isOpen || !backup->GetOpenState())
        return OperationFailed;
    SQLiteLockedSavepoint savepoint(database, true);
    auto items = backup->GetAllAssetIterator();
    if (!items)
        return OperationFailed;
    const int initialized = items->Initialize();
    if (initialized != OperationSuccess)
        return initialized;
    SQLiteStatement insert = SQLitePrepareStatement(
        database, "INSERT OR REPLACE INTO `EWSAssetStore.FolderQueryState` VALUES(?1, ?2, ?3, 0);", -1);
    if (!insert)
        return OperationFailed;
    for (; items->IsValid(); items->Increment()) {
        const IAssetIterator::AssetMetaInfo info = items->GetMetaInfo();
        if (filter && !filter(info))
            continue;
        sqlite3_reset(insert.get());
        SQLiteBindValues(insert, 1, info.folderId, info.secondaryId, std::string(ItemTypeOfAssetType(info.assetType)));
        SQLiteStepToDone(insert);
    }
    sqlite3_exec(database, "DELETE FROM `EWSAssetStore.FolderSyncState`;", nullptr, nullptr, nullptr);
    return savepoint.End(true) == 0 ? OperationSuccess : OperationFailed;
}

int EWSAssetStore::ResetFolderSyncState(const std::string& folderId)
{
    if (folderId.empty()) {
        sqlite3_exec(database, "DELETE FROM `EWSAssetStore.FolderSyncState`;", nullptr, nullptr, nullptr);
        sqlite3_exec(database, "DELETE FROM `EWSAssetStore.FolderQueryState`;", nullptr, nullptr, nullptr);
        return OperationSuccess;
    }
    SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM `EWSAssetStore.FolderSyncState` WHERE FOLDERUID=?1", -1, folderId));
    SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM `EWSAssetStore.FolderQueryState` WHERE FOLDERUID=?1", -1, folderId));
    return OperationSuccess;
}

int EWSAssetStore::MigrateFolderStateTable(FolderIdMigrationMap map)
{
    {
        // The change list moves with the sync state: a state without its rows would treat every
        // known item as new, and rows without their state would never be walked again.
        SQLiteSavepoint savepoint(database, "EWSFOLDERUIDMIGRATION", false);
        SQLiteStatement syncState = SQLitePrepareStatement(
            database, "UPDATE 'EWSAssetStore.FolderSyncState' SET FOLDERUID = ?1 where FOLDERUID= ?2;", -1);
        SQLiteStatement queryState = SQLitePrepareStatement(
            database, "UPDATE 'EWSAssetStore.FolderQueryState' SET FOLDERUID = ?1 where FOLDERUID= ?2;", -1);
        bool failed = !savepoint.IsOpen() || !syncState || !queryState;
        for (auto it = map.begin(); !failed && it != map.end(); ++it) {
            for (const auto& statement : {syncState, queryState}) {
                sqlite3_reset(statement.get());
                failed = failed || SQLiteBindValues(statement, 1, it->second, it->first) != 0 ||
                         SQLiteStepToDone(statement) != 0;
            }
        }
        if (failed || savepoint.Release() != 0)
            return OperationFailed;
    }
    return AssetStoreBase::MigrateFolderStateTable(map);
}

}  // namespace DraveneMIMEEngineCommon
