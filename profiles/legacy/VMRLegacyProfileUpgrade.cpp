// The upgrade of a legacy profile written by an older version: its preview and backup stores
// brought up to date and opened, an interrupted re-index resumed, the source's old folder uids
// replaced, archives of older format rewritten, items of partial sources marked, the sync state and
// the view cache rebuilt where the old version needs it; the schema version is written last, so a
// step that fails is tried again at the next start.
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/SyncableProgressPresenter.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;
using DraveneStringUtilities::WideToUTF8;

namespace {

// Old versions whose data the upgrade has to touch.
constexpr int32_t kPartialItemsBefore = 170223;
constexpr int32_t kViewCacheRebuildBefore = 170615;
constexpr int kThunderbirdStoreType = 3;
constexpr int kPostboxStoreType = 4;
// Folder trees deeper than this are not walked for partial items.
constexpr int kMaxUpgradeFolderDepth = 64;

void CollectUpgradeFolders(const std::shared_ptr<IAssetFolderMutable>& folder,
                           std::vector<std::shared_ptr<IAssetFolderMutable>>& folders, int depth)
{
    if (!folder || depth > kMaxUpgradeFolderDepth)
        return;
    folders.push_back(folder);
    for (const auto& child : folder->GetSubFoldersMutable())
        CollectUpgradeFolders(child, folders, depth + 1);
}

}  // namespace

int VMRLegacyProfile::UpgradeProfile()
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (!IsUpgradeRequired())
        return OperationSuccess;
    cancelRequested.store(true);
    interruptRequested.store(true);
    std::scoped_lock locks(operationMutex, profileMutex, storeOpenMutex);
    cancelRequested.store(false);
    interruptRequested.store(false);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (!IsUpgradeRequired())
        return OperationSuccess;
    const int32_t oldVersion = DraveneCommon::ReadDBSchemaVersion(database);
    WriteLogLine(std::string(80, '='));
    WriteLogLine("Upgrading profile.");
    cancelRequested.store(false);

    int kept = OperationSuccess;
    const int result = RunUpgradeSteps(oldVersion, kept);
    if (result != OperationSuccess)
        return result;
    DraveneCommon::WriteDBSchemaVersion(database);
    WriteLogLine(std::string(80, '-'));
    WriteLogLine("Upgrade profile finished. Result: " + std::to_string(kept));
    WriteLogLine(std::string(80, '-') + "\n");
    return kept;
}

int VMRLegacyProfile::OpenStoreForUpgrade(const std::shared_ptr<StoreInfo>& row,
                                          std::shared_ptr<DraveneCommon::IProgressPresenter> progress)
{
    if (row->store->GetOpenState())
        return OperationSuccess;
    auto rsa = row->storePublicKey ? std::make_shared<RSAEncryption>(row->storePublicKey) : nullptr;
    return row->store->OpenStore({}, std::move(progress), syncCancel, logger, false, false, row->storeKey, rsa);
}

int VMRLegacyProfile::RunUpgradeSteps(int32_t oldVersion, int& kept)
{
    std::map<std::string, std::shared_ptr<StoreInfo>> rows;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        rows = stores;
    }
    std::shared_ptr<StoreInfo> preview;
    std::shared_ptr<StoreInfo> source;
    for (const auto& [uid, row] : rows) {
        if (!row || !row->store)
            continue;
        if (!preview && row->storeRole == StoreRoleViewCache)
            preview = row;
        if (!source && row->storeRole == StoreRoleSource)
            source = row;
    }
    // The upgrade needs a view cache as its preview store; without one it stops, to run again.
    if (!preview || !std::dynamic_pointer_cast<DVViewCacheAssetStore>(preview->store)) {
        ReportError("com.orvane.errors.storeopen.previewstore", u"Failed to open PreviewStore");
        return OperationFailed;
    }
    preview->store->WriteSchemaVersion();
    if (const int opened = OpenStoreForUpgrade(preview, nullptr); opened != OperationSuccess) {
        ReportError("com.orvane.errors.storeopen.previewstore", u"Failed to open PreviewStore");
        return opened;
    }

    bool collectionsToMigrate = false;
    for (const auto& [uid, row] : rows) {
        if (!row || !row->store || row->storeRole != StoreRoleBackup)
            continue;
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store);
        if (!collection) {
            WriteLogLine("Upgrading Archive Store:" + WideToUTF8(row->storeName) + " is not an archive collection.");
            return OperationFailed;
        }
        WriteLogLine("Upgrading Archive Store:" + WideToUTF8(row->storeName));
        collection->WriteSchemaVersion();
        if (const int opened = OpenStoreForUpgrade(row, nullptr); opened != OperationSuccess)
            return opened;
        WriteLogLine("Archive store updated successfully.");
        collectionsToMigrate = collectionsToMigrate || collection->NeedsReindex();
    }

    if (GetLastStatus() == ProfileReindexing)
        if (const int reindexed = ReIndex(false); reindexed != OperationSuccess)
            return reindexed;

    if (source) {
        source->store->WriteSchemaVersion();
        if (source->store->HasLegacyFolderStateTable())
            if (const int migrated = MigrateSourceFolderUIDs(source); migrated != OperationSuccess)
                return migrated;
    }

    if (collectionsToMigrate)
        if (const int migrated = MigrateToArchiveCollection(); migrated != OperationSuccess)
            return migrated;

    if (oldVersion < kPartialItemsBefore && source && source->store->NeedsFolderRemapOnUpgrade())
        if (const int marked = MarkPartialItems(source); marked != OperationSuccess)
            return marked;

    SetSenderStatus(ProfileReady);
    // The sync state is the backed-up source's: a profile that no longer follows its source, or
    // does not back one up, has none to rebuild. The rebuild refuses such a profile, which would
    // fail this upgrade at every start and keep the profile from ever being migrated.
    const bool followsSource = profileType == ProfileKindBackup && (GetFlags() & ProfileSourceDetached) == 0;
    if (oldVersion < kPartialItemsBefore && source && followsSource &&
        (source->storeType == kThunderbirdStoreType || source->storeType == kPostboxStoreType))
        if (const int rebuilt = RebuildSyncState(nullptr, syncCancel, true); rebuilt != OperationSuccess)
            return rebuilt;

    if (oldVersion < kViewCacheRebuildBefore) {
        WriteLogLine("Rebuilding view cache as a part of upgrade.");
        kept = ReIndex(true);
    }
    return OperationSuccess;
}

int VMRLegacyProfile::MigrateSourceFolderUIDs(const std::shared_ptr<StoreInfo>& source)
{
    const std::string name = WideToUTF8(source->storeName);
    WriteLogLine("Source Store needs UID migration:" + name);
    if (const int opened = OpenStoreForUpgrade(source, nullptr); opened != OperationSuccess) {
        WriteLogLine("Failed." + name);
        SetSenderStatus(ProfileReady);
        return opened;
    }
    const FolderIdMigrationMap map = source->store->BuildFolderUIDMigrationMap();
    auto update = DraveneCommon::SQLitePrepare(
        database, "UPDATE 'VMRProfile.FolderQueryStatusV1' SET FOLDERUID = ?1 where FOLDERUID= ?2;", -1);
    for (const auto& [oldUID, newUID] : map) {
        if (!update)
            break;
        DraveneCommon::SQLiteBindValues(update, 1, newUID, oldUID);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to migrate the folder status of [%s]\n", oldUID.c_str());
        sqlite3_reset(update.get());
    }
    update.reset();
    std::map<std::string, std::shared_ptr<StoreInfo>> rows;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        rows = stores;
    }
    for (const auto& [uid, row] : rows)
        if (row && row->store && row->storeRole != StoreRoleSource)
            row->store->MigrateFolderStateTable(map);
    source->store->MigrateFolderStateTable(map);
    WriteLogLine("UID migration successfully completed." + name);
    return OperationSuccess;
}

int VMRLegacyProfile::MarkPartialItems(const std::shared_ptr<StoreInfo>& source)
{
    SetSenderStatus(ProfileUpgradeRequired);
    cancelRequested.store(false);
    auto progress = std::make_shared<ISyncableProgressPresenter>(shared_from_this(), true);
    if (const int opened = OpenStoreForUpgrade(source, progress); opened != OperationSuccess) {
        SetSenderStatus(ProfileReady);
        return opened;
    }
    auto viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(FirstStoreOfRole(StoreRoleViewCache));
    std::vector<std::shared_ptr<IAssetFolderMutable>> folders;
    if (viewCache)
        CollectUpgradeFolders(viewCache->GetRootFolderMutable(), folders, 0);
    for (const auto& folder : folders) {
        if (IsRunCancelled())
            return DraveneCommon::OperationCancelled;
        auto preview = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(folder);
        auto sourceFolder = source->store->GetFolderMutableById(folder->GetFolderId());
        if (!preview || !sourceFolder)
            continue;
        const auto ids = sourceFolder->GetAssetIdList(syncCancel, logger);
        if (IsRunCancelled()) {
            SetSenderStatus(ProfileReady);
            return DraveneCommon::OperationCancelled;
        }
        for (const auto& id : ids)
            preview->SetItemsPartialFlag(id, true);
    }
    return OperationSuccess;
}

}  // namespace VMRAppCommon
