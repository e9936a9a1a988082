/*
 * Sets up application level security: asks for a password, makes an RSA key pair on a detached
 * thread, has the user save the private key to a file, and only then registers the public key and
 * the password with the security manager. The pages drive the flow through handlers that hold weak
 * references, and each handler leads to the next step. The key pair and the password page stay in
 * the workflow object until the save, which needs them all. A refused set-up or a failed step ends
 * in an error message, and acknowledging it ends the workflow as failed.
 */
#include "ui/workflows/SecuritySetupWorkflow.h"

#include <filesystem>
#include <system_error>

#include "agents/security/AppSecurityManager.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/PrivateFile.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "streams/security/RSAEncryption.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/KeyExportViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kSetupPasswordView[] = "qrc:/PasswordEntryView.qml";
constexpr char kSetupMessageView[] = "qrc:/SingleMessageView.qml";
constexpr char kSetupErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kSetupWarningIcon[] = "qrc:/Common/Resources/warning_64.png";
constexpr char kPrompt[] =
    "Velmoor encrypts the backups of the profiles you secure. Please enter an Application Level password: with it, "
    "or with the recovery key made next, those backups can be opened, and without either they cannot be read. It "
    "is recommended that you should create a strong password.";
constexpr char kAlreadySecured[] =
    "Application level security is already set up. Change the application password from the preferences "
    "instead.";
constexpr char kKeyPairFailed[] = "An error occurred while generating an encryption key-pair. Please try again.";
constexpr char kSaveFailed[] = "An error occurred while saving your recovery key info. Please try again.";

// Null when there is no manager or when it is of another type, so callers test the result before
// using it.
std::shared_ptr<AppSecurityManager> Security()
{
    return std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager());
}

}  // namespace

std::shared_ptr<SecuritySetupWorkflow> SecuritySetupWorkflow::Create()
{
    // Begin runs after construction because it calls weak_from_this, which yields an empty pointer
    // until a shared_ptr owns the object.
    std::shared_ptr<SecuritySetupWorkflow> workflow(new SecuritySetupWorkflow());
    workflow->Begin();
    return workflow;
}

SecuritySetupWorkflow::~SecuritySetupWorkflow()
{
    std::fill(privateKey_.begin(), privateKey_.end(), '\0');
}

void SecuritySetupWorkflow::Begin()
{
    workflow_ = MakeViewModel<DVWorkflowViewModel>();
    workflow_->SetShowRibbon(true);
    workflow_->SetTitle("Security Setup");
    // A second set-up would hand the user a new key that opens nothing, and could overwrite the
    // file of the key that does: it is refused before anything is asked or written.
    auto security = Security();
    if (!security || security->IsSecured()) {
        ShowErrorAndFail(security ? kAlreadySecured : kSaveFailed);
        return;
    }
    passwordPage_ = MakeViewModel<PasswordEntryViewModel>("Security Setup", kPrompt, true);
    passwordPage_->SetEnterConfirmPassword(true);
    // The workflow owns the page and the page owns this handler; a strong reference here would
    // form a cycle and neither would be freed.
    std::weak_ptr<SecuritySetupWorkflow> weak = weak_from_this();
    passwordPage_->SetLoginHandler([weak] {
        if (auto self = weak.lock())
            self->HandlePasswordEntered();
    });
    workflow_->PushView(kSetupPasswordView, passwordPage_);
}

// Puts the error in place of the current page, so a failed step leaves no progress page behind.
// The workflow ends only when the user presses Ok, not when this returns.
void SecuritySetupWorkflow::ShowErrorAndFail(const std::string& text)
{
    auto message = MakeViewModel<SingleMessageViewModel>(text, kSetupErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow_;
    message->SetAction("Ok", [weakWorkflow] {
        if (auto workflow = weakWorkflow.lock())
            workflow->EndWorkflow(Status::Failed);
    });
    workflow_->ReplaceView(kSetupMessageView, message);
}

// An empty password leaves the page as it is. Otherwise a progress page goes on top of the
// password page while the worker generates the keys.
void SecuritySetupWorkflow::HandlePasswordEntered()
{
    if (!passwordPage_ || passwordPage_->GetPassword().empty())
        return;
    // Key generation cannot be interrupted, so its page offers no Cancel.
    auto progress = MakeViewModel<ProgressViewModel>(false);
    workflow_->PushView("qrc:/ProgressView.qml", progress);
    // The strong reference keeps the workflow alive until the detached thread has finished, even
    // if all other owners have let go of it.
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self, progress] {
        // The pair is built in locals, so a failed generation leaves the members untouched.
        std::string publicKey, privateKey;
        if (!DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicKey, privateKey)) {
            self->ShowErrorAndFail(kKeyPairFailed);
            return;
        }
        // Going back and entering a password again makes a new pair: only the one saved counts.
        std::fill(self->privateKey_.begin(), self->privateKey_.end(), '\0');
        // Both halves change together: the public key registered at the save must match the
        // private key written to the file.
        self->publicKey_ = std::move(publicKey);
        self->privateKey_ = std::move(privateKey);
        auto keyPage = MakeViewModel<KeyExportViewModel>(self->privateKey_);
        std::weak_ptr<SecuritySetupWorkflow> weak = self;
        keyPage->SetSaveHandler([weak](const std::u16string& path) {
            if (auto workflow = weak.lock())
                workflow->HandlePrivateKeySave(path);
        });
        self->keyPage_ = keyPage;
        // Replacing the progress page leaves the password page directly beneath the key page, so
        // going back skips the finished progress.
        self->workflow_->ReplaceView(kKeyView, keyPage);
    });
}

void SecuritySetupWorkflow::AskToReplace(const std::u16string& path)
{
    const std::filesystem::path file(DraveneStringUtilities::WideToUTF8(path));
    auto message = MakeViewModel<SingleMessageViewModel>(
        "The file \"" + file.filename().string() + "\" already exists. Do you want to replace it with the new "
        "recovery key?", kSetupWarningIcon);
    std::weak_ptr<SecuritySetupWorkflow> weak = weak_from_this();
    // Weak, because the message owns the handlers that capture it and would otherwise keep itself
    // alive.
    std::weak_ptr<QObject> weakMessage = message;
    message->SetAction("Replace", [weak, weakMessage, path] {
        auto self = weak.lock();
        if (!self)
            return;
        // Popping the message destroys this handler with its captures: keep what is needed.
        const std::u16string chosen = path;
        // The question goes first, so that an error raised by the save replaces the key page and
        // not this message.
        self->workflow_->PopView(weakMessage);
        // Passing true skips the existence check, which would otherwise ask the same question
        // again.
        self->HandlePrivateKeySave(chosen, true);
    });
    // Cancel returns to the key page with the key pair intact, so another path can be chosen.
    message->SetAuxAction("Cancel", [weak, weakMessage] {
        if (auto self = weak.lock())
            self->workflow_->PopView(weakMessage);
    });
    workflow_->PushView(kSetupMessageView, message);
}

// Reached from the key page and again from the replace question. The file is written before
// security is switched on, so a failed write never leaves backups depending on a recovery key the
// user does not have.
void SecuritySetupWorkflow::HandlePrivateKeySave(const std::u16string& path, bool replaceConfirmed)
{
    if (privateKey_.empty() || !passwordPage_)
        return;
    const std::filesystem::path file(DraveneStringUtilities::WideToUTF8(path));
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing still counts as
    // existing and prompts the question. If the path cannot be examined, it counts as absent and
    // the write below decides.
    if (!replaceConfirmed && std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        AskToReplace(path);
        return;
    }
    auto security = Security();
    // Checked again: another window may have set security up while this one was open.
    if (!security || security->IsSecured()) {
        ShowErrorAndFail(kSaveFailed);
        return;
    }
    // The recovery key opens every protected backup: it is owner-only from its first byte, and
    // it replaces the file only whole.
    std::string why;
    if (!DVPlatform::ReplacePrivateFile(file, privateKey_, &why)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The recovery key file could not be saved: %s\n", why.c_str());
        ShowErrorAndFail(kSaveFailed);
        return;
    }
    // The public key first: setting the password seals a copy of it for the recovery key.
    if (security->SetPublicKey(publicKey_) != 0 || security->SetPassword("", passwordPage_->GetPassword()) != 0) {
        ShowErrorAndFail(kSaveFailed);
        return;
    }
    workflow_->EndWorkflow(Status::Completed);
}

}  // namespace VMRAppCommon
