#include "ui/workflows/InlineOAuthFeedbackHandler.h"

#include <QObject>

#include <atomic>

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

bool StartInlineOAuthSignIn(const std::shared_ptr<DVWorkflowViewModel>& workflow, const OAuthHandlerMaker& makeHandler,
                            InlineOAuthSteps steps, const std::function<bool(const std::string& url)>& openBrowser)
{
    if (!workflow || !makeHandler)
        return false;
    // A report while the handler is being made can only be the listener's bind failure.
    auto failedWhileMaking = std::make_shared<std::atomic<bool>>(false);
    auto making = std::make_shared<std::atomic<bool>>(true);
    auto feedback = std::make_shared<InlineOAuthFeedbackHandler>();
    feedback->tokenCallback = std::move(steps.onToken);
    feedback->errorCallback = [onError = std::move(steps.onError), failedWhileMaking, making](const std::string& message) {
        if (*making)
            *failedWhileMaking = true;
        if (onError)
            onError(message);
    };
    feedback->cancelCallback = steps.onCancel;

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
    auto held = std::make_shared<std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler>>(handler);
    QObject::connect(waiting.get(), &QObject::destroyed, [held] {
        DraveneCommon::RunDetached([handler = std::move(*held)]() mutable { handler.reset(); });
    });
    const std::string url = handler->GetAuthorizationURL();
    handler.reset();
    workflow->ReplaceView("qrc:/SingleMessageView.qml", waiting);
    waiting.reset();
    if (openBrowser && !openBrowser(url))
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The browser could not be opened for the sign-in\n");
    return true;
}

}  // namespace VMRAppCommon
