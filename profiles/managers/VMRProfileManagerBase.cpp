#include "profiles/managers/VMRProfileManagerBase.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "core/log/Logger.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/text/UnicodeText.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/ProfileSpaces.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/RSAEncryption.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

std::atomic<int32_t> profileManagerSenderTypeSlot {0};
constexpr uint64_t kProtectedStoreFlag = 0x1;

std::shared_ptr<VMRProfileBase> AsProfileBase(const ProfilePtr& profile)
{
    return std::dynamic_pointer_cast<VMRProfileBase>(profile);
}

bool IsMarkedForDeletion(const ProfilePtr& profile)
{
    return (profile->GetFlags() & ProfileMarkedForDeletion) != 0;
}

void LogLine(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::u16string& text)
{
    if (logger)
        logger->Log(text, true, true);
}

constexpr char kLocalDiskSpaceUID[] = "com.orvane.space.localdisk";

SpaceLocationFields LocationFields(const StorageLocationSetupInfo& setup, const std::string& spaceUID)
{
    SpaceLocationFields fields;
    fields.locationUID = setup.locationUID;
    fields.spaceUID = spaceUID;
    fields.relativePath = setup.path.path;
    fields.maxSize = setup.maxSize;
    fields.priority = 0;
    fields.status = 1;
    fields.replicationModeOverride = setup.replicationModeOverride;
    fields.flags = setup.flags;
    return fields;
}

// A folder on this computer named without a space is set up in the local-disk space, as the legacy
// carry-over does: the profile stores its locations only as locations of a space, so a plain one
// would be gone at the next start and leave the profile without that store.
std::shared_ptr<StorageLocation> LocalDiskLocation(const StorageLocationSetupInfo& setup)
{
    auto spaces = GetProfileSpaces();
    if (!spaces || !setup.path.traits || setup.path.GetScheme() != DVFileSystem::File || setup.path.path.empty() ||
        setup.locationUID.empty())
        return nullptr;
    return spaces->MakeSpaceLocation(LocationFields(setup, kLocalDiskSpaceUID));
}

// A store whose file is gone (not an unreadable one): only then is it made anew.
bool IsStoreMissing(const std::shared_ptr<AssetStoreBase>& store)
{
    const std::u16string path = store->GetStorePath();
    if (path.empty())
        return false;
    bool exists = true;
    DVFileSystem::DVPath storePath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path);
    if (DVFileSystem::CheckExists(storePath, &exists) != 0)
        return false;
    return !exists;
}

}  // namespace

int32_t IVMRProfileManager::SenderTypeId()
{
    return AllocateSenderTypeId(profileManagerSenderTypeSlot);
}

ProfileList VMRProfileManagerBase::GetProfiles(std::function<bool(ProfilePtr)> filter)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    ProfileList found;
    if (!loaded)
        return found;
    for (const auto& [uid, profile] : profiles) {
        if (!profile || IsMarkedForDeletion(profile))
            continue;
        if (!filter || filter(profile))
            found.push_back(profile);
    }
    std::sort(found.begin(), found.end(), [](const ProfilePtr& a, const ProfilePtr& b) {
        const int typeA = a->GetProfileType();
        const int typeB = b->GetProfileType();
        if (typeA != typeB)
            return typeA < typeB;
        return a->GetProfileName() < b->GetProfileName();
    });
    return found;
}

uint64_t VMRProfileManagerBase::GetProfileCount()
{
    return GetProfiles(nullptr).size();
}

ProfilePtr VMRProfileManagerBase::GetProfileByName(std::u16string name)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!loaded)
        return nullptr;
    for (const auto& [uid, profile] : profiles)
        if (profile && ::CompareUnicode(profile->GetProfileName(), name) == 0)
            return profile;
    return nullptr;
}

ProfilePtr VMRProfileManagerBase::GetProfile(std::string profileUID)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!loaded)
        return nullptr;
    auto found = profiles.find(profileUID);
    return found == profiles.end() ? nullptr : found->second;
}

ProfilePtr VMRProfileManagerBase::FindProfileForStore(std::shared_ptr<IAssetStore> store)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!loaded)
        return nullptr;
    auto base = std::dynamic_pointer_cast<AssetStoreBase>(store);
    if (!base)
        return nullptr;
    for (const auto& profile : GetProfiles(nullptr))
        if (!profile->GetStoreUID(base).empty())
            return profile;
    return nullptr;
}

std::u16string VMRProfileManagerBase::MakeUniqueProfileName(std::u16string name)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!loaded)
        return name;
    std::u16string candidate = name;
    for (uint64_t counter = 1; GetProfileByName(candidate); ++counter) {
        const std::string number = std::to_string(counter);
        candidate = name + u" (" + std::u16string(number.begin(), number.end()) + u")";
    }
    return candidate;
}

int VMRProfileManagerBase::RemoveProfile(std::string profileUID, bool deleteData)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto found = profiles.find(profileUID);
    if (found == profiles.end())
        return OperationSuccess;
    ProfilePtr profile = found->second;
    if (!deleteData)
        return profile ? profile->DetachProfile() : OperationSuccess;
    if (auto base = AsProfileBase(profile))
        base->MarkForDeletion();
    profiles.erase(found);
    return OperationSuccess;
}

int VMRProfileManagerBase::OpenAllProfiles(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                           std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                           std::shared_ptr<DraveneCommon::ILogger> logger, int openMode)
{
    std::map<std::string, ProfilePtr> copy;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!loaded)
            return OperationFailed;
        copy = profiles;
    }
    // One profile that cannot upgrade or open must not leave every later one closed and without
    // its schedule: each is tried, and the first failure is what the caller learns.
    int firstFailure = OperationSuccess;
    for (const auto& [uid, profile] : copy) {
        auto base = AsProfileBase(profile);
        if (!base)
            continue;
        const int upgraded = base->UpgradeProfile();
        if (upgraded != OperationSuccess) {
            LogLine(logger, u"[Error] Failed to upgrade profile: " + base->GetProfileName());
            if (firstFailure == OperationSuccess)
                firstFailure = upgraded;
            continue;
        }
        int opened = base->TryReserveStatus();
        if (openMode > 0)
            opened = base->OpenStores(progress, cancel, openMode, true);
        if (opened != OperationSuccess) {
            LogLine(logger, u"[Error] Failed to open stores for profile: " + base->GetProfileName());
            if (firstFailure == OperationSuccess)
                firstFailure = opened;
            continue;
        }
        StartPostOpenWork(base);
    }
    return firstFailure;
}

void VMRProfileManagerBase::TerminateProfiles()
{
    loaded = false;
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (const auto& [uid, profile] : profiles)
        if (auto base = AsProfileBase(profile))
            base->RequestStop();
    for (const auto& [uid, profile] : profiles)
        if (profile)
            profile->Terminate();
    profiles.clear();
}

void VMRProfileManagerBase::StartPostOpenWork(std::shared_ptr<VMRProfileBase> profile)
{
    DraveneCommon::RunDetached([profile] { RunPostOpenWork(profile); });
}

void VMRProfileManagerBase::RunPostOpenWork(const std::shared_ptr<VMRProfileBase>& profile)
{
    if (!profile)
        return;
    if (profile->GetProfileType() == ProfileKindArchive) {
        for (const auto& store : profile->GetStores(StoreRoleBackup)) {
            const std::string uid = profile->GetStoreUID(store);
            if ((profile->GetStoreFlags(uid) & kProtectedStoreFlag) == 0)
                continue;
            std::shared_ptr<std::vector<uint8_t>> key;
            std::string pem;
            if (profile->GetStoreEncryption(uid, key, pem) != OperationSuccess || !key || key->empty())
                return;
        }
    }
    if (profile->GetLastStatus() == ProfileReindexing) {
        profile->ReIndex(false);
    } else {
        for (const auto& store : profile->GetStores(StoreRoleViewCache)) {
            if (!IsStoreMissing(store))
                continue;
            std::shared_ptr<std::vector<uint8_t>> key;
            std::string pem;
            profile->GetStoreEncryption(profile->GetStoreUID(store), key, pem);
            DVRSAKey publicKey = pem.empty() ? nullptr : RSAEncryption::ReadPEMPublicKey(pem);
            auto rsa = publicKey ? std::make_shared<RSAEncryption>(publicKey) : nullptr;
            store->OpenStore({}, nullptr, nullptr, nullptr, true, true, key, rsa);
            profile->ReIndex(true);
            break;
        }
    }
    if (profile->GetProfileType() == ProfileKindBackup) {
        profile->StartSchedule();
        auto schedule = profile->GetSchedule();
        const ProfileSyncStatus last = profile->GetLastSyncStatus();
        if (last.status == SyncInterrupted || (schedule && schedule->kind == ScheduleAutomatic))
            QueueProfileSync(profile, false);
    }
    profile->SchedulePurge(true);
}

int VMRProfileManagerBase::ConfigureNewProfile(ProfilePtr profile, std::shared_ptr<VMRProfileSetupInfo> setup,
                                               std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                               std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                               std::shared_ptr<DraveneCommon::ILogger> logger)
{
    auto base = AsProfileBase(profile);
    if (!base || !setup)
        return OperationFailed;
    const int initialized = base->Initialize();
    if (initialized != OperationSuccess)
        return initialized;
    int result = base->UpdateSourceInfo(setup->sourceInfo);
    for (const auto& storeSetup : setup->stores) {
        if (!storeSetup)
            continue;
        std::vector<VMRProfileBase::LocationPtr> locations;
        for (const auto& locationSetup : storeSetup->locations) {
            if (!locationSetup)
                continue;
            if (!locationSetup->spaceUID.empty()) {
                auto spaces = GetProfileSpaces();
                auto location =
                    spaces ? spaces->MakeSpaceLocation(LocationFields(*locationSetup, locationSetup->spaceUID)) : nullptr;
                if (!location)
                    return OperationFailed;
                locations.push_back(location);
            } else if (auto local = LocalDiskLocation(*locationSetup)) {
                locations.push_back(local);
            } else {
                locations.push_back(std::make_shared<StorageLocation>(locationSetup->path, locationSetup->maxSize, 0,
                                                                      1, locationSetup->locationUID,
                                                                      locationSetup->flags));
            }
        }
        DVRSAKey publicKey;
        if (storeSetup->publicKey && !storeSetup->publicKey->empty())
            publicKey = RSAEncryption::ReadPEMPublicKey(*storeSetup->publicKey);
        VMRProfileBase::AssetStorePtr store;
        result = base->CreateStore(storeSetup->storeName, storeSetup->storeUID, locations,
                                   storeSetup->serverConfiguration, storeSetup->storeType, storeSetup->storeRole,
                                   static_cast<int>(storeSetup->codePage), storeSetup->securityData, publicKey,
                                   storeSetup->storeFlags, store);
        // A profile without one of its stores (its source, say) would be reported as set up and
        // then "succeed" at every run with nothing copied.
        if (result != OperationSuccess)
            return result;
        if (!storeSetup->openNow || !store)
            continue;
        auto rsa = publicKey ? std::make_shared<RSAEncryption>(publicKey) : nullptr;
        const int opened = store->OpenStore({}, progress, cancel, logger, true, true, storeSetup->securityData, rsa);
        store->CloseStore(nullptr, nullptr);
        if (opened == OperationSuccess)
            continue;
        if (storeSetup->storeRole == StoreRoleBackup && setup->profileType == ProfileKindArchive) {
            result = opened;
            continue;
        }
        std::u16string where = storeSetup->storeName;
        for (const auto& location : locations)
            if (auto storage = std::dynamic_pointer_cast<StorageLocation>(location)) {
                where = storage->GetDisplayName();
                break;
            }
        LogLine(logger, u"[Error] Failed to configure new profile as unable to open following store: " + where);
        return opened;
    }
    if (result != OperationSuccess)
        return result;
    base->ResetStores();
    result = base->SetAutoBackupNewFolders(setup->newFolderMode);
    base->SetFolderQueryStatuses(setup->folderQueryStatuses, false);
    if (!setup->schedules.empty())
        base->UpdateSchedule(setup->schedules.front());
    return result;
}

}  // namespace VMRAppCommon
