// Which stores a profile has: adding and removing stores, making their store objects, turning the
// profile into an archive of its backup, finishing the set-up and counting backed-up items.
#include "assets/AssetStoreBase.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/text/StringConversions.h"
#include "core/time/ZoneArithmetic.h"
#include "core/timer/TimerScheduler.h"
#include "core/types/OperationResultCode.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/VMRProfileBase.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr int32_t kArchiveSourceType = 21;

std::u16string FirstLocationText(const std::vector<VMRProfileBase::LocationPtr>& locations)
{
    if (locations.empty() || !locations.front())
        return {};
    std::u16string text = locations.front()->GetDisplayName();
    if (locations.size() > 1)
        text += u" + Others...";
    return text;
}

}  // namespace

int VMRProfileBase::CreateStore(const std::u16string& storeName, const std::string& storeUID,
                                const std::vector<LocationPtr>& locations, ServerConfigurationPtr configuration,
                                int storeType, int storeRole, int codePage,
                                std::shared_ptr<std::vector<uint8_t>> storeKey, DVRSAKey storePublicKey,
                                uint64_t storeFlags, AssetStorePtr& store)
{
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> release(operationMutex, std::adopt_lock);
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated || ((flags & ProfileSourceDetached) && storeRole == StoreRoleSource))
        return OperationFailed;
    auto row = std::make_shared<StoreInfo>();
    for (const auto& location : locations) {
        if (!location)
            continue;
        AddSpaceLocation(location);
        row->locations.push_back(location);
    }
    ListenToLocations(*row);
    if (stores.count(storeUID) != 0)
        return OperationFailed;
    row->storeName = storeName;
    row->storeType = storeType;
    row->storeRole = storeRole;
    row->storeUID = storeUID;
    row->codePage = codePage;
    row->storeKey = std::move(storeKey);
    row->storePublicKey = std::move(storePublicKey);
    row->flags = storeFlags;
    if (configuration)
        row->locations.push_back(configuration);
    if (AddStore(row) != OperationSuccess)
        return OperationFailed;
    WriteStoreKey(row);
    PrepareStoreInfo(row);
    store = row->store;
    stores[storeUID] = row;
    if (storeRole == StoreRoleShared) {
        SetFlags(ProfileSharedStoresSynced, false);
    } else if (profileType == ProfileKindArchive && storeRole == StoreRoleBackup && !locations.empty()) {
        sourceType = kArchiveSourceType;
        sourceInfo = FirstLocationText(locations);
        SetSourceInfo();
    } else if (storeRole == StoreRoleSource) {
        sourceType = storeType;
        if (configuration)
            sourceInfo = DraveneStringUtilities::UTF8ToWide(configuration->ServerHostName);
        else if (!locations.empty())
            sourceInfo = FirstLocationText(locations);
        else
            sourceInfo = storeName;
        SetSourceInfo();
    }
    return OperationSuccess;
}

int VMRProfileBase::PrepareStoreInfo(const std::shared_ptr<StoreInfo>& row)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    const std::u16string path = MakeStoreDataPath(dataDirectory, *row);
    if (path.empty())
        return OperationFailed;
    if (DraveneCommon::IsServerSourceType(row->storeType)) {
        ServerConfigurationPtr configuration;
        if (!row->locations.empty())
            configuration = std::dynamic_pointer_cast<ServerConfiguration>(row->locations.front());
        std::shared_ptr<ServerAssetStoreBase> server;
        const int made = CreateServerStore(row->storeType, row->storeName, configuration, path, server);
        row->store = server;
        return made;
    }
    LocationList storage;
    for (const auto& location : row->locations)
        if (std::dynamic_pointer_cast<StorageLocation>(location))
            storage.push_back(location);
    if (storage.empty()) {
        row->store.reset();
        return OperationFailed;
    }
    std::shared_ptr<AssetStoreBase> made;
    const int result = CreateSourceStore(row->storeType, row->storeName, row->storeUID, storage, path, made,
                                         profileType, row->codePage);
    row->store = made;
    return result;
}

int VMRProfileBase::DetachProfile()
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> release(operationMutex, std::adopt_lock);
    std::vector<std::string> sources;
    std::string taskId;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (flags & ProfileSourceDetached)
            return OperationSuccess;
        for (const auto& [uid, row] : stores)
            if (row->storeRole == StoreRoleSource)
                sources.push_back(uid);
        flags |= ProfileSourceDetached;
        SetFlags();
        if (preferences.IsBound())
            preferences.GetString(kSourceCleanupTaskPreference, taskId);
    }
    if (!taskId.empty())
        if (auto manager = GetAppTaskManager())
            manager->ClearTask(taskId);
    for (const auto& uid : sources)
        RemoveStore(uid);
    PostSenderStatusUpdate();
    return OperationSuccess;
}

int VMRProfileBase::AnnounceNewProfile()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    flags &= ~static_cast<uint64_t>(ProfileMarkedForDeletion);
    const int now = status.load();
    if (now == ProfileLoaded || now == ProfileReady)
        SetSenderStatus(ProfileReady);
    if ((flags & ProfilePlaceholder) == 0)
        PostNotification(std::make_shared<NewVMRProfileNotification>(shared_from_this()));
    return SetFlags();
}

void VMRProfileBase::AddAssetCountForToday(int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    const auto today = static_cast<uint64_t>(Utilities::StartOfDay(TimerNow(), nullptr));
    AssetCountDay record;
    record.day = today;
    record.count = static_cast<uint32_t>(count) + GetTodayAssetCount();
    if (!assetCountDays.empty() && assetCountDays.back().day == today)
        assetCountDays.pop_back();
    assetCountDays.push_back(record);
    PostNotification(std::make_shared<VMRProfileStatsUpdatedNotification>(shared_from_this()));
}

}  // namespace VMRAppCommon
