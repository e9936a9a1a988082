// The sign-in windows without a screen: an activity shell that records every window it is asked
// to load and plays the window's part (a close request hides it, and the model hears so), and a
// worker that runs one prompt of a presenter the way the key chain does.
#pragma once

#include <QObject>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "streams/security/IAuthenticationUIPresenter.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/workflows/ActivityShell.h"

namespace VelmoorUiTest {

class CapturingShell : public VMRAppCommon::IActivityShell {
public:
    struct Load {
        std::string url;
        std::string contextName;
        DVBaseWindowModel* window = nullptr;
    };

    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem>, bool) override {}
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem>) override {}
    void SetDashboardOpener(std::function<void()>) override {}
    void ActivateMainWindow() override {}
    bool IsMainWindowVisible() override { return false; }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return {}; }
    void OnAppTerminating(std::function<void()>) override {}

    bool LoadQml(const std::string& url, const std::string& contextName, QObject* viewModel) override
    {
        auto* window = qobject_cast<DVBaseWindowModel*>(viewModel);
        if (window != nullptr) {
            // The window: shown at once, hidden when asked to close (once).
            QObject::connect(window, &DVBaseWindowModel::windowShouldClose, window, [window] {
                if (window->property("testShown").toBool()) {
                    window->setProperty("testShown", false);
                    Q_EMIT window->visibilityChanged(false);
                }
            });
            window->setProperty("testShown", true);
        }
        std::lock_guard<std::mutex> hold(lock_);
        loads_.push_back({url, contextName, window});
        return true;
    }

    std::vector<Load> Loads()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return loads_;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return loads_.size();
    }

private:
    std::mutex lock_;
    std::vector<Load> loads_;
};

// Installs the shell for one test.
class ScopedShell {
public:
    ScopedShell() : shell(std::make_shared<CapturingShell>()) { VMRAppCommon::SetActivityShell(shell); }
    ~ScopedShell() { VMRAppCommon::SetActivityShell(nullptr); }
    std::shared_ptr<CapturingShell> shell;
};

// One prompt of the presenter on a worker thread, as the key chain runs it.
class PromptOnWorker {
public:
    PromptOnWorker(std::shared_ptr<DraveneMIMEEngineCommon::IAuthenticationUIPresenter> presenter, std::string user,
                   bool allowUserEdit, bool repeat = false)
        : user(std::move(user)), secret("untouched")
    {
        worker_ = std::thread([this, presenter, allowUserEdit, repeat] {
            presenter->BeginAuthenticationUI();
            if (repeat)
                presenter->ShowAuthenticationError();
            result = presenter->GetAuthenticationDetails(this->user, secret, allowUserEdit);
            presenter->EndAuthenticationUI();
            done = true;
        });
    }
    ~PromptOnWorker() { Join(); }
    void Join()
    {
        if (worker_.joinable())
            worker_.join();
    }

    std::string user;
    std::string secret;
    bool result = false;
    std::atomic<bool> done {false};

private:
    std::thread worker_;
};

}  // namespace VelmoorUiTest
