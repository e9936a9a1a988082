// The profile's step that brings archives of older format up to the collection layout: the view
// cache answers for folder ids and source track ids, the collection stores are rewritten one by
// one and stamped only when nothing of theirs was missing, unreadable or cut short.
#include <sqlite3.h>

#include <map>
#include <mutex>

#include "assets/AssetFolder.h"
#include "assets/SyncableProgressPresenter.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "profiles/engine/ArchiveCollectionMigration.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

void RunMigrationIndexSQL(sqlite3* database, const char* sql)
{
    if (!database)
        return;
    auto statement = DraveneCommon::SQLitePrepare(database, sql, -1);
    if (!statement || DraveneCommon::SQLiteStepToDone(statement) != 0)
        DV_LOG(DraveneCommon::LogDiagnostic, "%s MigrateToArchiveCollection - [%s] failed\n", sql);
}

}  // namespace

int VMRProfileBase::MigrateToArchiveCollection()
{
    const int current = status.load();
    if (current == ProfileUpgradeRequired || current == ProfileTerminated)
        return 2;
    SetSenderStatus(ProfileUpgradeRequired);

    auto viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(FirstStoreOfRole(StoreRoleViewCache));
    sqlite3* cacheDatabase = viewCache ? viewCache->GetCacheDatabase() : nullptr;
    RunMigrationIndexSQL(cacheDatabase, "CREATE INDEX IF NOT EXISTS ContactBackupAssetTrackId_INDEX ON "
                                        "ContactDetailsV1(BACKUPASSETTRACKID);");
    RunMigrationIndexSQL(cacheDatabase, "CREATE INDEX IF NOT EXISTS CalendarBackupAssetTrackId_INDEX ON "
                                        "CalendarDetailsV1(BACKUPASSETTRACKID);");

    cancelRequested.store(false);
    auto progress = std::make_shared<ISyncableProgressPresenter>(shared_from_this(), true);
    progress->BeginProgress();
    const std::u16string banner(80, u'=');
    LogLine(banner);
    LogLine(u"Upgrading Backup Database.");
    LogLine(banner);

    std::map<std::string, std::shared_ptr<StoreInfo>> storeMap;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        storeMap = stores;
    }
    std::vector<std::shared_ptr<ArchiveCollectionStore>> collections;
    uint64_t total = 0;
    for (const auto& [uid, row] : storeMap) {
        if (!row || row->storeRole != StoreRoleBackup || !row->store || !row->store->GetOpenState())
            continue;
        if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store)) {
            collections.push_back(collection);
            total += collection->GetMaxItemID(0);
        }
    }
    progress->SetTotal(static_cast<int64_t>(total));

    CollectionMigrationHooks hooks;
    hooks.findFolder = [&viewCache](const std::list<std::u16string>& path, int& folderType, std::string& folderId) {
        auto folder = viewCache ? viewCache->GetFolderByPath(path) : nullptr;
        if (!folder)
            return false;
        folderType = folder->GetFolderType();
        folderId = folder->GetFolderId();
        return true;
    };
    hooks.sourceTrackId = [&viewCache](const std::string& backupTrackId, int kind) {
        return viewCache ? viewCache->GetSourceTrackIdByBackupTrackId(kind, backupTrackId) : std::string();
    };
    hooks.cancelled = [this] { return cancelRequested.load() || IsStopRequested(); };
    hooks.addProgress = [&progress](uint64_t items) { progress->AddProgress(static_cast<int64_t>(items)); };

    for (const auto& collection : collections) {
        if (hooks.cancelled())
            break;
        collection->ClearArchiveCache();
        const CollectionMigrationOutcome outcome = MigrateCollectionArchives(*collection, hooks);
        collection->ClearArchiveCache();
        if (outcome.complete && !outcome.cancelled && !hooks.cancelled()) {
            if (!collection->MarkMigrated())
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: MigrateToArchiveCollection - Unable to mark the collection as migrated\n");
        } else if (!outcome.cancelled) {
            // Missing, unreadable or unreplaceable archives: the next upgrade tries again.
            LogLine(u"Some archives could not be upgraded; the upgrade will be tried again.");
        }
    }

    const int result = hooks.cancelled() ? 1 : 0;
    LogLine(result == 1 ? u"Operation Canceled." : u"Operation completed successfully.");
    LogLine(std::u16string(80, u'-') + u"\n");
    progress->EndProgress();
    RunMigrationIndexSQL(cacheDatabase, "DROP INDEX ContactBackupAssetTrackId_INDEX;");
    RunMigrationIndexSQL(cacheDatabase, "DROP INDEX CalendarBackupAssetTrackId_INDEX;");
    return result;
}

}  // namespace VMRAppCommon
