#include "ui/workflows/LoginPasswordWorkflow.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "agents/security/AppSecurityManager.h"
#include "agents/security/RecoveryKeyFile.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "streams/security/SecureStorage.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/LoginDelay.h"

namespace VMRAppCommon {

namespace {

constexpr char kLoginPasswordView[] = "qrc:/PasswordEntryView.qml";
constexpr char kLoginMessageView[] = "qrc:/SingleMessageView.qml";
constexpr char kLoginErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kWrongRecoveryFile[] =
    "Incorrect recovery file selected, please use the recovery file you saved when setting up your security.";

enum class WindowEvent { Login, RecoveryFile, NewPassword };

// What the window hands to the waiting thread.
struct PasswordWindowState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<WindowEvent, std::u16string>> events;
    bool closed = false;

    void Post(WindowEvent event, std::u16string argument = {})
    {
        std::lock_guard<std::mutex> guard(lock);
        events.emplace_back(event, std::move(argument));
        changed.notify_all();
    }
};

void Wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

int LoginPasswordWorkflow::ReadLoginDelay()
{
    return ReadLoginDelayState().delay;
}

void LoginPasswordWorkflow::StoreLoginDelay(int seconds)
{
    LoginDelayState state;
    if (seconds > 0) {
        state = ReadLoginDelayState();
        state.delay = std::min(seconds, kLoginDelayLimit);
        state.waitUntil = LoginClockNow() + state.delay;
    }
    StoreLoginDelayState(state);
}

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
        "", "Please enter application password to launch Velmoor", offerRemember);
    auto wrapper = MakeViewModel<DVFileDialogWrapperModel>(kLoginPasswordView, passwordModel);

    bool recoveryOffered = false;
    auto offerRecovery = [&] {
        if (recoveryOffered)
            return;
        recoveryOffered = true;
        std::weak_ptr<DVFileDialogWrapperModel> weakWrapper = wrapper;
        passwordModel->SetAuxButton("Use Recovery Key", [weakWrapper, state] {
            auto dialog = weakWrapper.lock();
            if (!dialog)
                return;
            dialog->SetTitle("Browse Recovery Key");
            dialog->SetAcceptedCallback(
                [state](const std::u16string& path) { state->Post(WindowEvent::RecoveryFile, path); });
            dialog->OpenDialog();
        });
    };

    LoginDelayState delay = ReadLoginDelayState();
    if (delay.delay > 0) {
        offerRecovery();
        if (const int left = RemainingLoginWait(delay, LoginClockNow()); left > 0)
            passwordModel->SetActionDelay(left);
    }
    passwordModel->SetLoginHandler([state] { state->Post(WindowEvent::Login); });
    windowModel->OnVisibilityChanged([state] {
        std::lock_guard<std::mutex> guard(state->lock);
        state->closed = true;
        state->changed.notify_all();
    });
    windowModel->SetActiveView(DVWorkflowViewModel::kDecorativeView, workflowModel);
    workflowModel->PushView("qrc:/DVFileDialogWrapper.qml", wrapper);
    workflowModel->SetTitle("Authentication");
    if (!shell->LoadQml("qrc:/DVBaseWindow.qml", "windowModel", windowModel.get()))
        return false;

    // Set once the recovery key unlocked the application: the password it recovered, which only
    // this thread holds and which the new password replaces.
    bool recovered = false;
    std::string recoveredPassword;
    std::shared_ptr<PasswordEntryViewModel> newPasswordModel;
    for (;;) {
        std::pair<WindowEvent, std::u16string> event;
        {
            std::unique_lock<std::mutex> wait(state->lock);
            state->changed.wait(wait, [&state] { return !state->events.empty() || state->closed; });
            if (state->closed) {
                Wipe(recoveredPassword);
                return recovered;
            }
            event = std::move(state->events.front());
            state->events.pop_front();
        }
        switch (event.first) {
        case WindowEvent::Login: {
            if (recovered)
                break;
            const int64_t now = LoginClockNow();
            delay = ReadLoginDelayState();
            // The page counts the wait down, but a click that reaches here inside it (a page
            // bypassed, or a second window) is refused all the same.
            if (const int left = RemainingLoginWait(delay, now); left > 0) {
                passwordModel->SetActionDelay(left);
                break;
            }
            std::string password = passwordModel->GetPassword();
            if (password.empty()) {
                passwordModel->SetErrorMessage("Password cannot be empty");
                break;
            }
            const bool accepted =
                security->VerifyPassword(password) == 0 && (security->IsUnlocked() || security->Unlock(password) == 0);
            if (accepted) {
                if (offerRemember && passwordModel->GetRememberPassword()) {
                    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
                    if (keychain)
                        keychain->RemoveValue(keyChainEntry);
                    if (!keychain || keychain->SetValue(keyChainEntry, password) != 0)
                        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to remember the application password\n");
                }
                Wipe(password);
                StoreLoginDelayState({});
                windowModel->RequestClose();
                return true;
            }
            Wipe(password);
            offerRecovery();
            passwordModel->SetErrorMessage("Please enter a valid password.");
            delay = AfterWrongPassword(delay, now);
            StoreLoginDelayState(delay);
            if (const int left = RemainingLoginWait(delay, now); left > 0)
                passwordModel->SetActionDelay(left);
            break;
        }
        case WindowEvent::RecoveryFile: {
            if (recovered)
                break;
            std::string keyText;
            const bool unlocked = ReadRecoveryKeyFile(DraveneStringUtilities::WideToUTF8(event.second), keyText) &&
                                  security->RecoverPassword(keyText, recoveredPassword) == 0 &&
                                  security->Unlock(recoveredPassword) == 0;
            Wipe(keyText);
            if (!unlocked) {
                Wipe(recoveredPassword);
                auto message = MakeViewModel<SingleMessageViewModel>(kWrongRecoveryFile, kLoginErrorIcon);
                std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflowModel;
                std::weak_ptr<QObject> weakMessage = message;
                message->SetAction("Continue", [weakWorkflow, weakMessage] {
                    if (auto workflow = weakWorkflow.lock())
                        workflow->PopView(weakMessage);
                });
                workflowModel->PushView(kLoginMessageView, message);
                break;
            }
            // The recovered password is never shown: the user chooses a new one at once.
            recovered = true;
            StoreLoginDelayState({});
            newPasswordModel = MakeViewModel<PasswordEntryViewModel>(
                "Set New Password",
                "Your recovery key has unlocked Velmoor. Please enter a new application password.", false);
            newPasswordModel->SetEnterConfirmPassword(true);
            newPasswordModel->SetLoginHandler([state] { state->Post(WindowEvent::NewPassword); });
            workflowModel->ReplaceView(kLoginPasswordView, newPasswordModel);
            break;
        }
        case WindowEvent::NewPassword: {
            if (!recovered || !newPasswordModel)
                break;
            std::string password = newPasswordModel->GetPassword();
            if (password.empty()) {
                newPasswordModel->SetErrorMessage("Password cannot be empty");
                break;
            }
            const int changed = security->SetPassword(recoveredPassword, password);
            Wipe(password);
            if (changed != 0) {
                newPasswordModel->SetErrorMessage("The new password could not be set. Please try again.");
                break;
            }
            Wipe(recoveredPassword);
            windowModel->RequestClose();
            return true;
        }
        }
    }
}

}  // namespace VMRAppCommon
