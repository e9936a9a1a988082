// The password sign-in window of one secure-storage service: a window of its own with the user
// name and password rows. The asking worker blocks until the window closes; prompts of one
// presenter follow one another. At the application's end the open window closes and the waiting
// worker gets no credentials, so a quit never waits for a person.
#pragma once

#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

#include "streams/security/IAuthenticationUIPresenter.h"

class DVBaseWindowModel;
class DVWorkflowViewModel;
class GenericAuthViewModel;

namespace VMRAppCommon {

class SignInPromptGate;

class DefaultAuthUIPresenter : public DraveneMIMEEngineCommon::IAuthenticationUIPresenter {
public:
    static constexpr const char* kInvalidCredentials = "Invalid credentials. Please try again.";

    explicit DefaultAuthUIPresenter(std::string serviceId);
    ~DefaultAuthUIPresenter() override;

    void BeginAuthenticationUI() override;
    bool GetAuthenticationDetails(std::string& user, std::string& secret, bool allowUserEdit) override;
    void EndAuthenticationUI() override;
    void ShowAuthenticationError() override;
    void OnShutdown() override;

    // "IMAP authentication", "FTP authentication" or "Authentication".
    static std::string PageTitle(const std::string& serviceId);

    // The current prompt's models (tests and the control socket look at them).
    std::shared_ptr<DVBaseWindowModel> GetWindowModel();
    std::shared_ptr<GenericAuthViewModel> GetAuthViewModel();

private:
    struct Answer;

    // Any thread may give it back: it is taken on the worker and released there or at the end.
    std::binary_semaphore presenting_ {1};
    std::mutex lock_;
    const std::string serviceId_;
    bool allowUserEdit_ = true;
    bool shutdown_ = false;
    std::shared_ptr<GenericAuthViewModel> authViewModel_;
    std::shared_ptr<DVBaseWindowModel> windowModel_;
    std::shared_ptr<DVWorkflowViewModel> workflowModel_;
    std::shared_ptr<SignInPromptGate> gate_;
    std::shared_ptr<Answer> answer_;
};

}  // namespace VMRAppCommon
