#include "profiles/engine/VMRProfileBase.h"

#include <atomic>

#include "assets/AssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/text/StringConversions.h"
#include "core/time/ZoneArithmetic.h"
#include "core/timer/TimerScheduler.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/fs/DVPath.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

const char* const kSourceFilterPreference = "profile.source.filter";
const char* const kSourceCleanupTaskPreference = "profile.sourcecleanup.taskid";

namespace {
std::atomic<int32_t> profileSenderTypeSlot {0};
}  // namespace

IVMRProfile::IVMRProfile() = default;

IVMRProfile::~IVMRProfile()
{
    DV_LOG(DraveneCommon::LogDiagnostic, "%s DEBUG: profile destroyed (%llu)\n",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
}

int32_t IVMRProfile::SenderTypeId()
{
    return AllocateSenderTypeId(profileSenderTypeSlot);
}

VMRProfileBase::VMRProfileBase(std::u16string profileName, std::string profileUID, std::u16string dataDirectory,
                               int32_t profileType)
    : profileUID(std::move(profileUID)), dataDirectory(std::move(dataDirectory)),
      profileName(std::move(profileName)), profileType(profileType)
{
    DVFileSystem::DVPath folder(std::make_shared<DVFileSystem::DVPathTraitsFile>(), this->dataDirectory);
    logFilePath = folder.Combine(std::u16string_view(u"orvane.profile.log")).path;
}

VMRProfileBase::~VMRProfileBase()
{
    DV_LOG(DraveneCommon::LogDiagnostic, "%s DEBUG: profile destroyed (%s)\n",
           DraveneStringUtilities::WideToUTF8(profileName).c_str());
}

// --- plain accessors ---

std::u16string VMRProfileBase::GetProfileName()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return profileName;
}

std::string VMRProfileBase::GetProfileUID()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return profileUID;
}

int VMRProfileBase::GetSourceType()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return sourceType;
}

std::u16string VMRProfileBase::GetSourceInfo()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return sourceInfo;
}

bool VMRProfileBase::IsScheduleActive()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return scheduleActive;
}

bool VMRProfileBase::GetAutoBackupNewFolders()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return autoBackupNewFolders;
}

std::u16string VMRProfileBase::GetDataDirectory()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return dataDirectory;
}

bool VMRProfileBase::IsInitialized()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return initialized;
}

std::shared_ptr<DraveneCommon::ILogger> VMRProfileBase::GetLogger()
{
    std::lock_guard<std::mutex> lock(loggerLock);
    return logger;
}

uint64_t VMRProfileBase::GetFlags()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return flags;
}

std::vector<AssetCountDay> VMRProfileBase::GetAssetCountDays()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return assetCountDays;
}

ProfileSyncStatus VMRProfileBase::GetLastSyncStatus()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return GetSyncHistory();
}

uint32_t VMRProfileBase::GetTodayAssetCount()
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    if (status.load() == ProfileTerminated || assetCountDays.empty())
        return 0;
    const auto today = static_cast<uint64_t>(Utilities::StartOfDay(TimerNow(), nullptr));
    return assetCountDays.back().day == today ? assetCountDays.back().count : 0;
}

// --- stores ---

namespace {

int FirstLocationKind(const StoreInfo& row)
{
    if (row.locations.empty())
        return 0;
    auto location = std::dynamic_pointer_cast<StorageLocation>(row.locations.front());
    if (!location)
        return 0;
    // 0 no path scheme, 1 the local disk, 2 and up the network and cloud storages.
    if (!location->GetPath().traits)
        return 0;
    return static_cast<int>(location->GetPath().GetScheme()) + 1;
}

}  // namespace

std::vector<VMRProfileBase::AssetStorePtr> VMRProfileBase::GetStores(int role)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    std::vector<std::pair<int, AssetStorePtr>> kept;
    if (status.load() == ProfileTerminated)
        return {};
    for (const auto& [uid, row] : stores) {
        if (!row->store || (role != StoreRoleAll && row->storeRole != role))
            continue;
        const int key = FirstLocationKind(*row);
        auto at = kept.begin();
        while (at != kept.end() && at->first <= key)
            ++at;
        kept.insert(at, {key, row->store});
    }
    std::vector<AssetStorePtr> result;
    result.reserve(kept.size());
    for (auto& entry : kept)
        result.push_back(std::move(entry.second));
    return result;
}

std::shared_ptr<AssetStoreBase> VMRProfileBase::FirstStoreOfRole(int role)
{
    auto found = GetStores(role);
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<StoreInfo> VMRProfileBase::FindStoreByUID(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    if (status.load() == ProfileTerminated)
        return nullptr;
    auto found = stores.find(storeUID);
    return found == stores.end() ? nullptr : found->second;
}

std::shared_ptr<StoreInfo> VMRProfileBase::FindOpenStore(const AssetStoreBase* store)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    if (status.load() == ProfileTerminated || !store)
        return nullptr;
    std::shared_ptr<StoreInfo> last;
    for (const auto& [uid, row] : stores)
        if (row->store.get() == store)
            last = row;
    return last;
}

std::string VMRProfileBase::GetStoreUID(const AssetStorePtr& store)
{
    auto row = FindOpenStore(store.get());
    return row ? row->storeUID : std::string();
}

VMRProfileBase::AssetStorePtr VMRProfileBase::GetStoreByUID(const std::string& storeUID)
{
    auto row = FindStoreByUID(storeUID);
    return row ? row->store : nullptr;
}

uint64_t VMRProfileBase::GetStoreFlags(const std::string& storeUID)
{
    auto row = FindStoreByUID(storeUID);
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return row ? row->flags : 0;
}

int VMRProfileBase::GetStoreRole(const std::string& storeUID)
{
    auto row = FindStoreByUID(storeUID);
    return row ? row->storeRole : StoreRoleAll;
}

VMRProfileBase::ServerConfigurationPtr VMRProfileBase::GetServerConfiguration(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    auto row = FindStoreByUID(storeUID);
    if (!row || row->locations.empty())
        return nullptr;
    auto configuration = std::dynamic_pointer_cast<ServerConfiguration>(row->locations.front());
    return configuration ? std::make_shared<ServerConfiguration>(*configuration) : nullptr;
}

std::vector<std::shared_ptr<StorageLocation>> VMRProfileBase::GetStoreLocations(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    std::vector<std::shared_ptr<StorageLocation>> copies;
    auto row = FindStoreByUID(storeUID);
    if (!row)
        return copies;
    for (const auto& location : row->locations)
        if (auto storage = std::dynamic_pointer_cast<StorageLocation>(location))
            copies.push_back(storage->Clone());
    return copies;
}

int VMRProfileBase::GetStoreEncryption(const std::string& storeUID, std::shared_ptr<std::vector<uint8_t>>& key,
                                       std::string& publicKeyPEM)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    auto row = FindStoreByUID(storeUID);
    if (!row)
        return DraveneCommon::OperationFailed;
    key = row->storeKey;
    publicKeyPEM = row->storePublicKey ? RSAEncryption::WritePEMPublicKey(row->storePublicKey) : std::string();
    return DraveneCommon::OperationSuccess;
}

// --- locks ---

bool VMRProfileBase::LockOperations(bool stop)
{
    // Only the running work is asked to give way: the cancel flag, not a stop.
    if (stop)
        cancelRequested.store(true);
    operationMutex.lock();
    return cancelRequested.exchange(false);
}

void VMRProfileBase::UnlockOperations()
{
    operationMutex.unlock();
}

void VMRProfileBase::AcquireOperationLockCancelling()
{
    cancelRequested.store(true);
    operationMutex.lock();
    cancelRequested.store(false);
}

bool VMRProfileBase::LockProfile(bool interrupt)
{
    if (interrupt)
        interruptRequested.store(true);
    profileMutex.lock();
    return interruptRequested.exchange(false);
}

void VMRProfileBase::UnlockProfile()
{
    profileMutex.unlock();
}

// --- error registry ---

int VMRProfileBase::ReportError(const std::string& errorId, const std::u16string& message)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    if (auto log = GetLogger(); log && !message.empty())
        log->Log(message, false, true);
    if (reportedErrorIds.insert(errorId).second)
        PostNotification(std::make_shared<VMRProfileErrorReportedNotification>(shared_from_this(), errorId, 1));
    return DraveneCommon::OperationSuccess;
}

int VMRProfileBase::ClearError(const std::string& errorId)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    if (reportedErrorIds.erase(errorId) == 0)
        return DraveneCommon::OperationInterrupted;
    PostNotification(std::make_shared<VMRProfileErrorReportedNotification>(shared_from_this(), errorId, 0));
    return DraveneCommon::OperationSuccess;
}

void VMRProfileBase::GetReportedErrors(std::set<std::string>& errorIds)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    errorIds = reportedErrorIds;
}

// --- notifications ---

void VMRProfileBase::PostNotification(std::shared_ptr<IDVNotification> notification)
{
    DVNotificationCenter::Instance()->PostNotification(std::move(notification));
}

void VMRProfileBase::PostSenderStatusUpdate()
{
    std::shared_ptr<IDVNotificationSender> sender = shared_from_this();
    PostNotification(std::make_shared<SenderStatusUpdateNotification>(sender));
}

void VMRProfileBase::OnLocationStatusChanged(std::shared_ptr<StorageLocation> location)
{
    PostNotification(
        std::make_shared<VMRProfileLocationStatusUpdateNotification>(shared_from_this(), std::move(location)));
}

void ProfileLocationListener::OnLocationUpdated(std::shared_ptr<StorageLocation> location)
{
    if (auto profile = profile_.lock())
        profile->OnLocationStatusChanged(std::move(location));
}

void VMRProfileBase::ListenToLocations(const StoreInfo& row)
{
    auto listener = std::make_shared<ProfileLocationListener>(weak_from_this());
    for (const auto& location : row.locations)
        if (location)
            location->SetUpdateNotifiable(listener);
}

// --- item look-up across the collection stores ---

int VMRProfileBase::FindItemInStores(const std::vector<std::shared_ptr<ArchiveCollectionStore>>& collectionStores,
                                     std::shared_ptr<DraveneCommon::ICancelable> cancel, uint64_t itemId,
                                     bool resolveAliases, std::shared_ptr<ArchiveCollectionStore>& store,
                                     std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
{
    int result = DraveneCommon::OperationFailed;
    for (const auto& candidate : collectionStores) {
        if (cancel && cancel->IsCancelled())
            return DraveneCommon::OperationCancelled;
        if (!candidate)
            continue;
        auto found = candidate->GetItemByID(itemId);
        if (found && resolveAliases && found->GetEntry().Address.Kind == ArchivedStorage::AliasItem)
            found = candidate->TranslateAlias(found);
        if (found && found->GetDataStream()) {
            store = candidate;
            item = found;
            return DraveneCommon::OperationSuccess;
        }
        if (!candidate->IsLocationAvailable(true))
            result = DraveneCommon::OperationInterrupted;
    }
    return result;
}

}  // namespace VMRAppCommon
