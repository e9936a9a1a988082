// The OAuth sign-in window of one mail service (Gmail, Microsoft over EWS or IMAP, Yahoo): a
// window of its own that explains why access is needed and offers "Sign In"; signing in opens the
// provider's page in the browser, the handler's loopback listener receives the grant, and the
// worker gets "refresh\naccess" as the secret. The worker blocks until the window closes; at the
// application's end the window closes and the worker gets nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

#include "cloud/IOAuthHandler.h"
#include "cloud/IOAuthResponseFeedbackHandler.h"
#include "streams/security/IAuthenticationUIPresenter.h"

class DVBaseWindowModel;
class DVWorkflowViewModel;

namespace VMRAppCommon {

class SignInPromptGate;

// Opens a URL in the user's browser; false when it could not.
using BrowserOpener = std::function<bool(const std::string& url)>;
// The system's default browser (Qt's desktop services).
bool OpenInDefaultBrowser(const std::string& url);

class DefaultOAuthUIPresenter : public DraveneMIMEEngineCommon::IAuthenticationUIPresenter,
                                public DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler,
                                public std::enable_shared_from_this<DefaultOAuthUIPresenter> {
public:
    static constexpr const char* kContinueInBrowser =
        "Please continue the authentication process in the opened browser window.";
    static constexpr const char* kErrorIcon = "qrc:/Common/Resources/error_64.png";

    explicit DefaultOAuthUIPresenter(std::string serviceId, BrowserOpener openBrowser = OpenInDefaultBrowser);
    ~DefaultOAuthUIPresenter() override;

    void BeginAuthenticationUI() override;
    bool GetAuthenticationDetails(std::string& user, std::string& secret, bool allowUserEdit) override;
    void EndAuthenticationUI() override;
    void ShowAuthenticationError() override;
    void OnShutdown() override;

    void OnTokenReceived(const std::string& account, const std::string& accessToken,
                         const std::string& refreshToken) override;
    void OnAccessDenied() override;
    void OnAuthError(const std::u16string& message) override;
    void OnCancelled() override;

    // The first page's text of the service; empty for a service without an OAuth handler.
    static std::string SignInText(const std::string& serviceId);
    // The handler of the service with the installation's client values; empty when it has none.
    static std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> MakeHandler(
        const std::string& serviceId, std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback);

    // The current prompt's models.
    std::shared_ptr<DVBaseWindowModel> GetWindowModel();
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowModel();

private:
    // GUI thread: the "Sign In" button.
    void SignIn();
    void ShowError(const std::string& message);
    void CloseWindow();
    // Joins the listener thread, so never on the GUI or the listener thread.
    static void ReleaseDetached(std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> handler);

    std::binary_semaphore presenting_ {1};
    std::recursive_mutex lock_;
    std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> handler_;
    const std::string serviceId_;
    std::string expectedAccount_;
    std::string grantedAccount_;
    std::string token_;
    bool allowAnyAccount_ = false;
    bool shutdown_ = false;
    std::shared_ptr<DVBaseWindowModel> windowModel_;
    std::shared_ptr<DVWorkflowViewModel> workflowModel_;
    std::shared_ptr<SignInPromptGate> gate_;
    // Set while "Sign In" makes the handler: a report then is the listener's bind failure.
    std::atomic<bool> makingHandler_ {false};
    std::atomic<bool> handlerFailed_ {false};
    const BrowserOpener openBrowser_;
};

// Whether two e-mail addresses name one account: ASCII letters compare without case.
bool SameAccountName(const std::string& left, const std::string& right);

}  // namespace VMRAppCommon
