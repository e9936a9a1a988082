// The OAuth sign-in as one page of a workflow window (adding or re-authenticating a cloud space,
// signing in a mail-server source): the feedback handler turns each report of the OAuth handler
// into a call of its owner's steps, and StartInlineOAuthSignIn shows the waiting page and opens
// the browser.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cloud/IOAuthHandler.h"
#include "cloud/IOAuthResponseFeedbackHandler.h"

class DVWorkflowViewModel;

namespace VMRAppCommon {

// Reports arrive on the listener's thread, so the callbacks run there. It keeps no state: every
// report is forwarded, and one without its callback is dropped.
class InlineOAuthFeedbackHandler : public DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler {
public:
    void OnTokenReceived(const std::string& account, const std::string& accessToken,
                         const std::string& refreshToken) override;
    void OnAccessDenied() override;
    void OnAuthError(const std::u16string& message) override;
    void OnCancelled() override;

    // Assigned once, before the OAuth handler is made. They capture their owner, never this.
    std::function<void(const std::string& account, const std::string& accessToken, const std::string& refreshToken)>
        tokenCallback;
    std::function<void(const std::string& message)> errorCallback;
    std::function<void()> cancelCallback;
};

struct InlineOAuthSteps {
    std::function<void(const std::string& account, const std::string& accessToken, const std::string& refreshToken)>
        onToken;
    std::function<void(const std::string& message)> onError;
    std::function<void()> onCancel;
};

using OAuthHandlerMaker = std::function<std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler>(
    std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback)>;

// Makes the handler (its listener starts), replaces the workflow's top page with the page that
// asks the user to continue in the browser ("Cancel" runs onCancel) and opens the authorisation
// URL with openBrowser. The handler lives as long as that page's model and is released off the
// GUI thread. When the handler cannot listen, onError has shown its page: that page stays, no
// browser opens, and the result is false.
bool StartInlineOAuthSignIn(const std::shared_ptr<DVWorkflowViewModel>& workflow, const OAuthHandlerMaker& makeHandler,
                            InlineOAuthSteps steps, const std::function<bool(const std::string& url)>& openBrowser);

}  // namespace VMRAppCommon
