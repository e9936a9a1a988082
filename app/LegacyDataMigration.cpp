#include "app/LegacyDataMigration.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "agents/VMRStandaloneAgentManager.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "app/LaunchError.h"
#include "app/VMRApp.h"
#include "core/appinfo/IAppInfo.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "profiles/legacy/LegacyFolderCopy.h"
#include "profiles/legacy/LegacyProfileMigration.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/WinSecureRegStorage.h"

namespace VMRAppCommon {

namespace fs = std::filesystem;

namespace {

constexpr char kOldProfileManager[] = "orvane.profile.mgr";
constexpr char kLegacyProfileManager[] = "orvane.profile.mgr.legacy";
// Where older versions kept account secrets.
constexpr char16_t kLegacySecureStorageSubKey[] = u"Software\\Orvane\\Velmoor";
// The running program's own files: a restore must never bring back another lock, key chain or
// agent database over the current ones.
constexpr const char* kRestoreExcludedEntries[] = {"InstanceLock.lock", ".preferences",
                                                   "com.orvane.standaloneagent", "orvane.vmragent",
                                                   "KeyChain", "SecureStorage"};

std::mutex legacyFailpointMutex;
std::function<bool(const char*)> legacyFailpoint;

std::string LegacySupportEmail()
{
    auto info = GetAppInfo();
    return info ? info->GetSupportEmail() : std::string();
}

bool EntryExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

void SetLegacyMigrationFailpoint(std::function<bool(const char* step)> failpoint)
{
    std::lock_guard<std::mutex> lock(legacyFailpointMutex);
    legacyFailpoint = std::move(failpoint);
}

void PrepareLegacyData(const std::u16string& dataFolder, bool autostart)
{
    const fs::path data(DVPlatform::ToHostPath(dataFolder));
    if (!EntryExists(data / kOldProfileManager) || EntryExists(data / kLegacyProfileManager))
        return;
    try {
        const fs::path restore(DVPlatform::ToHostPath(dataFolder + u"_RESTORE"));
        fs::remove_all(restore);
        std::vector<fs::path> excluded;
        for (const char* entry : kRestoreExcludedEntries)
            excluded.push_back(data / entry);
        CopyFolderRecursive(data, restore, excluded, 0);
        fs::rename(data / kOldProfileManager, data / kLegacyProfileManager);
    } catch (const std::exception& exception) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to back up legacy data - %s\n", exception.what());
        if (!autostart)
            ShowInitializationError(
                "Upgrade aborted as the application failed to create a save-point for legacy data. Please contact "
                "for support at " + LegacySupportEmail());
    }
}

bool MigrateLegacyData(const std::u16string& dataFolder)
{
    if (!EntryExists(fs::path(DVPlatform::ToHostPath(dataFolder)) / kLegacyProfileManager))
        return true;
    auto agentManager = std::dynamic_pointer_cast<VMRStandaloneAgentManager>(GetAgentManager());
    auto agent = agentManager ? agentManager->GetLocalAgent() : nullptr;
    auto usbManager = GetAutoSnapshotUSBManager();
    if (!agent)
        return false;

    LegacyMigrationContext context;
    context.agentDatabase = agentManager->GetDatabase();
    context.teamManager = agent->GetProfileManager();
    context.agentUID = agent->GetUID();
    context.applicationDataFolder = dataFolder;
    context.logger = agent->GetLogger();
    if (usbManager) {
        context.setManagerUID = [usbManager](const std::string& uid) { usbManager->SetManagerUID(uid); };
        context.addProfileConfiguration = [usbManager](const USBConfigInfo& info) {
            usbManager->AddProfileConfiguration(info);
        };
    }
    context.setSplashMessage = [](const std::string& text) {
        if (VMRApp* application = VMRApp::Instance())
            application->SetSplashMessage(text);
    };
    context.showFailure = [dataFolder](const std::string& firstLine) {
        ShowInitializationError(firstLine + "\n\nPlease contact for support at " + LegacySupportEmail() +
                                " and provide application error log at following path:\n" +
                                DVPlatform::ToHostPath(dataFolder + u"\\APPLICATION_ERR_LOG.txt"));
    };
    context.legacySecureStorage =
        std::make_shared<DraveneMIMEEngineCommon::WinSecureRegStorage>(kLegacySecureStorageSubKey);
    context.keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    {
        std::lock_guard<std::mutex> lock(legacyFailpointMutex);
        context.proceed = legacyFailpoint;
    }
    return MigrateLegacyProfiles(context) == 0;
}

}  // namespace VMRAppCommon
