/*
 * Starts the standalone program step by step and takes it down again. Initialize runs Start, which
 * deals with the data folder, preferences, command line, instance lock and licence agreement, then
 * hands over to StartEngine for the key chain, agent, profiles, tasks and dashboard. A step that
 * fails returns false or throws, and failedStartStatus_ carries the status. The flags and pointers
 * in SoloState, reached through State(), tell Terminate how far the start got. Order matters both
 * ways, because later steps use the accessors that earlier ones filled.
 */
#include "app/VMRSoloApp.h"

#include "agents/VMRStandaloneAgentManager.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/security/DVSecureKeychainStorage.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "app/CommandLine.h"
#include "app/EngineActivitySources.h"
#include "app/EngineRegistrations.h"
#include "app/LaunchError.h"
#include "app/LegacyDataMigration.h"
#include "app/LicenseAgreement.h"
#include "app/MAPIStartup.h"
#include "app/ShellServices.h"
#include "app/SignInPresenters.h"
#include "app/TestControlTasks.h"
#include "app/VMRApp.h"
#include "app/VMRAppInfo.h"
#include "core/appinfo/IAppInfo.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/timer/TimerScheduler.h"
#include "platform/HostPath.h"
#include "platform/ZoneRules.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/team/ProfileSpaces.h"
#include "streams/security/SecureStorage.h"
#include "streams/transfer/CurlMultiW.h"
#include "tasks/AgentTaskServices.h"
#include "tasks/TaskServices.h"
#include "tasks/VMRAppTaskManager.h"
#include "tasks/export/ExportQuit.h"
#include "ui/dashboard/DashboardProgressPresenter.h"
#include "ui/dashboard/ProfilesListViewModel.h"
#include "ui/settings/StorageSpacesViewModel.h"
#include "ui/workflows/OpenArchiveWorkflow.h"
#include "ui/workflows/ImportDataWorkflow.h"
#include "ui/workflows/ConvertDataWorkflow.h"
#include "ui/workflows/LoginPasswordWorkflow.h"
#include "ui/workflows/UIActivityHandler.h"

#include <QMetaObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace VMRAppCommon {

namespace {

constexpr const char* kAlreadyRunning =
    "Application is already running. Please check System Tray or Status Bar for Velmoor Icon";
constexpr char kKeychainIdentifier[] = "com.orvane.velmoor.standalone";
constexpr char kLicenseAgreed[] = "com.orvane.licenseagreed";

// What the start created and the end takes down; process-wide like the accessors that hold them.
struct SoloState {
    std::unique_ptr<DVSecureKeychainStorage> keychain;
    std::shared_ptr<AutoSnapshotUSBManager> usbManager;
    // Set once StartMonitoring has returned. usbManager can already be non-null while this is
    // false, so Terminate handles the two separately.
    bool usbMonitoring = false;
    bool activityCentre = false;
    bool signInPresenters = false;
    bool transfers = false;
};

SoloState& State()
{
    static SoloState state;
    return state;
}

// Queues a call by method name, so it returns before the method has run. The name is looked up at
// run time, so the compiler does not notice a rename in VMRApp. Without an application object
// nothing happens.
void PostToApplication(const char* method)
{
    if (VMRApp* application = VMRApp::Instance())
        QMetaObject::invokeMethod(application, method, Qt::QueuedConnection);
}

void SetSplashMessage(const std::string& message)
{
    if (VMRApp* application = VMRApp::Instance())
        application->SetSplashMessage(message);
}

std::string HostPath(const std::u16string& path)
{
    return DVPlatform::ToHostPath(path);
}

// Adds the backslash unconditionally, so folder must come without a trailing one: C:\Data and
// .preferences give C:\Data\.preferences.
std::u16string Joined(const std::u16string& folder, const char16_t* name)
{
    return folder + u"\\" + name;
}

std::mutex profileOpenHookMutex;
std::function<void(const std::shared_ptr<IVMRProfileManager>&)> profileOpenHook;

// Gives null as soon as the agent manager or its local agent is absent; StartEngine treats null as
// a failed start.
std::shared_ptr<IVMRProfileManager> LocalProfileManager()
{
    auto manager = GetAgentManager();
    auto agent = manager ? manager->GetLocalAgent() : nullptr;
    return agent ? agent->GetProfileManager() : nullptr;
}

std::string SupportEmail()
{
    auto info = GetAppInfo();
    return info ? info->GetSupportEmail() : std::string();
}

// Accepts only the exact text true. Any other text, or an exception while reading, counts as not
// accepted, so a preferences failure does not end the start by itself.
bool AgreementAccepted()
{
    std::string agreed;
    try {
        DraveneCommon::GetAppPreferences()->GetString(kLicenseAgreed, agreed);
    } catch (...) {
        agreed.clear();
    }
    return agreed == "true";
}

}  // namespace

// An empty function removes the hook. StartEngine holds the same mutex while it runs the hook, so
// a hook must not call this function: one thread cannot lock a std::mutex twice.
void SetProfileOpenHook(std::function<void(const std::shared_ptr<IVMRProfileManager>&)> hook)
{
    std::lock_guard<std::mutex> lock(profileOpenHookMutex);
    profileOpenHook = std::move(hook);
}

bool VMRSoloApp::Initialize(int argc, char** argv)
{
    try {
        return Start(argc, argv);
    } catch (...) {
        // Whatever threw, the program did not start; the caller logs it and ends the program.
        failedStartStatus_ = 1;
        throw;
    }
}

bool VMRSoloApp::Start(int argc, char** argv)
{
    SetAppInfo(std::make_shared<VMRAppInfo>());
    const std::string hostDataFolder = PrepareDataFolder();
    const std::u16string dataFolder = GetAppInfo()->GetAppDataFolder();
    InstallTopLevelExceptionFilter(hostDataFolder);
    // Opened before the command line is parsed, because the autostartAllowed hook reads these
    // preferences, as does the agreement check later.
    DraveneCommon::GetAppPreferences()->OpenFile(Joined(dataFolder, u".preferences"));
    // The installation's OAuth clients, before anything can sign in or refresh a token.
    DraveneCommon::LoadOAuthClientSettings(*DraveneCommon::GetAppPreferences());

    StartOptions options;
    CommandLineHooks hooks;
    hooks.sleepSeconds = [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
    hooks.autostartAllowed = [] {
        // Starts as true and returns to true on an exception, so an unreadable preference does not
        // block an autostart.
        bool allowed = true;
        try {
            DraveneCommon::GetAppPreferences()->GetValue<bool>("com.orvane.autostart", allowed);
        } catch (...) {
            allowed = true;
        }
        return allowed;
    };
    const CommandLineResult parsed = ParseCommandLine(argc, argv, options, hooks);
    autostart_ = options.autostart;
    nomapi_ = options.noMapi;
    if (parsed != CommandLineResult::Proceed) {
        // The conventional status of a command-line usage error.
        failedStartStatus_ = parsed == CommandLineResult::UsageError ? 2 : 0;
        return false;
    }

    // Taken before the agreement, the legacy data and the log file, so a second copy stops before
    // it reaches the engine's stores. An autostarted copy logs the refusal; one started by hand
    // shows it.
    if (TakeInstanceLock(hostDataFolder) == InstanceLockResult::AlreadyRunning) {
        failedStartStatus_ = 1;
        if (autostart_)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: %s\n", kAlreadyRunning);
        else
            ShowInitializationError(kAlreadyRunning);
        return false;
    }
    PostToApplication("showTray");

    // An autostart does not put the question and ends here with failedStartStatus_ still 0.
    // Otherwise a refusal gives status 1, and an acceptance is stored for the next start.
    if (!AgreementAccepted()) {
        if (autostart_)
            return false;
        if (!AskLicenseAgreement()) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: License must be accepted for application to launch\n");
            failedStartStatus_ = 1;
            return false;
        }
        DraveneCommon::GetAppPreferences()->SetString(kLicenseAgreed, "true");
    }

    PostToApplication("showSplash");
    SetSplashMessage("Initializing !");
    PrepareLegacyData(dataFolder, autostart_);
    DraveneCommon::OpenGlobalLogFile(Joined(dataFolder, u"APPLICATION_ERR_LOG.txt"));
    DV_LOG(DraveneCommon::LogAlways, "%s %s\n", DVPlatform::UseSystemZoneRules().c_str());
    CurlMultiW::Initialize();
    State().transfers = true;
    ConfigureAutoStart();
    if (!StartEngine(dataFolder)) {
        // The program did not start (a newer data folder, a profile that could not be upgraded or
        // opened, no password): whoever started it, a script or the session, learns it from the status.
        failedStartStatus_ = 1;
        return false;
    }
    return true;
}

// Can return false at many points without undoing its earlier steps; apart from the savepoint,
// that is left to Terminate.
bool VMRSoloApp::StartEngine(const std::u16string& dataFolder)
{
    SoloState& state = State();
    // Opening a profile creates its stores: every kind must be known first.
    RegisterEngineCreators();

    auto security = std::make_shared<AppSecurityManager>(Joined(dataFolder, u"KeyChain"));
    SetAppSecurityManager(security);
    // Published before UnlockApplication runs, because that method looks for the stored
    // application key through GetSecureKeychainStorage.
    state.keychain = std::make_unique<DVSecureKeychainStorage>(Joined(dataFolder, u"SecureStorage"), kKeychainIdentifier);
    DraveneMIMEEngineCommon::SetSecureKeychainStorage(state.keychain.get());
    auto agentManager = std::make_shared<VMRStandaloneAgentManager>(dataFolder);
    SetAgentManager(agentManager);

    if (!nomapi_)
        InitializeMAPIThreads();
    if (!security->IsUnlocked() && !UnlockApplication()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to unlock VMRApp with password\n");
        return false;
    }

    UIActivityHandler::Create();
    PublishDashboardProgressPresenters();
    SetActivitySources(MakeEngineActivitySources());
    state.activityCentre = true;
    RegisterSignInPresenters();
    state.signInPresenters = true;

    // Read before Initialize and kept, since the upgrade decisions further down use the version
    // found at start. If the program's version were 40, a stored 41 would be refused here, 40
    // would skip the upgrade, and 39 would go on to UpgradeProfiles.
    storedSchemaVersion_ = agentManager->GetDatabaseSchemaVersion();
    if (storedSchemaVersion_ > DraveneCommon::kDBSchemaVersion) {
        if (!autostart_) {
            ShowInitializationError(
                "ERROR: Application settings have been upgraded by a newer version of Velmoor but you are running an "
                "older version. So please update Velmoor to a newer version to avoid this error or contact for support "
                "at " + SupportEmail() + ".");
        }
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ERROR: Application downgraded. Required DB_SCHEMA_FREEZE: %d\n",
               storedSchemaVersion_);
        return false;
    }

    if (!nomapi_)
        ProbeMAPI();
    if (agentManager->Initialize() != 0)
        return false;
    if (storedSchemaVersion_ < DraveneCommon::kDBSchemaVersion)
        SetSplashMessage("Upgrading agent-database!");

    state.usbManager = std::make_shared<AutoSnapshotUSBManager>(agentManager->GetDatabase());
    SetAutoSnapshotUSBManager(state.usbManager);
    USBDriveWatcherLocal::WinUSBDriveWatcher::Instance()->RegisterHandler(state.usbManager);
    // The start waits for the GUI thread here, so that thread must not itself be waiting for the
    // start at this point.
    DraveneCommon::RunOnGuiThreadBlocking([] { USBDriveWatcherLocal::WinUSBDriveWatcher::Instance()->StartMonitoring(); });
    state.usbMonitoring = true;

    if (!MigrateLegacyData(dataFolder))
        return false;
    auto profileManager = LocalProfileManager();
    // Checked for the rest of the method and also for UpgradeProfiles, which fetches the manager
    // again and uses it without a test of its own.
    if (!profileManager)
        return false;
    if (storedSchemaVersion_ < DraveneCommon::kDBSchemaVersion && !UpgradeProfiles())
        return false;

    // Opened after UpgradeProfiles, so the new version is written only when the upgrade succeeded
    // or was not needed. A return or exception before Release undoes the write, and the next start
    // upgrades again.
    DraveneCommon::SQLiteSavepoint savepoint(agentManager->GetDatabase(), "VMRSOLO_AGENTINIT", false);
    DraveneCommon::WriteDBSchemaVersion(agentManager->GetDatabase());
    {
        std::lock_guard<std::mutex> lock(profileOpenHookMutex);
        if (profileOpenHook)
            profileOpenHook(profileManager);
    }
    if (profileManager->OpenAllProfiles(nullptr, nullptr, nullptr, 0) != 0)
        return false;  // the savepoint rolls the schema version back

    // The suffix extends the folder name itself, so the target is a sibling: C:\Data gives
    // C:\Data_RESTORE. It is removed only after OpenAllProfiles has succeeded, and a file-system
    // error during removal does not end the start.
    const std::u16string restoreFolder = dataFolder + u"_RESTORE";
    try {
        std::error_code ignored;
        std::filesystem::remove_all(HostPath(restoreFolder), ignored);
    } catch (...) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to remove legacy data. It can be deleted manually.\n");
    }

    const std::u16string tasksFolder = Joined(dataFolder, u"com.orvane.apptasks");
    std::error_code created;
    std::filesystem::create_directories(HostPath(tasksFolder), created);
    // The restore and delete tasks reach the profiles through this seam; it is filled before the
    // stored tasks are scheduled, so a task resumed at start finds its profiles.
    SetTaskAgentManager(MakeAgentTaskServices());
    auto taskManager = MakeStartTaskManager();
    SetAppTaskManager(taskManager);
    taskManager->OpenFile(Joined(tasksFolder, u"orvane.tasks"), tasksFolder);
    taskManager->ScheduleAllTasks(false);
    // From here on the schema version stays written; a dashboard failure below still returns false
    // but does not undo it.
    savepoint.Release();

    try {
        auto activity = UIActivityHandler::GetInstance();
        // An autostart initialises the activity handler too, but opens no dashboard.
        // askedForPassword_ tells OpenDashboard whether this start prompted the user.
        if (activity)
            activity->Initialize();
        if (!autostart_) {
            PostToApplication("endSplash");
            if (activity)
                activity->OpenDashboard(askedForPassword_);
        }
    } catch (...) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unknown error when initializing dashboard\n");
        return false;
    }
    return true;
}

// Tries the key saved in secure storage first, and asks the user only when there is none or the
// key chain rejects it. An autostart takes the same path, so the prompt can appear then too.
bool VMRSoloApp::UnlockApplication()
{
    auto security = std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager());
    if (!security)
        return false;
    std::string entry = AppKeyChainEntry();
    std::string storedKey;
    if (auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage()) {
        std::string key = entry;
        const int read = keychain->GetValue(key, storedKey, nullptr, false, false, nullptr, nullptr);
        // Discards whatever a failed read left behind, so that it is not tried as a key.
        if (read != 0)
            storedKey.clear();
    }
    if (!storedKey.empty() && security->Unlock(storedKey) == 0)
        return true;
    // The splash gives way to the prompt and returns only after success. A true result from
    // Authenticate is not enough alone: the key chain must also report that it is unlocked.
    PostToApplication("endSplash");
    askedForPassword_ = true;
    if (!LoginPasswordWorkflow::Authenticate(true, entry) || !security->IsUnlocked())
        return false;
    PostToApplication("showSplash");
    return true;
}

// Stops at the first failure. Profiles upgraded by then are not taken back here, and because
// StartEngine has not yet written the new schema version, the next start calls UpgradeProfile on
// them again.
bool VMRSoloApp::UpgradeProfiles()
{
    auto profileManager = LocalProfileManager();
    for (auto& profile : profileManager->GetProfiles([](ProfilePtr) { return true; })) {
        auto base = std::dynamic_pointer_cast<VMRProfileBase>(profile);
        if (!base)
            continue;
        const std::string name = DraveneStringUtilities::WideToUTF8(base->GetProfileName());
        SetSplashMessage("Upgrading Profile: " + name);
        if (base->UpgradeProfile() != 0) {
            auto info = GetAppInfo();
            const std::string logPath = info ? HostPath(Joined(info->GetAppDataFolder(), u"APPLICATION_ERR_LOG.txt")) : "";
            ShowInitializationError("Failed to upgrade Profiles: " + name + "\n\nPlease contact for support at " +
                                    SupportEmail() + " and provide application error log at following path:\n" +
                                    logPath);
            return false;
        }
    }
    return true;
}

// Runs after a complete start or a partial one, so steps test for what exists. Users go before
// what they use: prompts and exports, then tasks, then agents and spaces, and only then transfers,
// timers and key storage.
void VMRSoloApp::Terminate()
{
    SoloState& state = State();
    auto taskManager = GetAppTaskManager();
    auto agentManager = GetAgentManager();
    auto spaceManager = GetSpaceManager();

    // Each step logs only what it took down: a start refused early (another copy running, a
    // usage error) started none of it, and its log must not claim otherwise.
    // A task blocked in a sign-in prompt would keep the task manager's close waiting on this
    // (the GUI) thread, which the prompt itself needs: the prompts are answered first.
    ShutdownSignInPresenters();
    if (state.signInPresenters) {
        state.signInPresenters = false;
        DV_LOG(DraveneCommon::LogAlways, "%s VMRSoloApp::Terminate - sign-in prompts closed\n");
    }

    // A quit from the tray has stopped the exports already; any other way of ending stops them
    // here, before the stores they read close.
    if (DraveneMIMEEngineCommon::AnyExportRunning() &&
        DraveneMIMEEngineCommon::StopRunningExportsForQuit(std::chrono::seconds(10)))
        DV_LOG(DraveneCommon::LogAlways, "%s VMRSoloApp::Terminate - exports stopped\n");

    // Remembered now because the two blocks below clear both values before the log line is
    // decided.
    const bool usb = state.usbMonitoring || state.usbManager;
    if (state.usbMonitoring) {
        USBDriveWatcherLocal::WinUSBDriveWatcher::Instance()->StopMonitoring();
        state.usbMonitoring = false;
    }
    if (state.usbManager) {
        USBDriveWatcherLocal::WinUSBDriveWatcher::Instance()->UnregisterHandler(state.usbManager);
        SetAutoSnapshotUSBManager(nullptr);
        state.usbManager.reset();
    }
    if (usb)
        DV_LOG(DraveneCommon::LogAlways, "%s VMRSoloApp::Terminate - USB monitoring stopped\n");
    // Closed before SetTaskAgentManager(nullptr), because tasks reach their profiles through that
    // seam. A null pointer or another implementation skips the call.
    if (auto manager = std::dynamic_pointer_cast<AppTaskManager>(taskManager))
        manager->Close();
    SetAppTaskManager(nullptr);
    SetTaskAgentManager(nullptr);
    if (taskManager)
        DV_LOG(DraveneCommon::LogAlways, "%s VMRSoloApp::Terminate - app tasks closed\n");
    // Terminates the agent (its profiles first), the spaces and the database.
    if (agentManager)
        SetAgentManager(nullptr);
    SetProfileSpaces(nullptr);
    SetSpaceManager(nullptr);
    if (agentManager || spaceManager)
        DV_LOG(DraveneCommon::LogAlways, "%s VMRSoloApp::Terminate - agents and spaces shut down\n");

    UninitializeMAPIThreads();
    // Held until tasks and agents are down, so another copy is refused while this one is still
    // closing them.
    if (HoldsInstanceLock()) {
        ReleaseInstanceLock();
        DV_LOG(DraveneCommon::LogAlways, "%s VMRSoloApp::Terminate - instance lock released\n");
    }
    if (state.transfers) {
        CurlMultiW::Shutdown();
        state.transfers = false;
    }
    DraveneMIMEEngineCommon::ShutdownTimerScheduler();
    if (state.activityCentre) {
        UnpublishDashboardProgressPresenters();
        UIActivityHandler::Shutdown();
        SetActivitySources(nullptr);
        state.activityCentre = false;
    }
    // Withdraws the raw pointer before the object behind it is destroyed, and leaves alone a
    // storage that something else has published.
    if (DraveneMIMEEngineCommon::GetSecureKeychainStorage() == state.keychain.get())
        DraveneMIMEEngineCommon::SetSecureKeychainStorage(nullptr);
    state.keychain.reset();
    SetAppSecurityManager(nullptr);
}

}  // namespace VMRAppCommon
