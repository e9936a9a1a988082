// Turns on application-level security: the user chooses the application password, a new RSA
// pair is made, and its private half is shown as the recovery key for the user to save. Only
// once the key file is on the disk are the public key and the password stored, so a secured
// application always has a saved way back in.
#pragma once

#include <memory>
#include <string>

class DVWorkflowViewModel;
class KeyExportViewModel;
class PasswordEntryViewModel;

namespace VMRAppCommon {

class SecuritySetupWorkflow : public std::enable_shared_from_this<SecuritySetupWorkflow> {
public:
    static constexpr const char* kKeyView = "qrc:/KeyExportView.qml";

    static std::shared_ptr<SecuritySetupWorkflow> Create();
    ~SecuritySetupWorkflow();

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }

    // The password page's Ok: makes the key pair on a worker, then shows the key page.
    void HandlePasswordEntered();
    // The key page's Save with the chosen file (a host path). An existing file is replaced only
    // once the user has confirmed it.
    void HandlePrivateKeySave(const std::u16string& path, bool replaceConfirmed = false);

private:
    SecuritySetupWorkflow() = default;
    void Begin();
    void ShowErrorAndFail(const std::string& text);
    void AskToReplace(const std::u16string& path);

    std::shared_ptr<DVWorkflowViewModel> workflow_;
    std::shared_ptr<PasswordEntryViewModel> passwordPage_;
    std::shared_ptr<KeyExportViewModel> keyPage_;
    std::string publicKey_;
    std::string privateKey_;
};

}  // namespace VMRAppCommon
