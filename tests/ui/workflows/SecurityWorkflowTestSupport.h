// The security workflows' surroundings on temporary files: a security manager, the application's
// preferences and an activity shell that keeps the windows it is asked to show (closing one
// reports it hidden, as the real window does).
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agents/security/AppSecurityManager.h"
#include "core/sqlite/AppPreferences.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "tests/support/TempDir.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace VelmoorUiTest {

// Calls that have no bearing on these workflows do nothing. The window list is guarded by the
// mutex, so windows can be loaded and looked up from different threads.
class RecordingShell : public VMRAppCommon::IActivityShell {
public:
    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem>, bool) override {}
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem>) override {}
    void SetDashboardOpener(std::function<void()>) override {}
    void ActivateMainWindow() override {}
    bool IsMainWindowVisible() override { return true; }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return main; }
    bool LoadQml(const std::string&, const std::string&, QObject* viewModel) override
    {
        // A view model that is not a window gives null here, yet an entry is still added, so
        // LastWindow then returns null and not an earlier window.
        auto* window = qobject_cast<DVBaseWindowModel*>(viewModel);
        if (window) {
            // The window is sender and context at once, so the connection goes away with it and
            // the captured pointer cannot outlive it.
            QObject::connect(window, &DVBaseWindowModel::windowShouldClose, window,
                             [window] { Q_EMIT window->visibilityChanged(false); });
        }
        std::lock_guard<std::mutex> hold(lock);
        windows.emplace_back(window);
        return true;
    }
    void OnAppTerminating(std::function<void()>) override {}

    // Null when nothing was loaded, and also when the last window has since been destroyed,
    // because QPointer clears itself.
    DVBaseWindowModel* LastWindow()
    {
        std::lock_guard<std::mutex> hold(lock);
        return windows.empty() ? nullptr : windows.back().data();
    }

    std::shared_ptr<DVWorkflowViewModel> main = MakeViewModel<DVWorkflowViewModel>();
    std::mutex lock;
    std::vector<QPointer<DVBaseWindowModel>> windows;
};

class SecurityWorkflowTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A failure here leaves SetUp at once; GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(DraveneCommon::GetAppPreferences()->OpenFile(
                      DraveneStringUtilities::UTF8ToWide((dir / "preferences.db").string())),
                  0);
        security = OpenSecurity();
        VMRAppCommon::SetAppSecurityManager(security);
        VMRAppCommon::SetActivityShell(shell);
    }
    void TearDown() override
    {
        // The shell and the manager are withdrawn before the preferences close, and the base
        // class, set up first, is torn down last.
        VMRAppCommon::SetActivityShell(nullptr);
        VMRAppCommon::SetAppSecurityManager(nullptr);
        DraveneCommon::GetAppPreferences()->Close();
        UiTest::TearDown();
    }
    // The path is the same on each call, which is what lets Restart find the data an earlier
    // manager wrote.
    std::shared_ptr<VMRAppCommon::AppSecurityManager> OpenSecurity()
    {
        return std::make_shared<VMRAppCommon::AppSecurityManager>(
            DraveneStringUtilities::UTF8ToWide((dir / "KeyChain").string()));
    }
    // A new manager on the same file: secured and locked, as at launch.
    void Restart()
    {
        security = OpenSecurity();
        // The installed manager must change along with the member, or the test would inspect one
        // manager while the application code used another.
        VMRAppCommon::SetAppSecurityManager(security);
    }

    // Declared before the manager and the shell, so it is destroyed after them: members go in
    // reverse order.
    VelmoorTest::TempDir dir;
    std::shared_ptr<VMRAppCommon::AppSecurityManager> security;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
};

}  // namespace VelmoorUiTest
