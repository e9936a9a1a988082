// The process of the export crash tests: starts the engine in a data folder as the program does and
// exports the first profile's whole backup from its card, as the views drive the export, into a
// directory. It prints "EXPORTING" once the run's progress page shows and "DONE <result>" when
// the log shows; the parent kills it in between.
//
// Arguments: data folder, export directory, the target's key ("generic.eml.file").
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QUrl>

#include "core/threads/ThreadTargets.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "streams/MimeLibrary.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/RetrieveWorkflow.h"

namespace {

// Processes GUI events until the condition holds; false after ten minutes.
bool ProcessUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& view)
{
    auto stack = view->GetStack();
    return stack.empty() ? std::string() : stack.back().view;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATA DIRECTORY TARGET\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QObject mainObject;
    QThread notificationThread;
    notificationThread.start();
    notificationThread.moveToThread(&notificationThread);
    DraveneCommon::SetMainThreadObject(&mainObject);
    DraveneCommon::SetNotificationThreadObject(&notificationThread);
    DraveneMIMEEngineCommon::InitMimeLibrary();

    int result = 2;
    {
        VelmoorTest::EngineStart engine {std::filesystem::path(argv[1])};
        const bool started = engine.Start() == 0;
        const auto profiles = started ? engine.ProfileManager()->GetProfiles([](VMRAppCommon::ProfilePtr) { return true; })
                                      : decltype(engine.ProfileManager()->GetProfiles({})) {};
        if (!profiles.empty()) {
            auto workflow = VMRAppCommon::RetrieveWorkflow::Create(false);
            workflow->profiles = {profiles.front()};
            workflow->exportStartHook = [] {
                std::printf("EXPORTING\n");
                std::fflush(stdout);
            };
            auto view = workflow->GetWorkflowViewModel();
            workflow->GetModeList()->handleItemSelection("export.");
            workflow->GetTargetList()->handleItemSelection(QString::fromStdString(std::string("export.") + argv[3]));
            if (ProcessUntil([&] { return TopView(view) == "qrc:/StoreContentView.qml"; })) {
                workflow->GetFolderChoice()->handleActionClicked();
                workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
                if (ProcessUntil([&] { return TopView(view) == "qrc:/LogView.qml"; }))
                    result = 0;
            }
            std::weak_ptr<VMRAppCommon::RetrieveWorkflow> gone = workflow;
            view.reset();
            workflow.reset();
            ProcessUntil([&] { return gone.expired(); });
        }
    }
    std::printf("DONE %d\n", result);
    std::fflush(stdout);
    DraveneCommon::SetMainThreadObject(nullptr);
    DraveneCommon::SetNotificationThreadObject(nullptr);
    notificationThread.quit();
    notificationThread.wait();
    return result;
}
