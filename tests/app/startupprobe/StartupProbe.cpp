// The real program with the whole start-up controller, for the start-up tests: it answers the
// agreement window and closes launch-error windows as told, and writes what it saw to a report
// file (standard output goes into the program's log once the start opens it). Environment:
//   VELMOOR_PROBE_REPORT     the report file (one line per event)
//   VELMOOR_PROBE_AGREEMENT  "accept" or "decline" (absent: leave the window open)
//   VELMOOR_PROBE_QUIT       "1": quit once the start has succeeded
//   VELMOOR_PROBE_PASSWORD   typed into the application-password window (a refused one closes the window)
//   VELMOOR_PROBE_REMEMBER   "1": ask the password window to remember it
//   VELMOOR_PROBE_LEGACY_FAIL "profile" or "commit": the legacy profile move stops at that step
//   VELMOOR_PROBE_CLOSE_PROFILE a profile's name: that profile is terminated just before the start
//                            opens all profiles, so that it cannot upgrade or open there
//   VELMOOR_PROBE_THROW_AT_OPEN "1": the start throws just before it opens all profiles
//   VELMOOR_PROBE_HOLD_WINDOWS "1": the loading of the windows waits (inside its first load) until
//                            the start-up controller has returned
//   VELMOOR_PROBE_QUEUED_AT_END "1": once the event loop has ended, another thread leaves work
//                            queued for the GUI thread that owns an item with queued work of its own
// At the end the report tells how many MAPI calls the program made.
#include "app/ProgramEntry.h"
#include "app/LegacyDataMigration.h"
#include "app/StartupController.h"
#include "app/VMRApp.h"
#include "app/VMRSoloApp.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "platform/mapi/MAPILibrary.h"
#include "tasks/TaskServices.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/ItemObjectList.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void Report(const std::string& line)
{
    const char* path = std::getenv("VELMOOR_PROBE_REPORT");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Through the visual tree: views pushed on a stack are not QObject children of the window.
QQuickItem* FindItemBelow(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindItemBelow(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem* FindItem(QQuickWindow* window, const char* name)
{
    return FindItemBelow(window->contentItem(), QString::fromLatin1(name));
}

// Whether the tray would show this copy's icon (the offscreen platform has no tray to ask).
bool TrayIconShown()
{
    VMRAppCommon::VMRApp* app = VMRAppCommon::VMRApp::Instance();
    if (!app)
        return false;
    for (QObject* root : app->GetEngine().rootObjects()) {
        if (QObject* icon = root->findChild<QObject*>(QStringLiteral("trayIcon")))
            return icon->property("visible").toBool();
    }
    return false;
}

// Looks at the shown windows once: the agreement (its document view) and launch errors.
void WatchWindows(std::set<QQuickWindow*>& handled)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible() || handled.count(quick))
            continue;
        auto* model = qobject_cast<DVBaseWindowModel*>(quick->property("windowModel").value<QObject*>());
        if (!model || model->GetWindowId() != "anonymous")
            continue;
        if (QQuickItem* document = FindItem(quick, "documentPanel")) {
            QQuickItem* accept = FindItem(quick, "actionButton");
            QQuickItem* decline = FindItem(quick, "auxButton");
            if (!accept || !decline || accept->property("text").toString().isEmpty())
                continue;  // the buttons are not set up yet
            handled.insert(quick);
            QObject* workflow = model->GetActiveViewModel();
            const QString title = workflow ? workflow->property("title").toString() : QString();
            Report("agreement shown: " + title.toStdString() + " [" +
                   accept->property("text").toString().toStdString() + "|" +
                   decline->property("text").toString().toStdString() + "] rich text: " +
                   std::to_string(FindItem(quick, "documentText")->property("textFormat").toInt() == Qt::RichText));
            (void)document;
            const std::string answer = Setting("VELMOOR_PROBE_AGREEMENT");
            if (answer == "accept")
                QMetaObject::invokeMethod(accept, "clicked");
            else if (answer == "decline")
                QMetaObject::invokeMethod(decline, "clicked");
        } else if (QQuickItem* field = FindItem(quick, "passwordField")) {
            QObject* viewModel = nullptr;
            for (QQuickItem* item = field; item && !viewModel; item = item->parentItem())
                viewModel = item->property("viewModel").value<QObject*>();
            QQuickItem* ok = FindItem(quick, "okButton");
            if (!viewModel || !ok)
                continue;
            QQuickItem* error = FindItem(quick, "errorText");
            const QString errorText = error ? error->property("text").toString() : QString();
            if (!errorText.isEmpty()) {
                // A wrong password: give up, closing the window as the user would.
                handled.insert(quick);
                Report("password refused: " + errorText.toStdString());
                model->RequestClose();
                continue;
            }
            static std::set<QQuickWindow*> typed;
            if (typed.count(quick))
                continue;
            typed.insert(quick);
            Report("password window");
            viewModel->setProperty("password", QString::fromStdString(Setting("VELMOOR_PROBE_PASSWORD")));
            viewModel->setProperty("rememberPassword", Setting("VELMOOR_PROBE_REMEMBER") == "1");
            QMetaObject::invokeMethod(ok, "clicked");
        } else if (QQuickItem* desc = FindItem(quick, "desc")) {
            handled.insert(quick);
            Report("launch error: " + desc->property("text").toString().toStdString());
            Report(std::string("tray icon at the launch error: ") + (TrayIconShown() ? "shown" : "hidden"));
            quick->close();
        }
    }
}

// The program's own controller, marking when its start has returned.
class EndMarkingController : public VMRAppCommon::IStartupController {
public:
    explicit EndMarkingController(std::shared_ptr<VMRAppCommon::IStartupController> inner) : inner_(std::move(inner)) {}
    bool Initialize(int argc, char** argv) override
    {
        const bool started = inner_->Initialize(argc, argv);
        ended_.store(true);
        return started;
    }
    void Terminate() override { inner_->Terminate(); }
    bool IsAutostart() const override { return inner_->IsAutostart(); }
    int FailedStartStatus() const override { return inner_->FailedStartStatus(); }
    bool Ended() const { return ended_.load(); }

private:
    std::shared_ptr<VMRAppCommon::IStartupController> inner_;
    std::atomic<bool> ended_ {false};
};

}  // namespace

int main(int argc, char** argv)
{
    std::shared_ptr<QApplication> application = VMRAppCommon::PrepareProgram(argc, argv);
    if (!application)
        return -1;
    VMRAppCommon::VMRApp* app = VMRAppCommon::VMRApp::Instance();
    QObject::connect(app, &VMRAppCommon::VMRApp::showSplash, app, [] { Report("splash shown"); });
    QObject::connect(app, &VMRAppCommon::VMRApp::appIsTerminating, app, [] { Report("terminating"); });
    // The start has succeeded once the application's name is set (after the controller returned).
    auto* watcher = new QTimer(app);
    auto handled = std::make_shared<std::set<QQuickWindow*>>();
    auto started = std::make_shared<bool>(false);
    QObject::connect(watcher, &QTimer::timeout, app, [app, handled, started] {
        WatchWindows(*handled);
        if (!*started && QCoreApplication::applicationName() == QStringLiteral("Velmoor")) {
            *started = true;
            Report("started");
            // What the restore and delete tasks reach the profiles through.
            Report(std::string("task agent manager: ") + (VMRAppCommon::GetTaskAgentManager() ? "set" : "empty"));
            if (Setting("VELMOOR_PROBE_QUIT") == "1")
                app->exitApplication();
        }
    });
    watcher->start(20);
    if (const std::string failAt = Setting("VELMOOR_PROBE_LEGACY_FAIL"); !failAt.empty())
        VMRAppCommon::SetLegacyMigrationFailpoint([failAt](const char* step) { return failAt != step; });
    if (Setting("VELMOOR_PROBE_HOLD_WINDOWS") == "1") {
        auto controller = std::make_shared<EndMarkingController>(VMRAppCommon::GetStartupController());
        VMRAppCommon::SetStartupController(controller);
        auto held = std::make_shared<bool>(false);
        QObject::connect(&app->GetEngine(), &QQmlApplicationEngine::objectCreated, app, [controller, held] {
            if (*held)
                return;
            *held = true;
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!controller->Ended() && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The controller's return is the start's last step but the hand-over of its end.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Report(std::string("windows held until the start ended: ") + (controller->Ended() ? "yes" : "no"));
        }, Qt::DirectConnection);
    }
    if (const std::string closed = Setting("VELMOOR_PROBE_CLOSE_PROFILE"); !closed.empty()) {
        VMRAppCommon::SetProfileOpenHook([closed](const std::shared_ptr<VMRAppCommon::IVMRProfileManager>& manager) {
            for (const auto& profile : manager->GetProfiles([](VMRAppCommon::ProfilePtr) { return true; })) {
                if (DraveneStringUtilities::WideToUTF8(profile->GetProfileName()) == closed) {
                    profile->Terminate();
                    Report("profile closed: " + closed);
                }
            }
        });
    }
    if (Setting("VELMOOR_PROBE_THROW_AT_OPEN") == "1") {
        VMRAppCommon::SetProfileOpenHook([](const std::shared_ptr<VMRAppCommon::IVMRProfileManager>&) {
            Report("throwing at open");
            throw std::runtime_error("probe: thrown before the profiles open");
        });
    }
    const int result = VMRAppCommon::RunProgram(application, argc, argv);
    if (Setting("VELMOOR_PROBE_QUEUED_AT_END") == "1") {
        // As the notification thread's last deliveries leave it: an activity item handed to a list
        // of the GUI thread and then changed, the call that adds it holding the only reference. The
        // list stays, like one whose deletion was queued too.
        auto* list = new ItemObjectList(nullptr, nullptr);
        std::thread([list] {
            auto item = MakeViewModel<DVUINotificationItem>(std::string("probe.queued"),
                                                            DVUINotificationItem::INFO_NOTIFICATION, 0, std::string(),
                                                            std::string("Queued"), false);
            list->AddObject(item);
            item->SetDesc("changed after it was added");
        }).join();
        Report("work left queued");
    }
    Report("mapi calls: " + std::to_string(DVPlatform::MapiCallCount()));
    Report("exit " + std::to_string(result));
    return result;
}
