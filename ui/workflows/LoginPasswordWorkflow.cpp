#include "ui/workflows/LoginPasswordWorkflow.h"

#include "agents/security/AppSecurityManager.h"
#include "core/log/GlobalLog.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "streams/security/SecureStorage.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"

#include <condition_variable>
#include <mutex>

namespace VMRAppCommon {

namespace {

// What the window hands to the waiting thread.
struct PasswordWindowState {
    std::mutex lock;
    std::condition_variable changed;
    bool loginClicked = false;
    bool closed = false;
};

}  // namespace

bool LoginPasswordWorkflow::Authenticate(bool offerRemember, const std::string& keyChainEntry)
{
    auto security = std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager());
    auto shell = GetActivityShell();
    if (!security || !shell)
        return false;
    auto state = std::make_shared<PasswordWindowState>();
    auto windowModel = MakeViewModel<DVBaseWindowModel>("anonymous", "");
    auto workflowModel = MakeViewModel<DVWorkflowViewModel>();
    auto passwordModel = MakeViewModel<PasswordEntryViewModel>(
        "Enter Password", "Please enter the application password to continue.", offerRemember);
    std::weak_ptr<DVBaseWindowModel> weakWindow = windowModel;
    passwordModel->SetLoginHandler([state] {
        std::lock_guard<std::mutex> guard(state->lock);
        state->loginClicked = true;
        state->changed.notify_all();
    });
    passwordModel->SetAuxButton("Cancel", [weakWindow] {
        if (auto window = weakWindow.lock())
            window->RequestClose();
    });
    windowModel->OnVisibilityChanged([state] {
        std::lock_guard<std::mutex> guard(state->lock);
        state->closed = true;
        state->changed.notify_all();
    });
    windowModel->SetActiveView(DVWorkflowViewModel::kDecorativeView, workflowModel);
    workflowModel->PushView("qrc:/PasswordEntryView.qml", passwordModel);
    workflowModel->SetTitle("Enter Password");
    if (!shell->LoadQml("qrc:/DVBaseWindow.qml", "windowModel", windowModel.get()))
        return false;

    for (;;) {
        {
            std::unique_lock<std::mutex> wait(state->lock);
            state->changed.wait(wait, [&state] { return state->loginClicked || state->closed; });
            if (state->closed)
                return false;
            state->loginClicked = false;
        }
        const std::string password = passwordModel->GetPassword();
        if (!password.empty() && security->Unlock(password) == 0) {
            if (offerRemember && passwordModel->GetRememberPassword()) {
                auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
                if (!keychain || keychain->SetValue(keyChainEntry, password) != 0)
                    DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to remember the application password\n");
            }
            windowModel->RequestClose();
            return true;
        }
        passwordModel->SetErrorMessage("Invalid password. Please try again.");
    }
}

}  // namespace VMRAppCommon
