#include "sources/thunderbird/store/TBAssetStore.h"

#include <sqlite3.h>

#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "platform/HostPath.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/store/TBPathText.h"
#include "sources/thunderbird/store/TBStoreTables.h"

namespace DraveneMIMEEngineCommon {

namespace {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;

int64_t CountTables(sqlite3* db, const char* name)
{
    int64_t count = 0;
    auto statement = SQLitePrepare(db, "select count(*) from sqlite_master where type='table' and name=?1", -1,
                                   std::string(name));
    DraveneCommon::SQLiteStepInt64(statement, count);
    return count;
}

bool IsSummaryPath(const std::u16string& path)
{
    return TBPathText::ExtensionEqualsNoCase(path, u".msf");
}

}  // namespace

TBAssetStore::TBAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                           const std::u16string& databasePath, bool isPostbox, bool allowDirectoryScan)
    : AssetStoreBase(storePath, displayName.empty() ? std::u16string(u"Mozilla Email Database") : displayName,
                     isPostbox ? 4 : 3, databasePath),
      allowDirectoryScan(allowDirectoryScan)
{
    CreateTables();
}

TBAssetStore::~TBAssetStore()
{
    std::atomic_store(&changeInvoker, std::shared_ptr<DelayedCBInvoker>());
    changeWatcher.reset();
}

void TBAssetStore::CreateTables()
{
    if (!database)
        return;
    // A backup run commits once per folder sync and once per group of walked messages; with a
    // rollback journal and full synchronisation each commit waits for several flushes of the
    // disk. With a write-ahead log every commit stays atomic and survives a crash of the program.
    // A power loss can take back only the newest commits, whole and in order: a folder's sync
    // (its rows and its summary time together, so the summary is read again) or groups of
    // walked states (their messages stay pending and are offered again). No message is skipped
    // because a commit was lost.
    sqlite3_exec(database, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(database, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    for (const char* sql : {TBStoreTables::kCreateFolders, TBStoreTables::kCreateFoldersUIDUpdated,
                            TBStoreTables::kCreateFolderTimeStamps, TBStoreTables::kCreateAssets,
                            TBStoreTables::kCreatePendingIndex})
        sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
}

int TBAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                            std::shared_ptr<DraveneCommon::ICancelable> cancel,
                            std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                            std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    try {
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0)
            return opened;
        CreateTables();
        if (progress)
            progress->SetStatusText(storePath);
        const int result = PrepareFolders(folderIds, progress, cancel, logger);
        if (logger && result != 0 && result != 1)
            logger->Log(u"Error occurred while loading data from Thunderbird/Postbox database. Following folder path "
                        u"is not a valid Thunderbird/Postbox Profile folder: " +
                            DVPlatform::ToUserPath(storePath),
                        true, true);
        if (cancel && cancel->IsCancelled()) {
            SetRootFolder(nullptr);
            return 1;
        }
        isOpen = result == 0;
        if (result != 0) {
            SetRootFolder(nullptr);
            return result;
        }
        MigrateFolderTables();
        PostStoreOpenNotification();
        return 0;
    } catch (...) {
        return 2;
    }
}

void TBAssetStore::MigrateFolderTables()
{
    MigrateOneFolderTable("TBStore.MorkFolders", "TBStore.MorkFoldersV1",
                          "DELETE FROM `TBStore.MorkFoldersV1`; INSERT INTO `TBStore.MorkFoldersV1` SELECT `ROWID`, "
                          "`PATH` FROM `TBStore.MorkFolders`;",
                          "UPDATE `TBStore.MorkFoldersV1` SET FOLDERUID=?1 WHERE FOLDERUID=?2");
    MigrateOneFolderTable("TBStore.MorkFoldersTimeStamp", "TBStore.MorkFoldersTimeStampV1",
                          "DELETE FROM `TBStore.MorkFoldersTimeStampV1`; INSERT INTO `TBStore.MorkFoldersTimeStampV1` "
                          "SELECT `ROWID`, `PATH`, `LASTMODIFIEDTIME` FROM `TBStore.MorkFoldersTimeStamp`;",
                          "UPDATE `TBStore.MorkFoldersTimeStampV1` SET FOLDERUID=?1 WHERE FOLDERUID=?2");
}

// Copy, re-key and drop run in one savepoint: a copy that fails keeps the old table and its rows
// for a later open instead of dropping them uncopied.
bool TBAssetStore::MigrateOneFolderTable(const char* oldTable, const char* newTable, const char* copySQL,
                                         const char* updateSQL)
{
    (void)newTable;
    if (!database || CountTables(database, oldTable) == 0)
        return true;
    DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
    if (!savepoint.IsActive())
        return false;
    if (sqlite3_exec(database, copySQL, nullptr, nullptr, nullptr) != SQLITE_OK) {
        savepoint.End(false);
        return false;
    }
    SQLiteStatement update = DraveneCommon::SQLitePrepareStatement(database, updateSQL, -1);
    for (const auto& folder : GetAllFolders()) {
        auto tbFolder = std::dynamic_pointer_cast<TBMorkFolder>(folder);
        if (!tbFolder || !update)
            continue;
        DraveneCommon::SQLiteDetail::Reset(update);
        DraveneCommon::SQLiteBindValues(update, 1, tbFolder->GetFolderId(),
                                        TBPathText::Narrow(tbFolder->GetSummaryPath()));
        DraveneCommon::SQLiteStepToDone(update);
    }
    update.reset();
    DraveneCommon::SQLiteExecRetryBusy(database, std::string("DROP TABLE IF EXISTS `") + oldTable + "`;");
    return savepoint.End(true) == 0;
}

void TBAssetStore::WriteSchemaVersion()
{
    if (database && CountTables(database, "TBStore.MorkAssets") > 0) {
        DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
        const int copied = sqlite3_exec(
            database,
            "INSERT INTO `TBStore.MorkAssetsV1` SELECT NULL, `FOLDERID`, `MSGKEY`, `OFFSET`, `ACTUALSIZE`, "
            "`DISKSIZE`, `MSGID`,  `TIME`, `DISPLAYDETAIL`, `MORKASSETUID`, 0, NULL, `PROCESSED` FROM "
            "`TBStore.MorkAssets`",
            nullptr, nullptr, nullptr);
        if (copied == SQLITE_OK && savepoint.IsActive()) {
            DraveneCommon::SQLiteExecRetryBusy(database, "DROP TABLE IF EXISTS `TBStore.MorkAssets`");
            savepoint.End(true);
        } else {
            savepoint.End(false);
        }
    }
    AssetStoreBase::WriteSchemaVersion();
}

int TBAssetStore::ClearAssetQuery(const std::string& folderId)
{
    if (!database)
        return 0;
    const auto self = reinterpret_cast<intptr_t>(this);
    DraveneCommon::SQLiteSavepoint savepoint(database, std::to_string(self) + "-TBStore.ClearAssetQuery", true);
    if (!folderId.empty()) {
        int64_t rowId = -1;
        auto select = SQLitePrepare(database, "SELECT ROWID FROM `TBStore.MorkFoldersV1` WHERE FOLDERUID=?1;", -1,
                                    folderId);
        if (DraveneCommon::SQLiteStepInt64(select, rowId) != SQLITE_ROW)
            rowId = -1;
        select.reset();
        if (rowId >= 0) {
            const std::string row = std::to_string(rowId);
            sqlite3_exec(database, ("DELETE FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " + row).c_str(), nullptr,
                         nullptr, nullptr);
            sqlite3_exec(database, ("DELETE FROM `TBStore.MorkFoldersV1` WHERE ROWID = " + row).c_str(), nullptr,
                         nullptr, nullptr);
            DraveneCommon::SQLiteStepToDone(SQLitePrepare(
                database, "DELETE FROM `TBStore.MorkFoldersTimeStampV1` WHERE FOLDERUID=?1", -1, folderId));
        }
    } else {
        sqlite3_exec(database,
                     "DELETE FROM `TBStore.MorkAssetsV1`; DELETE FROM `TBStore.MorkFoldersV1`; DELETE FROM "
                     "`TBStore.MorkFoldersTimeStampV1`;",
                     nullptr, nullptr, nullptr);
    }
    savepoint.Release();
    return 0;
}

int TBAssetStore::MapSourceStoreStatus(std::shared_ptr<IAssetStore> other, const MetaInfoFilter& filter)
{
    auto otherBase = std::dynamic_pointer_cast<AssetStoreBase>(other);
    if (!otherBase)
        return 2;
    std::unique_lock<std::recursive_mutex> mine(storeLock, std::defer_lock);
    std::unique_lock<std::recursive_mutex> theirs(otherBase->GetStoreLock(), std::defer_lock);
    if (otherBase.get() == this)
        mine.lock();
    else
        std::lock(mine, theirs);
    if (!isOpen || !otherBase->GetOpenState() || !database)
        return 2;
    DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
    std::shared_ptr<IAssetIterator> iterator;
    try {
        iterator = otherBase->GetAllAssetIterator();
    } catch (const std::exception&) {
        return 2;
    }
    if (!iterator)
        return 2;
    const int initialized = iterator->Initialize();
    if (initialized != 0)
        return initialized;
    // A folder that never changed id has its row only in the first table.
    SQLiteStatement selectFolder = DraveneCommon::SQLitePrepareStatement(
        database, "SELECT ROWID FROM `TBStore.MorkFoldersV1` WHERE FOLDERUID=?1", -1);
    SQLiteStatement selectUpdated = DraveneCommon::SQLitePrepareStatement(
        database, "SELECT ROWID FROM `TBStore.MorkFoldersV1UIDUpdated` WHERE FOLDERUID=?1", -1);
    SQLiteStatement insert = DraveneCommon::SQLitePrepareStatement(
        database, "INSERT INTO `TBStore.MorkAssetsV1` VALUES(NULL, ?1, 0, 0, 1, 1, ?2, 0, NULL, ?3, 0, ?4, ?5);", -1);
    auto folderRow = [&](const std::string& folderId) {
        for (const auto& statement : {selectUpdated, selectFolder}) {
            DraveneCommon::SQLiteDetail::Reset(statement);
            DraveneCommon::SQLiteBindValues(statement, 1, folderId);
            int64_t row = 0;
            if (DraveneCommon::SQLiteStepInt64(statement, row) == SQLITE_ROW)
                return row;
        }
        return int64_t{0};
    };
    for (; iterator->IsValid(); iterator->Increment()) {
        const IAssetIterator::AssetMetaInfo meta = iterator->GetMetaInfo();
        if (filter && !filter(meta))
            continue;
        if (meta.assetType != AssetTypeEmail)
            continue;
        const std::string uid = Utilities::GetUUID();
        const int status = (meta.index > 0 && (meta.index & 4) != 0) ? int{TBStoreTables::StatusNoLocalContent}
                                                                      : int{TBStoreTables::StatusDelivered};
        DraveneCommon::SQLiteDetail::Reset(insert);
        DraveneCommon::SQLiteBindValues(insert, 1, folderRow(meta.folderId), uid, meta.secondaryId, uid, status);
        DraveneCommon::SQLiteStepToDone(insert);
    }
    selectFolder.reset();
    selectUpdated.reset();
    insert.reset();
    savepoint.End(true);
    return 0;
}

void TBAssetStore::EnableAutoupdateNotifications()
{
    if (std::atomic_load(&changeInvoker))
        return;
    std::weak_ptr<AssetStoreBase> weakSelf = shared_from_this();
    auto invoker = std::make_shared<DelayedCBInvoker>(
        [weakSelf] {
            if (auto store = weakSelf.lock())
                DVNotificationCenter::Instance()->PostNotification(
                    std::make_shared<AssetStoreUpdateContentNotification>(store));
        },
        30);
    std::atomic_store(&changeInvoker, invoker);
    invoker->Schedule();
    auto listener = std::dynamic_pointer_cast<DraveneCommon::NotificationListener>(shared_from_this());
    try {
        changeWatcher = std::make_shared<DraveneCommon::FSWatcher>(storePath, listener);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: TBAssetStore - the profile folder cannot be watched: %s\n",
               error.what());
    }
}

void TBAssetStore::DisableAutoupdateNotifications()
{
    changeWatcher.reset();
    std::atomic_store(&changeInvoker, std::shared_ptr<DelayedCBInvoker>());
}

void TBAssetStore::TriggerChange(const std::u16string& path)
{
    if (!IsSummaryPath(path))
        return;
    if (auto invoker = std::atomic_load(&changeInvoker))
        invoker->Trigger();
}

void TBAssetStore::OnFileAdded(std::u16string path)
{
    TriggerChange(path);
}

void TBAssetStore::OnFileModified(std::u16string path)
{
    TriggerChange(path);
}

void TBAssetStore::OnFileRemoved(std::u16string path)
{
    TriggerChange(path);
}

void TBAssetStore::OnFileRenamed(std::u16string oldPath, std::u16string newPath)
{
    if (IsSummaryPath(oldPath))
        TriggerChange(oldPath);
    else
        TriggerChange(newPath);
}

std::u16string TBAssetStore::RebaseProfilePath(const std::u16string& path) const
{
    return TBPathText::Rebase(path, recordedProfileDirectory, storePath);
}

}  // namespace DraveneMIMEEngineCommon
