/*
 * Runs VMRApp::Initialize on a worker thread against a substitute start-up controller, and checks
 * what reaches the GUI thread: the end of the splash, the termination signal, the application's
 * names and the log. The controller and the application info are process-wide, so ControllerScope
 * puts the former back and the tests that set the latter clear it. Other cases delete the
 * application object in the middle of a start, and show the launch error window while its caller
 * waits. The GUI thread has to keep handling events while a worker depends on it.
 */
#include "app/LaunchError.h"
#include "app/StartupController.h"
#include "app/VMRApp.h"
#include "app/VMRAppInfo.h"
#include "core/threads/ThreadHelpers.h"
#include "ui/framework/DVBaseWindowModel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "tests/app/gui/AppGuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using VMRAppCommon::VMRApp;
using VelmoorAppTest::UntilTrue;

// A controller double: answers as told, or throws.
class ControllerDouble : public VMRAppCommon::IStartupController {
public:
    enum class Outcome { Succeed, Fail, Throw };
    explicit ControllerDouble(Outcome outcome, std::function<void()> during = nullptr)
        : outcome_(outcome), during_(std::move(during))
    {
    }
    // The during hook runs first, whatever the outcome, so a test can change the surroundings
    // while the start is under way. Only a successful outcome installs application info, and a
    // throw leaves before that.
    bool Initialize(int, char**) override
    {
        if (during_)
            during_();
        if (outcome_ == Outcome::Throw)
            throw std::runtime_error("start-up broke");
        if (outcome_ == Outcome::Succeed)
            VMRAppCommon::SetAppInfo(std::make_shared<VMRAppCommon::VMRAppInfo>());
        return outcome_ == Outcome::Succeed;
    }
    void Terminate() override {}
    bool IsAutostart() const override { return false; }

private:
    Outcome outcome_;
    std::function<void()> during_;
};

// Installs a ControllerDouble for the length of a scope. The member previous is initialized before
// the constructor body replaces the controller, so the destructor can restore it even when an
// ASSERT leaves the test early.
struct ControllerScope {
    explicit ControllerScope(ControllerDouble::Outcome outcome, std::function<void()> during = nullptr)
        : previous(VMRAppCommon::GetStartupController())
    {
        VMRAppCommon::SetStartupController(std::make_shared<ControllerDouble>(outcome, std::move(during)));
    }
    ~ControllerScope() { VMRAppCommon::SetStartupController(previous); }
    std::shared_ptr<VMRAppCommon::IStartupController> previous;
};

TEST(Startup, OutcomesOfTheController)
{
    struct Case {
        ControllerDouble::Outcome outcome;
        int endSplash;
        int terminating;
        const char* logLine;
    };
    // Failing and throwing end alike, with one appIsTerminating and no endSplash, and differ only
    // in the log line. Succeed comes last, so the names checked after the loop are read after a
    // successful start.
    const Case cases[] = {
        {ControllerDouble::Outcome::Fail, 0, 1, "ERROR: VMRApp::Initialize - Unable to initialize app"},
        {ControllerDouble::Outcome::Throw, 0, 1, "An Exception occurred during initialization, terminating"},
        {ControllerDouble::Outcome::Succeed, 1, 0, "VMRApp::Initialize - Complete"},
    };
    for (const Case& c : cases) {
        ControllerScope scope(c.outcome);
        VelmoorTest::LogCapture log(500);
        QSignalSpy endSplash(VMRApp::Instance(), &VMRApp::endSplash);
        QSignalSpy terminating(VMRApp::Instance(), &VMRApp::appIsTerminating);
        // Static storage lets the lambda below use argv without capturing it.
        static char name[] = "velmoor";
        static char* argv[] = {name, nullptr};
        VelmoorAppTest::OnWorker([] { VMRApp::Initialize(1, argv); });
        VelmoorAppTest::DrainEvents();
        EXPECT_EQ(endSplash.count(), c.endSplash) << c.logLine;
        EXPECT_EQ(terminating.count(), c.terminating) << c.logLine;
        EXPECT_EQ(log.Count(c.logLine), 1u) << log.Text();
    }
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Velmoor");
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Orvane");
    EXPECT_EQ(QCoreApplication::organizationDomain().toStdString(), "com.orvane");
    EXPECT_EQ(QCoreApplication::applicationVersion().toStdString(), "2.0");
    // Clears the info that the Succeed case installed, so that later tests do not see it.
    VMRAppCommon::SetAppInfo(nullptr);
}

// The program may end, and its application object go, while the start still runs (the host asked
// it to end): what the start hands over afterwards finds no object and is dropped, as is the
// failed start's end. It used to be queued on the deleted object.
TEST(Startup, WhatTheStartHandsOverAfterTheApplicationObjectWentIsDropped)
{
    for (const auto outcome : {ControllerDouble::Outcome::Succeed, ControllerDouble::Outcome::Fail}) {
        // A marker value: if the start's handover still ran after the object was deleted, the name
        // would no longer be "before".
        QCoreApplication::setApplicationName(QStringLiteral("before"));
        ControllerScope scope(outcome, [] {
            // The start thread waits here until the GUI thread has deleted the object, so the
            // deletion is complete before the controller returns its outcome.
            DraveneCommon::RunOnGuiThreadBlocking([] { delete VMRApp::Instance(); });
        });
        std::atomic<bool> done {false};
        std::thread start([&done] {
            static char name[] = "velmoor";
            static char* argv[] = {name, nullptr};
            VMRApp::Initialize(1, argv);
            done = true;
        });
        // Waiting comes before join because the start thread needs the GUI thread for the
        // deletion; joining at once would leave each waiting for the other.
        const bool ended = UntilTrue([&done] { return done.load(); });
        start.join();
        // Checked only after join, since ASSERT_TRUE returns from the test and destroying a thread
        // that is still joinable terminates the process.
        ASSERT_TRUE(ended);
        VelmoorAppTest::DrainEvents();
        EXPECT_EQ(VMRApp::Instance(), nullptr);
        EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "before");
        // The other tests go on with an application object as the program makes it.
        (new VMRApp(qApp, "Velmoor - Solo"))->LoadWindows();
    }
    VMRAppCommon::SetAppInfo(nullptr);
}

// Finds the first visible Quick window whose windowModel has the id "anonymous". A window without
// that property gives a null model and is passed over; null is returned when none matches, so
// callers can poll.
QQuickWindow* LaunchErrorWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible())
            continue;
        auto* model = qobject_cast<DVBaseWindowModel*>(quick->property("windowModel").value<QObject*>());
        if (model && model->GetWindowId() == "anonymous")
            return quick;
    }
    return nullptr;
}

TEST(Startup, LaunchErrorEndsTheSplashAndReturnsWhenClosed)
{
    QSignalSpy endSplash(VMRApp::Instance(), &VMRApp::endSplash);
    // -1 means no window seen yet. The first poll that finds the window stores the endSplash
    // count, so the 1 expected below shows that the splash had ended by the time the window was
    // found.
    int endSplashBeforeWindow = -1;
    // ShowInitializationError blocks its caller until the window is closed, so it runs on another
    // thread and leaves this one free to show the window.
    auto shown = std::async(std::launch::async, [] {
        VMRAppCommon::ShowInitializationError(
            "Application is already running. Please check System Tray or Status Bar for Velmoor Icon");
    });
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(UntilTrue([&] {
        window = LaunchErrorWindow();
        if (window && endSplashBeforeWindow < 0)
            endSplashBeforeWindow = endSplash.count();
        return window != nullptr;
    }));
    EXPECT_EQ(endSplashBeforeWindow, 1);
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);  // still waiting
    // The window's own close button returns just as "Ok" does.
    window->close();
    ASSERT_TRUE(UntilTrue([&] { return shown.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    VelmoorAppTest::DrainEvents();
}

}  // namespace
