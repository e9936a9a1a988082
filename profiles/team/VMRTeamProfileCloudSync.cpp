// Cloud synchronisation of a team profile: the archives of each location kept in step between the
// space's cloud folder and its local folder in the directions the replication mode asks for,
// requested mode changes carried out, and the items list exchanged.
#include <utility>
#include <vector>

#include "profiles/team/ProfileSpaces.h"
#include "core/threads/CancelableFunc.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "core/timer/PeriodicInvoker.h"
#include "core/types/OperationResultCode.h"
#include "core/watch/PreventSleep.h"
#include "platform/HostPath.h"
#include "profiles/engine/HeadlessProgressPresenter.h"
#include "profiles/team/VMRTeamProfile.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "streams/AESKeys.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::ArchiveCollectionStore;
using DraveneMIMEEngineCommon::DVViewCacheAssetStore;
using DraveneMIMEEngineCommon::StorageLocation;
using DVFileSystem::DVPath;
using namespace DraveneCommon;

namespace {

constexpr uint64_t kReceivingSide = 0x1;
constexpr uint64_t kViewDatabaseFilled = 0x8;
constexpr int kRequestedModeShift = 32;

bool IsUnsetCloudSyncPath(const DVPath& path)
{
    return !path.traits && path.path.empty();
}

int EffectiveMode(int override, int spaceMode)
{
    return override != 0 ? override : spaceMode;
}

}  // namespace

int VMRTeamProfile::SyncWithCloud()
{
    bool sending = true;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (!cloudSyncEnabled)
            return OperationSuccess;
        if (status.load() != ProfileTerminated) {
            flags |= kProfileCloudSyncPending;
            SetFlags();
            cloudSyncPending.store(true);
        }
        sending = (flags & kReceivingSide) == 0;
    }
    std::unique_lock<std::recursive_mutex> cloudLock(cloudSyncMutex, std::try_to_lock);
    if (!cloudLock.owns_lock() || status.load() == ProfileTerminated)
        return OperationInterrupted;

    LogLine(u"Begin cloud Sync.");
    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter;
    CreateProgressPresenter(presenter, 0, u"replica_mode_64.png", 70, [this] { return cloudSyncStop.load(); });
    if (presenter) {
        presenter->SetStatusText(profileName + u": Syncing profile data with cloud.");
        presenter->BeginProgress();
    }
    auto cancel = std::make_shared<DraveneCommon::CancelableFunc>([this] { return cloudSyncStop.load(); });
    int result = OpenStores(nullptr, cancel, 2, false);
    if (result == OperationCancelled) {
        // Nothing to say: whoever stopped the run knows.
    } else if (result == OperationFailed) {
        LogLine(u"End cloud Sync: Failed to open stores.");
    } else {
        DraveneCommon::BeginPreventSleep("com.orvane.preventsleep");
        result = RunCloudSyncPasses(sending, cloudLock);
        DraveneCommon::EndPreventSleep();
    }
    CloseStores();
    presenter.reset();
    if (cloudLock.owns_lock())
        cloudLock.unlock();
    return result;
}

int VMRTeamProfile::RunCloudSyncPasses(bool sending, std::unique_lock<std::recursive_mutex>& cloudLock)
{
    std::shared_ptr<DVViewCacheAssetStore> viewCache;
    {
        auto caches = GetStores(StoreRoleViewCache);
        if (!caches.empty())
            viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(caches.front());
    }
    const std::string errorId = "com.orvane.profile.syncwithcloud.error." + profileUID;
    ClearError(errorId);

    bool succeeded = true;
    for (;;) {
        succeeded = true;
        cloudSyncPending.store(false);
        auto list = GetStores(StoreRoleBackup);
        if (sharedStoresSyncEnabled.load()) {
            auto shared = GetStores(StoreRoleShared);
            list.insert(list.end(), shared.begin(), shared.end());
        }
        for (const auto& store : list) {
            if (cloudSyncStop.load())
                break;
            auto row = FindOpenStore(store.get());
            if (!row)
                continue;
            {
                std::lock_guard<std::recursive_mutex> data(dataMutex);
                if ((row->flags & kStoreTransientBit48) != 0)
                    continue;
            }
            if (!SyncStoreLocationsWithCloud(row, viewCache, sending))
                succeeded = false;
        }
        bool again = false;
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            if (succeeded) {
                if (!cloudSyncStop.load() && !cloudSyncPending.load()) {
                    flags &= ~kProfileCloudSyncPending;
                    SetFlags();
                }
                again = !cloudSyncStop.load() && cloudSyncPending.load();
            }
            // A request after this point finds the lock free and runs itself.
            if (!again)
                cloudLock.unlock();
        }
        if (!again)
            break;
    }

    const std::u16string prefix = u"End cloud Sync: ";
    if (cloudSyncStop.load()) {
        LogLine(prefix + u"Operation Canceled.");
        return OperationCancelled;
    }
    if (succeeded) {
        LogLine(prefix + u"Operation succeeded.");
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        cloudSyncRetryInvoker.reset();
        return OperationSuccess;
    }
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (!cloudSyncRetryInvoker) {
            // Weakly: the profile owns the invoker, and an invoker owning the profile would keep
            // both alive for ever.
            std::weak_ptr<VMRTeamProfile> weak = std::static_pointer_cast<VMRTeamProfile>(shared_from_this());
            auto invoker = std::make_shared<DraveneMIMEEngineCommon::PeriodicInvoker>(
                [weak] {
                    if (auto profile = weak.lock())
                        profile->ScheduleSyncWithCloud();
                },
                60);
            cloudSyncRetryInvoker = invoker;
            invoker->Start();
        }
    }
    ReportError(errorId, prefix + u"Operation failed. Retrying in 1 minute. This may happen due to unexpected network "
                                  u"issues, drive full or permission issues.");
    return OperationFailed;
}

bool VMRTeamProfile::SyncStoreLocationsWithCloud(const std::shared_ptr<StoreInfo>& row,
                                                 const std::shared_ptr<DVViewCacheAssetStore>& viewCache, bool sending)
{
    auto spaces = GetProfileSpaces();
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>> locations;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        locations = row->locations;
    }
    using Replacement = std::pair<std::shared_ptr<StorageLocation>, std::shared_ptr<StorageLocation>>;
    std::vector<Replacement> replacements;
    bool failed = false;

    for (const auto& entry : locations) {
        if (failed || cloudSyncStop.load() || !spaces)
            break;
        auto location = std::dynamic_pointer_cast<StorageLocation>(entry);
        SpaceLocationFields fields;
        if (!location || !spaces->ReadSpaceLocation(*location, fields))
            continue;
        const int requested = static_cast<int>((fields.flags & kLocationRequestedModeMask) >> kRequestedModeShift);
        SpaceLocationSides sides;
        if (!spaces->GetLocationSides(fields, sides))
            continue;
        int mode = fields.replicationModeOverride;
        const bool hasCloud = !IsUnsetCloudSyncPath(sides.cloudRoot);
        const bool hasLocal = !IsUnsetCloudSyncPath(sides.localRoot);
        const DVPath cloudDataPath = hasCloud ? sides.cloudRoot.Combine(fields.locationUID) : DVPath();

        if (hasCloud && hasLocal) {
            if (mode == 0)
                mode = sides.replicationMode;
            if (requested != 0) {
                LockProfile(true);
                interruptRequested.store(false);
                SetStoreFlag(row->storeUID, kStoreTransientBit48, true);
                const int newMode = requested - 1 != 0 ? requested - 1 : sides.replicationMode;
                if (mode != newMode)
                    mode = 3;
                UnlockProfile();
            }
            const DVPath localDataPath = sides.localRoot.Combine(fields.locationUID);
            if (!cloudDataPath.path.empty() && !localDataPath.path.empty()) {
                std::shared_ptr<ArchiveCollectionStore> localCollection;
                std::shared_ptr<ArchiveCollectionStore> cloudCollection;
                for (const auto& store : GetStores(StoreRoleBackup)) {
                    auto storeRow = FindOpenStore(store.get());
                    if (!storeRow)
                        continue;
                    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>> storeLocations;
                    {
                        std::lock_guard<std::recursive_mutex> data(dataMutex);
                        storeLocations = storeRow->locations;
                    }
                    for (const auto& candidate : storeLocations) {
                        auto storage = std::dynamic_pointer_cast<StorageLocation>(candidate);
                        if (!storage)
                            continue;
                        const DVPath dataPath = storage->GetDataPath();
                        if (dataPath == localDataPath)
                            localCollection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store);
                        if (dataPath == cloudDataPath)
                            cloudCollection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store);
                    }
                }
                auto stopped = [this] { return cloudSyncStop.load(); };
                if (!sending && cloudCollection) {
                    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> scan;
                    CreateProgressPresenter(scan, 0, u"view_data_64.png", 80, stopped);
                    if (scan) {
                        scan->SetStatusText(profileName + u": Scanning for new items in archive.");
                        scan->BeginProgress();
                    }
                    cloudCollection->ScanNewItems(scan, true);
                }
                if (!cloudCollection && cloudDataPath.traits && cloudDataPath.traits->scheme == DVFileSystem::Cloud)
                    if (auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(cloudDataPath.traits))
                        if (traits->drive)
                            traits->drive->ClearPathCache();
                auto copyOneWay = [&](const char16_t* text, const DVPath& fromPath,
                                      const std::shared_ptr<ArchiveCollectionStore>& fromCollection,
                                      const DVPath& toPath, const std::shared_ptr<ArchiveCollectionStore>& toCollection,
                                      bool removeFromSource) {
                    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> copy;
                    CreateProgressPresenter(copy, 0, u"vlm_file_64.png", 80, stopped);
                    if (copy) {
                        copy->SetStatusText(profileName + text);
                        copy->BeginProgress();
                    }
                    return SyncSourceArchiveToTarget(agentUID, fromPath, fromCollection, toPath, toCollection,
                                                     removeFromSource, copy);
                };
                if (mode != 2 && !copyOneWay(u": Synchronizing local archive with cloud archive.", localDataPath,
                                             localCollection, cloudDataPath, cloudCollection, mode == 1)) {
                    failed = true;
                    break;
                }
                if (mode != 1 && !copyOneWay(u": Synchronizing cloud archive with local archives.", cloudDataPath,
                                             cloudCollection, localDataPath, localCollection, mode == 2)) {
                    failed = true;
                    break;
                }
                if (requested != 0 && requested - 1 != fields.replicationModeOverride) {
                    SpaceLocationFields replaced = fields;
                    replaced.status = 2;
                    replaced.replicationModeOverride = requested - 1;
                    replaced.flags = fields.flags & ~kLocationRequestedModeMask;
                    if (auto replacement = spaces->MakeSpaceLocation(replaced))
                        replacements.emplace_back(location, replacement);
                }
            }
        }

        if (!failed && !cloudSyncStop.load() && viewCache && hasCloud &&
            !SyncItemsListWithCloud(row, cloudDataPath, viewCache, sending))
            failed = true;
    }

    for (const auto& [current, replacement] : replacements) {
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            for (auto& entry : row->locations)
                if (entry == current)
                    entry = replacement;
        }
        UpdateSpaceLocation(replacement);
        SpaceLocationFields before;
        SpaceLocationFields after;
        SpaceLocationSides beforeSides;
        SpaceLocationSides afterSides;
        if (!spaces->ReadSpaceLocation(*current, before) || !spaces->ReadSpaceLocation(*replacement, after))
            continue;
        spaces->GetLocationSides(before, beforeSides);
        spaces->GetLocationSides(after, afterSides);
        const int oldMode = EffectiveMode(before.replicationModeOverride, beforeSides.replicationMode);
        const int newMode = EffectiveMode(after.replicationModeOverride, afterSides.replicationMode);
        if (newMode != 3 && newMode != oldMode) {
            std::lock_guard<std::recursive_mutex> storeLock(storeOpenMutex);
            deferredCloudSync = true;
        }
    }
    if (replacements.empty())
        SetStoreFlag(row->storeUID, kStoreTransientBit48, false);
    else
        SetStoreFlag(row->storeUID, kStoreTransientBit49, true);
    return !failed;
}

bool VMRTeamProfile::SyncItemsListWithCloud(const std::shared_ptr<StoreInfo>& row, const DVPath& cloudDataPath,
                                            const std::shared_ptr<DVViewCacheAssetStore>& viewCache, bool sending)
{
    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter;
    CreateProgressPresenter(presenter, 0, u"replica_mode_64.png", 80, [this] { return cloudSyncStop.load(); });
    const DVPath cloudFolder = cloudDataPath.Combine(".meta");
    const DVPath localFolder(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                             DVPlatform::FromHostPath(viewCache->GetMetaFolderPath()));
    int64_t cloudVersion = -1;
    int64_t localVersion = -1;
    const bool recording = viewCache->IsMetaZipRecording();
    if (recording && DVFileSystem::CreateFolderTree(cloudFolder) != 1)
        return false;
    if (!sending && !FindLatestMetaZipNumber(cloudFolder, cloudVersion))
        return false;
    if (DVFileSystem::CreateFolderTree(localFolder) != 1 || !FindLatestMetaZipNumber(localFolder, localVersion))
        return false;
    if (presenter)
        presenter->BeginProgress();
    auto status = [&presenter, this](const char16_t* text) {
        if (presenter)
            presenter->SetStatusText(profileName + text);
    };
    DraveneMIMEEngineCommon::DVAESKey key;
    uint64_t storeFlags = 0;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        key = row->storeKey;
        storeFlags = row->flags;
    }
    if (!sending) {
        // A protected store whose key this computer lacks: the list could not be read.
        if ((storeFlags & 0x1) != 0 && !DraveneMIMEEngineCommon::IsUsableAESKey(key))
            return true;
        if (localVersion < cloudVersion) {
            status(u": Downloading items list.");
            if (!SyncSourceMetaInfoToTarget(cloudFolder, localFolder, cloudVersion, presenter, false, key))
                return false;
        }
        status(u": Updating view database.");
        viewCache->ImportMetaZipsInDatabase(presenter);
        if (!cloudSyncStop.load()) {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            if ((flags & kViewDatabaseFilled) == 0) {
                flags |= kViewDatabaseFilled;
                SetFlags();
            }
        }
        RebuildAssetCountDays();
        return true;
    }
    if (recording && localVersion >= 0) {
        status(u": Uploading items list.");
        viewCache->RollMetaZip();
        if (!SyncSourceMetaInfoToTarget(localFolder, cloudFolder, localVersion, presenter, true, key))
            return false;
    }
    return true;
}

bool VMRTeamProfile::SyncSourceArchiveToTarget(const std::string& agent, const DVPath& sourcePath,
                                               const std::shared_ptr<ArchiveCollectionStore>& sourceCollection,
                                               const DVPath& targetPath,
                                               const std::shared_ptr<ArchiveCollectionStore>& targetCollection,
                                               bool removeFromSource,
                                               std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter)
{
    auto upload = MakeDashboardProgressPresenter(agent, false, u"upload_64.png", 80, {});
    auto download = MakeDashboardProgressPresenter(agent, false, u"download_64.png", 90, {});
    return ArchiveCollectionStore::SyncSourceVLMToTarget(sourcePath, sourceCollection, targetPath, targetCollection,
                                                         true, removeFromSource, false, std::move(presenter),
                                                         download, upload, {});
}

}  // namespace VMRAppCommon
