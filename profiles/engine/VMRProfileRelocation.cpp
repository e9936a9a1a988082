// Maintenance of a profile's stores: pointing a store at the locations its files were moved to,
// removing a store row, and resetting what the source remembers of the backup.
#include <memory>
#include <mutex>
#include <string>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "core/log/Logger.h"
#include "core/types/OperationResultCode.h"
#include "platform/HostPath.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

void LogKept(const std::shared_ptr<DraveneCommon::ILogger>& log, const std::u16string& text)
{
    if (log)
        log->Log(text, true, true);
}

// Moves the store to the new locations and reopens and checks it there; it is closed afterwards.
// A collection whose check fails gets its index rebuilt and answers 3.
int RelocateAndReopen(const std::shared_ptr<AssetStoreBase>& store, const std::vector<VMRProfileBase::LocationPtr>& locations,
                      const StoreKey& key, const DVRSAKey& publicKey,
                      const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                      const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                      const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    if (!store)
        return OperationFailed;
    std::shared_ptr<RSAEncryption> rsa = publicKey ? std::make_shared<RSAEncryption>(publicKey) : nullptr;
    store->CloseStore(nullptr, nullptr);
    if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store)) {
        int result = collection->VerifyDatabase(locations, key, rsa, progress, cancel, log);
        if (result != 3)
            return result;
        // The check failed and the databases were set aside: the index is rebuilt from the
        // archives now, so that the repair and later openings find the store.
        // Members made anew open their new databases; the set-aside ones are closed for good.
        collection->SetStorageLocations(locations);
        result = collection->OpenStore({}, progress, cancel, log, true, true, key, rsa);
        collection->CloseStore(nullptr, nullptr);
        if (result == OperationSuccess)
            return 3;
        if (result != DraveneCommon::OperationCancelled && log)
            log->Log(u"[Error] Failed to reset database for store: " +
                         DVPlatform::ToUserPath(collection->GetStorePath()),
                     true, true);
        return result;
    }
    int result = store->RelocateStore(LocationList(locations.begin(), locations.end()));
    if (result == OperationSuccess)
        result = store->OpenStore({}, progress, cancel, log, false, true, key, rsa);
    store->CloseStore(nullptr, nullptr);
    return result;
}

}  // namespace

int VMRProfileBase::RelocateStore(const std::string& storeUID, const std::vector<LocationPtr>& newLocations,
                                  std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (status.load() == ProfileTerminated || (flags & ProfileSourceDetached) != 0)
            return OperationFailed;
    }
    interruptRequested.store(true);
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> holdOperation(operationMutex, std::adopt_lock);
    std::lock_guard<std::recursive_mutex> holdProfile(profileMutex);
    std::lock_guard<std::recursive_mutex> holdOpen(storeOpenMutex);
    interruptRequested.store(false);
    if (openCount > 0 || status.load() == ProfileTerminated)
        return OperationFailed;

    const int statusBefore = status.load();
    std::shared_ptr<StoreInfo> row;
    std::vector<LocationPtr> oldLocations;
    std::shared_ptr<DraveneCommon::ILogger> log;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        auto found = stores.find(storeUID);
        if (found == stores.end())
            return OperationFailed;
        row = found->second;
        oldLocations = row->locations;
        log = GetLogger();
    }
    std::u16string display;
    if (!newLocations.empty() && newLocations.front()) {
        display = newLocations.front()->GetDisplayName();
        if (newLocations.size() > 1)
            display += u" + Others...";
    }
    const std::u16string frame(80, u'/');
    LogKept(log, frame);
    LogKept(log, u"Relocating store " + row->storeName + u" from following paths: " + display);
    if (newLocations.size() != oldLocations.size()) {
        LogKept(log, u"[Error] Failed to relocate because new storage locations do not match with old locations.");
        LogKept(log, frame);
        return OperationFailed;
    }
    for (size_t i = 0; i < newLocations.size(); ++i) {
        const std::string oldUID = oldLocations[i] ? oldLocations[i]->GetLocationId() : std::string();
        const std::string newUID = newLocations[i] ? newLocations[i]->GetLocationId() : std::string();
        if (oldUID != newUID) {
            LogKept(log, u"[Error] Failed to relocate because new storage locations are not associated with this backup.");
            LogKept(log, frame);
            return OperationFailed;
        }
    }

    int result = RelocateAndReopen(row->store, newLocations, row->storeKey, row->storePublicKey, progress, cancel, log);
    if (result == OperationSuccess || result == 3) {
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            row->locations = newLocations;
        }
        if (row->storeRole == StoreRoleBackup && result == 3) {
            result = RepairStore(std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store), true, progress, cancel);
            if (result == 3)
                LogKept(log, u"[Warning] Some items are missing in backup archive.");
            else if (result == OperationFailed)
                LogKept(log, u"[Error] Failed to complete backup archive.");
            if (result != OperationSuccess && result != 3) {
                std::lock_guard<std::recursive_mutex> data(dataMutex);
                row->locations = oldLocations;
            }
        } else if (row->storeRole == StoreRoleSource) {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            sourceInfo = !row->locations.empty() && row->locations.front() ? row->locations.front()->GetDisplayName()
                                                                           : std::u16string();
            SetSourceInfo();
        }
        if (result == OperationSuccess || result == 3) {
            SetStoreLocations(storeUID);
            for (const auto& location : newLocations)
                UpdateSpaceLocation(location);
        }
    } else if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store)) {
        // A failed move leaves the store on its old locations.
        collection->SetStorageLocations(oldLocations);
    }
    switch (result) {
    case OperationSuccess: LogKept(log, u"[Success] Successfully relocated the store."); break;
    case 3: LogKept(log, u"[Warning] Successfully relocated the store but few items are missing."); break;
    case OperationFailed: LogKept(log, u"[Error] Failed to relocate the store."); break;
    case DraveneCommon::OperationCancelled: LogKept(log, u"[Cancel] Operation canceled."); break;
    default: break;
    }
    LogKept(log, frame);
    SetSenderStatus(statusBefore);
    return result;
}

int VMRProfileBase::RemoveStore(const std::string& storeUID)
{
    if (IsRefusingStoreChanges(status.load()))
        return OperationFailed;
    interruptRequested.store(true);
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> holdOperation(operationMutex, std::adopt_lock);
    std::lock_guard<std::recursive_mutex> holdProfile(profileMutex);
    interruptRequested.store(false);
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (IsRefusingStoreChanges(status.load()))
        return OperationFailed;
    DetachBackingStores();
    bool removed = false;
    auto found = stores.find(storeUID);
    if (found != stores.end()) {
        const std::shared_ptr<StoreInfo> row = found->second;
        DeleteStore(storeUID);
        if (row->store)
            row->store->CloseStore(nullptr, nullptr);
        if (row->storeRole == StoreRoleSource)
            StopSchedule();
        stores.erase(found);
        for (const auto& location : row->locations)
            if (location)
                RemoveSpaceLocation(location->GetLocationId());
        removed = true;
    }
    ResetStores();
    SchedulePurge(true);
    return removed ? OperationSuccess : OperationFailed;
}

int VMRProfileBase::ResetBackup(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> holdOperation(operationMutex, std::adopt_lock);
    if (status.load() == ProfileReindexing || status.load() == ProfileTerminated)
        return OperationFailed;
    auto source = FirstStoreOfRole(StoreRoleSource);
    if (!source)
        return OperationSuccess;
    const int opened = OpenStores(progress, cancel, ProfileOpenForBackup, false);
    if (opened != OperationSuccess) {
        CloseStores();
        return opened;
    }
    std::shared_ptr<DraveneCommon::ILogger> log = GetLogger();
    LogKept(log, u"Resetting backup.");
    const int result = source->ClearAssetQuery(std::string());
    CloseStores();
    LogKept(log, u"[Success] Resetting backup.");
    return result;
}

}  // namespace VMRAppCommon
