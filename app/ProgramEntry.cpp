#include "app/ProgramEntry.h"

#include "app/CommandLine.h"
#include "app/StartupController.h"
#include "app/TestControl.h"
#include "app/VMRApp.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLibrary.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/SessionEndSignals.h"
#include "platform/ZoneRules.h"

#include <QApplication>

namespace VMRAppCommon {

std::shared_ptr<QApplication> PrepareProgram(int& argc, char** argv)
{
    // Before anything else can copy it: the launch password never stays in the process list.
    ScrubPasswordArguments(argc, argv);
    // Before the first zone is made: zones made earlier would keep ICU's built-in rules.
    DVPlatform::UseSystemZoneRules();
    // Before the first database is opened.
    if (!DraveneCommon::ConfigureSQLiteLibrary())
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PrepareProgram - SQLite was in use before it was configured\n");
    // COM has no counterpart here.
    return CreateApplication(argc, argv, "Velmoor - Solo", ApplicationWindows::LoadWhenRun);
}

int VelmoorMain(int argc, char** argv)
{
    std::shared_ptr<QApplication> application = PrepareProgram(argc, argv);
    return RunProgram(application, argc, argv);
}

int RunProgram(const std::shared_ptr<QApplication>& application, int argc, char** argv)
{
    if (!application) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: VMRApp::Initialize - Unable to initialize UI\n");
        return -1;
    }
    DraveneCommon::RunDetached([argc, argv] { VMRApp::Initialize(argc, argv); });
    // While the start-up thread opens the data folder: neither waits for the other.
    VMRApp::Instance()->LoadWindows();
    VMRApp::Instance()->OnAboutToQuit([] {
        if (auto controller = GetStartupController())
            controller->Terminate();
    });
    StartTestControl();
    // The host's request to end (log-out, a service stop, Ctrl+C) takes the same road as the
    // tray's Quit, so prompts close, running tasks are stored to resume and the lock is released.
    DVPlatform::InstallSessionEndHandler([](int signal) {
        DV_LOG(DraveneCommon::LogAlways, "%s Quit requested by the host (signal %d).\n", signal);
        DraveneCommon::PostToGuiThread([] {
            if (VMRApp* application = VMRApp::Instance())
                application->exitApplication();
        });
    });
    DV_LOG(DraveneCommon::LogAlways, "%s Starting event loop.\n");
    const int status = application->exec();
    // A refused start quits like any other, through the event loop, which reports 0.
    if (auto controller = GetStartupController(); controller && controller->FailedStartStatus() != 0)
        return controller->FailedStartStatus();
    return status;
}

}  // namespace VMRAppCommon
