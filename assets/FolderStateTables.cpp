// The folder-state snapshot of a store's side database: recording a tree, comparing the current
// tree with it, the schema gate and the move of the older snapshot table. Each multi-statement
// update runs inside one savepoint, so a failure leaves the former snapshot whole and a large tree
// costs one commit, not one per folder.
#include <sqlite3.h>

#include "assets/AssetStoreBase.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

const char* const kFolderStateTable = "AssetStoreBase.FolderStateV1";
const char* const kCreateFolderStateTableSQL =
    "CREATE TABLE IF NOT EXISTS `AssetStoreBase.FolderStateV1` (\t`NAME`\tTEXT,\t`FOLDERID`\tTEXT PRIMARY KEY "
    "UNIQUE,\t`PARENTFOLDERID`\tTEXT,\t`DEFAULTTYPE`\tINTEGER\t);";

namespace {

constexpr const char* kInsertState =
    "INSERT OR REPLACE INTO `AssetStoreBase.FolderStateV1` (`NAME`,`FOLDERID`,`PARENTFOLDERID`,`DEFAULTTYPE`) "
    "VALUES(?1,?2, ?3, ?4)";
constexpr const char* kMakeTempTable =
    "DROP TABLE IF EXISTS `AssetStoreBase.FolderStateTemp`;\t\t\t\t\t\tCREATE TABLE "
    "`AssetStoreBase.FolderStateTemp` (\t`NAME`\tTEXT,\t`FOLDERID`\tTEXT UNIQUE,\t`PARENTFOLDERID`\tTEXT,"
    "\t`DEFAULTTYPE`\tINTEGER,\t`PROCESSED`\tINTEGER,\tPRIMARY KEY(FOLDERID)\t);\t\t\t\t\t\tINSERT INTO "
    "`AssetStoreBase.FolderStateTemp` SELECT `NAME`,`FOLDERID`,`PARENTFOLDERID`,`DEFAULTTYPE`, 0 from "
    "`AssetStoreBase.FolderStateV1`;";
constexpr const char* kDropTempTable = "DROP TABLE IF EXISTS `AssetStoreBase.FolderStateTemp`;";
constexpr const char* kMarkProcessed = "UPDATE `AssetStoreBase.FolderStateTemp` SET PROCESSED=1 WHERE FOLDERID = ?1";
constexpr const char* kSelectState =
    "SELECT NAME, PARENTFOLDERID, DEFAULTTYPE FROM `AssetStoreBase.FolderStateTemp` WHERE FOLDERID = ?1";
constexpr const char* kSelectUnprocessed = "SELECT FOLDERID FROM `AssetStoreBase.FolderStateTemp` WHERE PROCESSED=0;";
constexpr const char* kCountLegacy =
    "SELECT COUNT(*) FROM sqlite_master WHERE TYPE='table' AND name='AssetStoreBase.FolderState'";
constexpr const char* kCopyLegacy =
    "INSERT INTO `AssetStoreBase.FolderStateV1` (`NAME`,`FOLDERID`, `PARENTFOLDERID`, `DEFAULTTYPE`) SELECT "
    "`NAME`,`FOLDERID`, `PARENTFOLDERID`, `DEFAULTTYPE` FROM `AssetStoreBase.FolderState`;";
constexpr const char* kRenameIds = "UPDATE 'AssetStoreBase.FolderStateV1' SET FOLDERID = ?1 where FOLDERID= ?2;";
constexpr const char* kRenameParentIds =
    "UPDATE 'AssetStoreBase.FolderStateV1' SET PARENTFOLDERID = ?1 where PARENTFOLDERID= ?2;";
constexpr const char* kDropLegacy = "DROP TABLE 'AssetStoreBase.FolderState'";

// Journal, notes and task folders take no part in folder tracking.
bool IsUntrackedFolderType(int folderType)
{
    return folderType == FolderTypeJournal || folderType == FolderTypeNotes || folderType == FolderTypeTasks;
}

// Deep trees are walked with a stack of their own, not the call stack.
struct PendingFolder {
    std::shared_ptr<IAssetFolder> folder;
    std::shared_ptr<IAssetFolder> parent;
};

SQLiteStatement Prepare(sqlite3* db, const char* sql)
{
    return SQLitePrepareStatement(db, sql, -1);
}

int64_t ReadCount(sqlite3* db, const char* sql)
{
    int64_t count = 0;
    sqlite3_exec(db, sql, SQLiteExecReadInt64, &count, nullptr);
    return count;
}

// Binds the pair and runs the statement once; true when it finished.
bool RunRename(const SQLiteStatement& statement, const std::string& current, const std::string& former)
{
    sqlite3_reset(statement.get());
    return SQLiteBindValues(statement, 1, current, former) == SQLITE_OK && sqlite3_step(statement.get()) == SQLITE_DONE;
}

}  // namespace

int AssetStoreBase::ResetFolderStates(std::shared_ptr<IAssetStoreMutable> store)
{
    sqlite3* db = database;
    if (!db)
        return OperationFailed;
    SQLiteSavepoint savepoint(db, "FOLDERSTATE", false);
    bool failed = !savepoint.IsOpen();
    failed = failed || sqlite3_exec(db, "DELETE FROM `AssetStoreBase.FolderStateV1`;", nullptr, nullptr, nullptr) !=
                           SQLITE_OK;
    if (!failed) {
        std::lock_guard<std::recursive_mutex> hold(folderLock);
        const std::string rootId = rootFolder ? rootFolder->GetFolderId() : std::string();
        auto insert = Prepare(db, kInsertState);
        failed = !insert;
        auto sourceRoot = store ? store->GetRootFolderMutable() : nullptr;
        if (!failed && sourceRoot)
            SaveFolderStateRecursive(sourceRoot, rootId, insert, failed);
    }
    if (!failed && savepoint.Release() == SQLITE_OK)
        return OperationSuccess;
    DV_LOG(LogError, "%s ERROR: AssetStoreBase::ResetFolderStates - the folder states were not saved: %s\n",
           sqlite3_errmsg(db));
    return OperationFailed;
}

void AssetStoreBase::SaveFolderStateRecursive(const std::shared_ptr<IAssetFolder>& top, const std::string& rootId,
                                              const SQLiteStatement& insert, bool& failed)
{
    std::vector<PendingFolder> pending {{top, top->GetParentFolder()}};
    while (!pending.empty() && !failed) {
        PendingFolder entry = std::move(pending.back());
        pending.pop_back();
        const auto& folder = entry.folder;
        if (folder->GetAttributes() & FolderAttributeDeleted)
            continue;
        // A root is recorded under this store's own root id, so the snapshot reads as this store's
        // tree when both stores use the same folder ids.
        const std::string id =
            folder->GetFolderType() == FolderTypeRoot && !rootId.empty() ? rootId : folder->GetFolderId();
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        int bound = SQLiteBindValues(insert, 1, DraveneStringUtilities::WideToUTF8(folder->GetName()), id);
        if (bound == SQLITE_OK && entry.parent) {
            const std::string parentId = entry.parent->GetFolderType() == FolderTypeRoot && !rootId.empty()
                                             ? rootId
                                             : entry.parent->GetFolderId();
            bound = SQLiteBindValues(insert, 3, parentId);
        }
        if (bound == SQLITE_OK)
            bound = SQLiteBindInt64(insert, 4, folder->GetFolderType());
        if (bound != SQLITE_OK || sqlite3_step(insert.get()) != SQLITE_DONE) {
            failed = true;
            break;
        }
        auto children = folder->GetSubFolders();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                pending.push_back({*it, folder});
    }
}

std::list<FolderStateChange> AssetStoreBase::UpdateFolderStates()
{
    std::lock_guard<std::recursive_mutex> store(storeLock);
    std::lock_guard<std::recursive_mutex> folders(folderLock);
    std::list<FolderStateChange> changes;
    sqlite3* db = database;
    // Without a tree there is nothing to compare: every snapshot row would read as removed.
    if (!db || !rootFolder || ReadCount(db, "SELECT COUNT(*) FROM `AssetStoreBase.FolderStateV1`") == 0)
        return changes;
    // The working table is dropped again before the savepoint ends, so nothing of it is committed.
    SQLiteSavepoint savepoint(db, "FOLDERSTATE", true);
    if (SQLiteExecRetryBusy(db, kMakeTempTable) != SQLITE_OK) {
        DV_LOG(LogError, "%s ERROR: AssetStoreBase::UpdateFolderStates - %s\n", sqlite3_errmsg(db));
        SQLiteExecRetryBusy(db, kDropTempTable);
        return changes;
    }
    auto mark = Prepare(db, kMarkProcessed);
    auto select = Prepare(db, kSelectState);
    CompareFolderStateRecursive(rootFolder, rootFolder->GetFolderId(), mark, select, changes);
    std::vector<std::string> removed;
    sqlite3_exec(db, kSelectUnprocessed, SQLiteExecCollectText, &removed, nullptr);
    for (auto& id : removed)
        changes.push_back({std::move(id), FolderStateRemoved, std::string()});
    mark.reset();
    select.reset();
    SQLiteExecRetryBusy(db, kDropTempTable);
    return changes;
}

void AssetStoreBase::CompareFolderStateRecursive(const std::shared_ptr<IAssetFolder>& top, const std::string& rootId,
                                                 const SQLiteStatement& mark, const SQLiteStatement& select,
                                                 std::list<FolderStateChange>& changes)
{
    std::vector<std::shared_ptr<IAssetFolder>> pending {top};
    while (!pending.empty()) {
        auto folder = std::move(pending.back());
        pending.pop_back();
        if (IsUntrackedFolderType(folder->GetFolderType()))
            continue;
        const std::string id = folder->GetFolderId();
        if (mark) {
            sqlite3_reset(mark.get());
            if (SQLiteBindValues(mark, 1, id) == SQLITE_OK)
                sqlite3_step(mark.get());
        }
        if (id != rootId && select) {
            sqlite3_reset(select.get());
            if (SQLiteBindValues(select, 1, id) == SQLITE_OK) {
                if (sqlite3_step(select.get()) != SQLITE_ROW) {
                    changes.push_back({id, FolderStateAdded, id});
                } else {
                    std::string storedName;
                    std::string storedParent;
                    SQLiteColumnText(select, 0, storedName);
                    SQLiteColumnText(select, 1, storedParent);
                    const std::u16string name = folder->GetName();
                    if (name != DraveneStringUtilities::UTF8ToWide(storedName))
                        changes.push_back({id, FolderStateRenamed, DraveneStringUtilities::WideToUTF8(name)});
                    auto parent = folder->GetParentFolder();
                    const std::string parentId = parent ? parent->GetFolderId() : std::string();
                    if (parentId != storedParent)
                        changes.push_back({id, FolderStateMoved, parentId});
                }
            }
        }
        auto children = folder->GetSubFolders();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                pending.push_back(std::move(*it));
    }
}

bool AssetStoreBase::IsUpgradeRequired()
{
    return ReadDBSchemaVersion(database) < kDBSchemaVersion;
}

void AssetStoreBase::WriteSchemaVersion()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    WriteDBSchemaVersion(database);
}

bool AssetStoreBase::HasLegacyFolderStateTable()
{
    return database && ReadCount(database, kCountLegacy) == 1;
}

int AssetStoreBase::MigrateFolderStateTable(FolderIdMigrationMap map)
{
    sqlite3* db = database;
    if (!HasLegacyFolderStateTable())
        return OperationSuccess;
    SQLiteSavepoint savepoint(db, "FOLDERSTATEMIGRATION", false);
    bool failed = !savepoint.IsOpen();
    failed = failed || sqlite3_exec(db, kCreateFolderStateTableSQL, nullptr, nullptr, nullptr) != SQLITE_OK;
    failed = failed || sqlite3_exec(db, kCopyLegacy, nullptr, nullptr, nullptr) != SQLITE_OK;
    if (!failed) {
        auto renameIds = Prepare(db, kRenameIds);
        auto renameParents = Prepare(db, kRenameParentIds);
        failed = !renameIds || !renameParents;
        for (auto it = map.begin(); !failed && it != map.end(); ++it)
            failed = !RunRename(renameIds, it->second, it->first);
        for (auto it = map.begin(); !failed && it != map.end(); ++it)
            failed = !RunRename(renameParents, it->second, it->first);
    }
    failed = failed || SQLiteExecRetryBusy(db, kDropLegacy) != SQLITE_OK;
    if (!failed && savepoint.Release() == SQLITE_OK)
        return OperationSuccess;
    DV_LOG(LogError, "%s ERROR: AssetStoreBase::MigrateFolderStateTable - the older folder states were not moved: %s\n",
           sqlite3_errmsg(db));
    return OperationFailed;
}

FolderIdMigrationMap AssetStoreBase::BuildFolderUIDMigrationMap()
{
    FolderIdMigrationMap map;
    if (!GetOpenState())
        return map;
    for (const auto& folder : GetAllFolders()) {
        const std::string token = folder->GetSyncToken();
        if (!token.empty() && token != folder->GetFolderId())
            map[token] = folder->GetFolderId();
    }
    return map;
}

}  // namespace DraveneMIMEEngineCommon
