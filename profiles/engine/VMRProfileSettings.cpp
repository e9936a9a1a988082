// Setting operations: flags, folder selection, filters, source text, store flags, server
// configuration, store security and the rebuilt counters and sync state.
#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/factories/StoreFactories.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/KeyValueJSON.h"
#include "core/text/StringConversions.h"
#include "core/threads/IProgressPresenter.h"
#include "core/time/ZoneArithmetic.h"
#include "core/timer/TimerScheduler.h"
#include "core/types/OperationResultCode.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "profiles/engine/SourceCleanupTask.h"
#include "profiles/engine/VMRProfileBase.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr int kRebuiltDays = 7;


void CollectFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& out,
                    int depth)
{
    // Folder trees come from outside data; a cycle or an absurd depth must not run the stack out.
    constexpr int kMaximumFolderDepth = 256;
    if (!folder || depth > kMaximumFolderDepth)
        return;
    folder->LoadSubFolders();
    for (const auto& child : folder->GetSubFolders()) {
        out.push_back(child);
        CollectFolders(child, out, depth + 1);
    }
}

}  // namespace


int VMRProfileBase::SetFlags(uint64_t mask, bool set)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (set)
        flags |= mask;
    else
        flags &= ~mask;
    const int result = SetFlags();
    PostSenderStatusUpdate();
    return result;
}

void VMRProfileBase::UpdateFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll)
{
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (flags & ProfileSourceDetached)
            return;
        if (auto task = FindSourceCleanupTask(preferences))
            task->Cancel(false);
    }
    SetFolderQueryStatuses(statuses, replaceAll);
}

int VMRProfileBase::GetSourceCleanupFilter(KeyValueList& filter)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    auto task = FindSourceCleanupTask(preferences);
    return task ? static_cast<int>(task->GetAssetQueryFilter(filter)) : OperationSuccess;
}

int VMRProfileBase::GetSourceFilter(KeyValueList& filter)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    std::string text;
    if (preferences.IsBound() && preferences.GetString(kSourceFilterPreference, text) == 0 && !text.empty())
        filter = DraveneCommon::ParseKeyValueListFromJSON(text);
    return OperationSuccess;
}

int VMRProfileBase::SetSourceFilter(const KeyValueList& filter)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    const std::string text = filter.empty() ? std::string() : DraveneCommon::SerializeKeyValueListToJSON(filter);
    return preferences.SetString(kSourceFilterPreference, text);
}

int VMRProfileBase::UpdateSourceInfo(const std::u16string& text)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationSuccess;
    sourceInfo = text;
    return SetSourceInfo();
}

int VMRProfileBase::SetStoreFlag(const std::string& storeUID, uint64_t bits, bool set)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    auto row = FindStoreByUID(storeUID);
    if (!row)
        return OperationSuccess;
    if (set)
        row->flags |= bits;
    else
        row->flags &= ~bits;
    // Bits 48 and up live in memory only.
    if ((bits & kStoreFlagsPersistedMask) == 0)
        return OperationSuccess;
    return SetStoreFlags(storeUID);
}

int VMRProfileBase::UpdateServerConfiguration(const std::string& storeUID, ServerConfigurationPtr configuration)
{
    if (IsRefusingStoreChanges(status.load()) || !configuration)
        return OperationFailed;
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> release(operationMutex, std::adopt_lock);
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (IsRefusingStoreChanges(status.load()))
        return OperationFailed;
    auto row = FindStoreByUID(storeUID);
    if (!row || !DraveneCommon::IsServerSourceType(row->storeType))
        return OperationFailed;
    row->locations.assign(1, configuration);
    const int saved = SetServerConfiguration(storeUID);
    if (saved != OperationSuccess)
        return saved;
    UpdateSourceInfo(DraveneStringUtilities::UTF8ToWide(configuration->ServerHostName));
    if (row->store && row->store->GetOpenState()) {
        if (configuration->AuthenticationType == AuthenticationOAuth2)
            if (auto server = std::dynamic_pointer_cast<ServerAssetStoreBase>(row->store))
                server->SetTokenRefresher(CreateServerOAuthHandler(configuration));
        row->store->CloseStore(nullptr, nullptr);
    }
    SetSenderStatus(ProfileReady);
    cancelRequested.store(false);
    return OperationSuccess;
}

int VMRProfileBase::SetStoreSecurity(const std::string& storeUID, std::shared_ptr<std::vector<uint8_t>> key,
                                     const std::string& publicKeyPEM)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto row = FindStoreByUID(storeUID);
    // The key is asked for because the store did not open: the store object must exist, open or not.
    if (!row || !row->store)
        return OperationFailed;
    // Text that does not parse reads as an empty key, which writes back as nothing.
    DVRSAKey publicKey = RSAEncryption::ReadPEMPublicKey(publicKeyPEM);
    if (!publicKey || RSAEncryption::WritePEMPublicKey(publicKey).empty())
        return OperationFailed;
    std::shared_ptr<RSAEncryption> rsa = std::make_shared<RSAEncryption>(publicKey);
    if (row->store->OpenStore({}, nullptr, nullptr, logger, false, true, key, rsa) != OperationSuccess)
        return OperationFailed;
    row->storeKey = key;
    row->storePublicKey = publicKey;
    WriteStoreKey(row);
    row->store->CloseStore(nullptr, nullptr);
    PostSenderStatusUpdate();
    return OperationSuccess;
}

int VMRProfileBase::RebuildAssetCountDays()
{
    auto access = GetProfileViewCacheAccess(FirstStoreOfRole(StoreRoleViewCache));
    if (!access)
        return OperationFailed;
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    assetCountDays.clear();
    // Keyed by each day's local midnight, as the dashboard looks the days up; a day next to a
    // clock change is 23 or 25 hours long and counts up to the next midnight.
    for (const int64_t dayStart : Utilities::LastDayStarts(TimerNow(), kRebuiltDays, nullptr)) {
        AssetCountDay record;
        record.day = static_cast<uint64_t>(dayStart);
        record.count = static_cast<uint32_t>(
            access->CountItemsCreatedBetween(dayStart, Utilities::NextDayStart(dayStart, nullptr)));
        assetCountDays.push_back(record);
    }
    totalAssetCount.store(static_cast<uint64_t>(access->GetTotalAssetCount(true)));
    SetAssetCountDay();
    PostNotification(std::make_shared<VMRProfileStatsUpdatedNotification>(shared_from_this()));
    return OperationSuccess;
}

int VMRProfileBase::RebuildSyncState(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                     std::shared_ptr<DraveneCommon::ICancelable> cancel, bool reset)
{
    auto refused = [this] {
        return profileType != ProfileKindBackup || IsRefusingStoreChanges(status.load()) ||
               (GetFlags() & ProfileSourceDetached) != 0;
    };
    if (refused())
        return OperationFailed;
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> release(operationMutex, std::adopt_lock);
    if (refused())
        return OperationFailed;
    auto source = FirstStoreOfRole(StoreRoleSource);
    if (!source)
        return OperationSuccess;
    if (progress) {
        progress->SetDetailText(u"Reading data from backup source !");
        progress->SetTotal(-1);
    }
    int result = OpenStores(progress, cancel, ProfileOpenForBackup, true);
    // Stores answer operations they lack with an exception: the stores must be closed all the same.
    if (result == OperationSuccess) try {
        if (progress)
            progress->SetDetailText(u"Updating profile sync-state. Please wait for a moment!");
        // The tree the backup run walks: source stores keep no default folder of the root kind.
        std::vector<std::shared_ptr<IAssetFolder>> folders;
        CollectFolders(source->GetRootFolder(FolderTypeRoot), folders, 0);
        if (progress)
            progress->SetTotal(static_cast<int64_t>(folders.size()));
        // Each folder records its own items: 0 takes what the source holds now as handed over,
        // non-zero forgets what was recorded so that the next backup reads everything again.
        for (const auto& folder : folders) {
            result = folder->UpdateNewAssetStatus(std::string(), cancel, GetLogger(), reset ? 1 : 0);
            if (progress)
                progress->AddProgress(1);
            if (result != OperationSuccess)
                break;
        }
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: VMRProfileBase::RebuildSyncState - %s\n", error.what());
        result = OperationFailed;
    }
    CloseStores();
    return result;
}

int VMRProfileBase::MarkSourceAsSynced(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                       std::shared_ptr<DraveneCommon::ICancelable> cancel, int status)
{
    return RebuildSyncState(std::move(progress), std::move(cancel), status != 0);
}

std::u16string VMRProfileBase::MakeStoreDataPath(const std::u16string& base, const StoreInfo& row)
{
    // The UID names a folder inside the profile's own: a text that could climb out is refused.
    const std::string& uid = row.storeUID;
    if (uid == "." || uid == ".." || uid.find_first_of("/\\:") != std::string::npos ||
        uid.find('\0') != std::string::npos)
        return {};
    DVFileSystem::DVPath path(std::make_shared<DVFileSystem::DVPathTraitsFile>(), base);
    if (!uid.empty()) {
        path.Append(DraveneStringUtilities::UTF8ToWide(row.storeUID));
        DVFileSystem::CreateFolderTree(path);
    }
    path.Append(u"orvane.profile.store");
    return path.path;
}

}  // namespace VMRAppCommon
