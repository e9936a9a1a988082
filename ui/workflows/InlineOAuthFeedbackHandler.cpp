#include "ui/workflows/InlineOAuthFeedbackHandler.h"

#include <QObject>

#include <atomic>
#include <mutex>

#include "cloud/OAuthHandlerBase.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace VMRAppCommon {

void InlineOAuthFeedbackHandler::OnTokenReceived(const std::string& account, const std::string& accessToken,
                                                 const std::string& refreshToken)
{
    if (tokenCallback)
        tokenCallback(std::string(account), std::string(accessToken), std::string(refreshToken));
}

void InlineOAuthFeedbackHandler::OnAccessDenied()
{
    OnCancelled();
}

void InlineOAuthFeedbackHandler::OnAuthError(const std::u16string& message)
{
    if (errorCallback)
        errorCallback(DraveneStringUtilities::WideToUTF8(message));
}

void InlineOAuthFeedbackHandler::OnCancelled()
{
    if (cancelCallback)
        cancelCallback();
}

namespace {

// The sign-in's handler, let go of once from whichever thread ends the sign-in first. Destroying
// it joins its listener thread, so that happens on a thread of its own: never on the GUI thread,
// and never on the listener's thread, whose report may be what ends the sign-in.
class HeldOAuthHandler {
public:
    void Hold(std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> handler)
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler_ = std::move(handler);
    }
    void Release()
    {
        std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> handler;
        {
            std::lock_guard<std::mutex> hold(lock_);
            handler = std::move(handler_);
        }
        if (handler)
            DraveneCommon::RunDetached([handler = std::move(handler)]() mutable { handler.reset(); });
    }

private:
    std::mutex lock_;
    std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> handler_;
};

}  // namespace

bool StartInlineOAuthSignIn(const std::shared_ptr<DVWorkflowViewModel>& workflow, const OAuthHandlerMaker& makeHandler,
                            InlineOAuthSteps steps, const std::function<bool(const std::string& url)>& openBrowser)
{
    if (!workflow || !makeHandler)
        return false;
    // A report while the handler is being made can only be the listener's bind failure.
    auto failedWhileMaking = std::make_shared<std::atomic<bool>>(false);
    auto making = std::make_shared<std::atomic<bool>>(true);
    // Once the sign-in has ended the listener has nothing more to wait for: it lets go of the port
    // then, not only when the waiting page goes (a finished workflow may keep that page).
    auto held = std::make_shared<HeldOAuthHandler>();
    auto feedback = std::make_shared<InlineOAuthFeedbackHandler>();
    feedback->tokenCallback = [onToken = std::move(steps.onToken), held](std::string account, std::string access,
                                                                         std::string refresh) {
        if (onToken)
            onToken(std::move(account), std::move(access), std::move(refresh));
        held->Release();
    };
    feedback->errorCallback = [onError = std::move(steps.onError), failedWhileMaking, making,
                               held](const std::string& message) {
        if (*making)
            *failedWhileMaking = true;
        if (onError)
            onError(message);
        held->Release();
    };
    feedback->cancelCallback = [onCancel = steps.onCancel, held] {
        if (onCancel)
            onCancel();
        held->Release();
    };

    std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> handler = makeHandler(feedback);
    *making = false;
    if (!handler)
        return false;
    auto* loopback = dynamic_cast<DraveneMIMEEngineCommon::OAuthHandlerBase*>(handler.get());
    if (*failedWhileMaking || (loopback != nullptr && !loopback->IsListening())) {
        if (!*failedWhileMaking && feedback->errorCallback)
            feedback->errorCallback("Unable to bind listener at localhost:50169");
        DraveneCommon::RunDetached([handler = std::move(handler)]() mutable { handler.reset(); });
        return false;
    }

    auto waiting = MakeViewModel<SingleMessageViewModel>(
        "Please continue the authentication process in the opened browser window.", "");
    waiting->SetAction("Cancel", std::move(steps.onCancel));
    // Destroying the handler joins its listener thread: never on the GUI thread, which is where
    // the page's model dies.
    held->Hold(handler);
    QObject::connect(waiting.get(), &QObject::destroyed, [held] { held->Release(); });
    const std::string url = handler->GetAuthorizationURL();
    handler.reset();
    workflow->ReplaceView("qrc:/SingleMessageView.qml", waiting);
    waiting.reset();
    if (openBrowser && !openBrowser(url))
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The browser could not be opened for the sign-in\n");
    return true;
}

}  // namespace VMRAppCommon
