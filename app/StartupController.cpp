#include "app/StartupController.h"

#include "app/CommandLine.h"
#include "app/LaunchError.h"
#include "app/ShellServices.h"
#include "app/VMRApp.h"
#include "app/VMRAppInfo.h"
#include "cloud/dropbox/DropboxDrive.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "cloud/onedrive/OneDrive.h"
#include "cloud/pcloud/PCloudDrive.h"
#include "core/appinfo/IAppInfo.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"

#include <QMetaObject>

#include <chrono>
#include <mutex>
#include <thread>

namespace VMRAppCommon {

namespace {

std::mutex& ControllerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IStartupController>& ControllerSlot()
{
    static std::shared_ptr<IStartupController> slot = std::make_shared<ShellStartup>();
    return slot;
}

constexpr const char* kAlreadyRunning =
    "Application is already running. Please check System Tray or Status Bar for Velmoor Icon";

}  // namespace

std::shared_ptr<IStartupController> GetStartupController()
{
    std::lock_guard<std::mutex> guard(ControllerMutex());
    return ControllerSlot();
}

void SetStartupController(std::shared_ptr<IStartupController> controller)
{
    std::lock_guard<std::mutex> guard(ControllerMutex());
    ControllerSlot() = std::move(controller);
}

bool ShellStartup::Initialize(int argc, char** argv)
{
    SetAppInfo(std::make_shared<VMRAppInfo>());
    const std::string dataFolder = PrepareDataFolder();
    InstallTopLevelExceptionFilter(dataFolder);
    DraveneCommon::GetAppPreferences()->OpenFile(GetAppInfo()->GetAppDataFolder() + u"\\.preferences");

    StartOptions options;
    CommandLineHooks hooks;
    hooks.sleepSeconds = [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
    hooks.autostartAllowed = [] {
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
    if (parsed != CommandLineResult::Proceed)
        return false;

    if (TakeInstanceLock(dataFolder) == InstanceLockResult::AlreadyRunning) {
        if (autostart_)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: %s\n", kAlreadyRunning);
        else
            ShowInitializationError(kAlreadyRunning);
        return false;
    }
    if (!autostart_ && VMRApp::Instance())
        QMetaObject::invokeMethod(VMRApp::Instance(), "showSplash", Qt::QueuedConnection);
    DraveneCommon::OpenGlobalLogFile(GetAppInfo()->GetAppDataFolder() + u"\\APPLICATION_ERR_LOG.txt");
    // Spaces on the four cloud services open their drives through these creators.
    RegisterGoogleDrive();
    RegisterOneDrive();
    RegisterDropboxDrive();
    RegisterPCloudDrive();
    ConfigureAutoStart();
    return true;
}

void ShellStartup::Terminate()
{
    if (HoldsInstanceLock())
        ReleaseInstanceLock();
}

}  // namespace VMRAppCommon
