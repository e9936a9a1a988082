#include "profiles/team/VMRTeamProfileManager.h"

#include <exception>

#include "core/log/Logger.h"
#include "core/types/OperationResultCode.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/ProfileDatabase.h"
#include "profiles/team/VMRTeamProfile.h"

namespace VMRAppCommon {

using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr int kSetupPending = 5;

}  // namespace

VMRTeamProfileManager::VMRTeamProfileManager(sqlite3* db, std::shared_ptr<IVMRAgent> agent, std::u16string folder)
    : agent(std::move(agent)), database(db), folder(std::move(folder))
{
}

VMRTeamProfileManager::~VMRTeamProfileManager() = default;

std::string VMRTeamProfileManager::GetUID()
{
    return "profilemanager-" + (agent ? agent->GetUID() : std::string());
}

std::shared_ptr<VMRTeamProfile> VMRTeamProfileManager::CreateProfile(uint64_t rowId)
{
    return std::make_shared<VMRTeamProfile>(database, rowId, folder, false);
}

int VMRTeamProfileManager::Initialize()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (loaded)
        return OperationSuccess;
    const int created = CreateProfileDatabaseTables(database);
    if (created != OperationSuccess)
        return created;
    const std::string agentUID = agent ? agent->GetUID() : std::string();
    const int upgraded = VMRTeamProfile::UpgradeProfileDataDirNames(database, folder, agentUID);
    if (upgraded != OperationSuccess)
        return upgraded;
    std::vector<int64_t> rowIds;
    ListProfileRowIds(database, agentUID, rowIds);
    for (int64_t rowId : rowIds) {
        auto profile = CreateProfile(static_cast<uint64_t>(rowId));
        if (!profile)
            continue;
        // Marked for deletion, or a set-up that never finished: releasing it removes its data.
        if (profile->GetFlags() & ProfileMarkedForDeletion)
            continue;
        if (profile->Initialize() != OperationSuccess)
            continue;
        profiles[profile->GetProfileUID()] = profile;
    }
    loaded = true;
    return OperationSuccess;
}

int VMRTeamProfileManager::Terminate()
{
    TerminateProfiles();
    return OperationSuccess;
}

int VMRTeamProfileManager::SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup,
                                        std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                        std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                        std::shared_ptr<DraveneCommon::ILogger> logger, bool notify,
                                        ProfilePtr& out)
{
    if (!setup)
        return OperationFailed;
    std::shared_ptr<VMRTeamProfile> profile;
    const std::string agentUID = agent ? agent->GetUID() : std::string();
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!loaded)
            return OperationFailed;
        if (GetProfileByName(setup->profileName))
            return OperationFailed;
        // Marked for deletion until the set-up completes: one that never does is removed at the
        // next start.
        const int64_t rowId = InsertProfileRow(database, agentUID, setup->profileUID, setup->profileName,
                                               setup->profileType, setup->sourceType,
                                               setup->flags | ProfileMarkedForDeletion);
        if (rowId <= 0)
            return OperationFailed;
        profile = CreateProfile(static_cast<uint64_t>(rowId));
        if (!profile)
            return OperationFailed;
        profiles[setup->profileUID] = profile;
    }
    int result = OperationSuccess;
    if ((setup->flags & VMRProfileSetupInfo::kPlaceholderFlag) == 0) {
        try {
            result = ConfigureNewProfile(profile, setup, progress, cancel, logger);
        } catch (...) {
            if (logger)
                logger->Log(u"[Error] Exception occurred while configuring new profile: " + setup->profileName, true,
                            true);
            result = OperationFailed;
        }
    }
    if (result != OperationSuccess && result != kSetupPending) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        profile->Terminate();
        VMRTeamProfile::DeleteProfileRows(database, agentUID, setup->profileUID);
        profiles.erase(setup->profileUID);
        // The last reference goes here: the profile, still marked for deletion, removes its folder.
        profile.reset();
        return result;
    }
    if (notify)
        profile->AnnounceNewProfile();
    out = profile;
    return result;
}

int VMRTeamProfileManager::RenameProfile(std::string profileUID, std::u16string newName)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!loaded)
        return OperationFailed;
    auto profile = GetProfile(profileUID);
    if (!profile || newName.empty())
        return OperationFailed;
    if (profile->GetProfileName() == newName)
        return OperationSuccess;
    if (GetProfileByName(newName) == profile)
        return OperationFailed;
    profile->SetProfileName(newName);
    return OperationSuccess;
}

}  // namespace VMRAppCommon
