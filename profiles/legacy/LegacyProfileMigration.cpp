// Moving the legacy profiles into team profiles. Everything the move writes into the agent
// database lies inside one savepoint; the legacy files are deleted only once that savepoint is
// committed, so a failure at any point leaves either the old profiles or the new ones, and a
// later start finishes the work (profiles already moved are skipped by uid).
#include "profiles/legacy/LegacyProfileMigration.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "platform/HostPath.h"
#include "platform/LocalFileOps.h"
#include "profiles/legacy/LegacyFolderCopy.h"
#include "profiles/legacy/LegacyStoreCarryOver.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "profiles/legacy/VMRLegacyProfileManager.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileDataRemoval.h"
#include "assets/ServerConfiguration.h"

namespace VMRAppCommon {

using namespace DraveneCommon;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;
namespace fs = std::filesystem;

namespace LegacyMigrationDetail {

constexpr char kUpgradeSavepoint[] = "orvane.profiles.upgrade";
constexpr int kKeptDatabaseNames = 100;

std::u16string LastComponent(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

fs::path HostPathOf(const std::u16string& path)
{
    return fs::path(DVPlatform::ToHostPath(path));
}

// What one run did so far, to be undone when the run is abandoned.
struct MigrationRun {
    explicit MigrationRun(const LegacyMigrationContext& context) : context(context) {}

    const LegacyMigrationContext& context;
    std::shared_ptr<VMRLegacyProfileManager> legacy;
    // The old data folders (names inside the application-data folder) to delete after the commit.
    std::vector<std::u16string> oldFolders;
    // The team profiles set up and the data folders copied by this run.
    std::vector<std::string> newProfiles;
    std::vector<std::u16string> newFolders;

    // Takes back the team profiles of this run (their rows go with the rolled-back savepoint,
    // their folders here), so that nothing of a half-finished move remains.
    int Abandon()
    {
        for (const std::string& uid : newProfiles)
            context.teamManager->RemoveProfile(uid, true);
        for (const std::u16string& folder : newFolders)
            RemoveProfileDataFolder(context.teamManager->GetDataDirectory(), folder);
        if (legacy)
            legacy->Terminate();
        return OperationFailed;
    }

    bool Proceed(const char* step) const { return !context.proceed || context.proceed(step); }
    void ShowFailure(const char* firstLine) const
    {
        if (context.showFailure)
            context.showFailure(firstLine);
    }
    int MoveCredentials(const VMRProfileSetupInfo& setup) const;

    int MoveProfile(const std::shared_ptr<VMRLegacyProfile>& profile);
    void DeleteLegacyFiles();
};

int MigrationRun::MoveProfile(const std::shared_ptr<VMRLegacyProfile>& profile)
{
    const std::string uid = profile->GetProfileUID();
    if (context.setSplashMessage)
        context.setSplashMessage("Upgrading Legacy Profile: " + WideToUTF8(profile->GetProfileName()));
    if (profile->UpgradeProfile() != OperationSuccess || profile->TryReserveStatus() != OperationSuccess) {
        DV_LOG(LogError, "%s ERROR: Failed to upgrade legacy profile %s. Upgrade aborted.\n", uid.c_str());
        ShowFailure("Failed to upgrade Legacy Profiles.");
        return OperationFailed;
    }
    oldFolders.push_back(LastComponent(profile->GetDataDirectory()));

    const std::u16string teamFolder = context.teamManager->GetDataDirectory();
    auto setup = profile->MakeSetupInfo();
    const std::u16string newFolder = UTF8ToWide(ProfileDataDirName(uid, setup->profileType, setup->sourceType));
    if (!IsPlainFolderName(newFolder)) {
        DV_LOG(LogError, "%s ERROR: SetupProfile failed during legacy migration\n");
        return OperationFailed;
    }
    setup->agentUID = context.agentUID;
    setup->dataFolder = JoinProfileDataFolder(teamFolder, newFolder);
    for (const auto& store : setup->stores)
        if (store)
            CarryOverLegacyLocations(*store, profile->GetDataDirectory(), setup->dataFolder);
    if (MoveCredentials(*setup) != OperationSuccess)
        return OperationFailed;
    if (context.teamManager->GetProfileByName(setup->profileName))
        setup->profileName = context.teamManager->MakeUniqueProfileName(setup->profileName);
    profile->Terminate();

    if (context.addProfileConfiguration)
        for (USBConfigInfo registration : legacy->GetUSBConfigurations(uid)) {
            registration.AgentUID = context.agentUID;
            context.addProfileConfiguration(registration);
        }

    // A folder of that name can only be a copy that an abandoned run left behind.
    newFolders.push_back(newFolder);
    bool copied = false;
    if (RemoveProfileDataFolder(teamFolder, newFolder) == OperationSuccess) {
        try {
            CopyFolderRecursive(HostPathOf(profile->GetDataDirectory()), HostPathOf(setup->dataFolder), {}, 0);
            copied = true;
        } catch (const std::exception& exception) {
            DV_LOG(LogError, "%s ERROR: Exception during copy from legacy profile dir - %s\n", exception.what());
        } catch (...) {
            DV_LOG(LogError, "%s ERROR: Unknown exception during copy from legacy profile dir\n");
        }
    }
    // The disk writes the copy while the next profiles are moved; the flush before the commit then
    // mostly finds it written.
    if (copied)
        DVPlatform::StartFolderTreeWriteback(HostPathOf(setup->dataFolder).string());
    ProfilePtr created;
    if (!copied || !Proceed("profile") ||
        context.teamManager->SetupProfile(setup, nullptr, nullptr, context.logger, true, created) !=
            OperationSuccess) {
        DV_LOG(LogError, "%s ERROR: SetupProfile failed during legacy migration\n");
        ShowFailure("Failed to upgrade Velmoor.");
        return OperationFailed;
    }
    newProfiles.push_back(uid);
    return OperationSuccess;
}

int MigrationRun::MoveCredentials(const VMRProfileSetupInfo& setup) const
{
    if (!context.legacySecureStorage || context.keychain == nullptr)
        return OperationSuccess;
    for (const auto& store : setup.stores) {
        if (!store || !store->serverConfiguration || store->serverConfiguration->AuthenticationToken.empty())
            continue;
        // An unreadable legacy storage would leave the account without its secret: the move waits.
        if (MoveLegacyCredential(*context.legacySecureStorage, *context.keychain,
                                 store->serverConfiguration->AuthenticationToken) == 1)
            return OperationFailed;
    }
    return OperationSuccess;
}

void MigrationRun::DeleteLegacyFiles()
{
    // The folders first and the list last: a start after an interrupted clean-up still finds the
    // list, skips the moved profiles and finishes.
    for (const std::u16string& name : oldFolders)
        RemoveProfileDataFolder(legacy->GetDataDirectory(), name);
    size_t unmigrated = 0;
    for (const std::string& uid : legacy->GetUnloadedProfiles())
        if (!context.teamManager->GetProfile(uid))
            ++unmigrated;
    const fs::path database = HostPathOf(legacy->GetDatabasePath());
    std::error_code error;
    if (unmigrated == 0) {
        fs::remove(database, error);
        fs::path journal = database;
        journal += "-journal";
        fs::remove(journal, error);
        return;
    }
    // Profiles that could not be moved keep their data and the list that names them.
    for (int attempt = 0; attempt < kKeptDatabaseNames; ++attempt) {
        fs::path kept = database;
        kept += attempt == 0 ? std::string(".unmigrated") : ".unmigrated-" + std::to_string(attempt);
        if (fs::exists(kept, error))
            continue;
        fs::rename(database, kept, error);
        if (!error)
            DV_LOG(LogError, "%s ERROR: %zu legacy profiles were not migrated; their list is kept as %s\n",
                   unmigrated, kept.string().c_str());
        return;
    }
}

}  // namespace LegacyMigrationDetail


int MigrateLegacyProfiles(const LegacyMigrationContext& context)
{
    const std::u16string databasePath =
        JoinProfileDataFolder(context.applicationDataFolder, kLegacyProfileManagerFile);
    std::error_code error;
    if (!fs::is_regular_file(LegacyMigrationDetail::HostPathOf(databasePath), error))
        return OperationSuccess;
    if (context.agentDatabase == nullptr || !context.teamManager)
        return OperationFailed;

    SQLiteSavepoint savepoint(context.agentDatabase, LegacyMigrationDetail::kUpgradeSavepoint, false);
    if (!savepoint.IsOpen()) {
        DV_LOG(LogError, "%s ERROR: Failed to begin the legacy profile upgrade. Upgrade aborted.\n");
        return OperationFailed;
    }
    LegacyMigrationDetail::MigrationRun run(context);
    run.legacy = std::make_shared<VMRLegacyProfileManager>(databasePath);
    if (run.legacy->Initialize() != OperationSuccess) {
        DV_LOG(LogError, "%s ERROR: Failed to initialize legacy profile manager. Upgrade aborted.\n");
        return run.Abandon();
    }
    if (context.setManagerUID)
        context.setManagerUID(run.legacy->GetUID());

    for (const ProfilePtr& listed : run.legacy->GetProfiles([](ProfilePtr) { return true; })) {
        auto profile = std::dynamic_pointer_cast<VMRLegacyProfile>(listed);
        if (!profile)
            continue;
        if (context.teamManager->GetProfile(profile->GetProfileUID())) {
            // Moved by an earlier run whose clean-up did not happen.
            run.oldFolders.push_back(LegacyMigrationDetail::LastComponent(profile->GetDataDirectory()));
            continue;
        }
        if (run.MoveProfile(profile) != OperationSuccess)
            return run.Abandon();
    }
    run.legacy->Terminate();

    // The copies must be on disk before the rows that name them are committed and the legacy
    // folders deleted. All of them are waited for at once.
    std::vector<std::string> copies;
    for (const std::u16string& folder : run.newFolders)
        copies.push_back(LegacyMigrationDetail::HostPathOf(
                             JoinProfileDataFolder(context.teamManager->GetDataDirectory(), folder))
                             .string());
    std::error_code flushError;
    if (!DVPlatform::FlushFolderTrees(copies, flushError)) {
        DV_LOG(LogError, "%s ERROR: Unable to write the copied profile folder to disk (%s). Upgrade aborted.\n",
               flushError.message().c_str());
        return run.Abandon();
    }
    if (!run.Proceed("commit")) {
        DV_LOG(LogError, "%s ERROR: Legacy profile upgrade stopped before its commit. Upgrade aborted.\n");
        return run.Abandon();
    }
    const int released = savepoint.Release();
    if (released != OperationSuccess) {
        DV_LOG(LogError, "%s ERROR: Failed to commit the legacy profile upgrade (%d). Upgrade aborted.\n", released);
        return run.Abandon();
    }
    // Inside a transaction of the caller nothing is on disk yet: the legacy files stay until a
    // start at which the commit is this function's own.
    if (sqlite3_get_autocommit(context.agentDatabase) == 0) {
        DV_LOG(LogError, "%s ERROR: Legacy profile upgrade is not committed yet; the legacy files are kept\n");
        return OperationSuccess;
    }
    run.DeleteLegacyFiles();
    return OperationSuccess;
}

}  // namespace VMRAppCommon
