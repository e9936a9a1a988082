#include "ui/settings/DefaultOAuthUIPresenter.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "assets/factories/CloudDriveFactory.h"
#include "cloud/GMailOAuthHandler.h"
#include "cloud/MicrosoftAzureOAuthHandler.h"
#include "cloud/OAuthHandlerBase.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/YahooOAuthHandler.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/DefaultAuthUIPresenter.h"
#include "ui/settings/SignInPromptGate.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace VMRAppCommon {

namespace {

namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;
using DraveneMIMEEngineCommon::IOAuthHandler;
using DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler;

const char kMicrosoftText[] =
    "Velmoor needs permission to access your Microsoft account, please sign in to provide access to your emails.";
const char kBindFailure[] = "Unable to bind listener at localhost:50169";

}  // namespace

bool OpenInDefaultBrowser(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool SameAccountName(const std::string& left, const std::string& right)
{
    if (left.size() != right.size())
        return false;
    for (size_t at = 0; at < left.size(); ++at) {
        char a = left[at];
        char b = right[at];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

DefaultOAuthUIPresenter::DefaultOAuthUIPresenter(std::string serviceId, BrowserOpener openBrowser)
    : serviceId_(std::move(serviceId)), openBrowser_(std::move(openBrowser))
{
}

DefaultOAuthUIPresenter::~DefaultOAuthUIPresenter() = default;

std::string DefaultOAuthUIPresenter::SignInText(const std::string& serviceId)
{
    if (serviceId == Services::kGmailAuth)
        return "Velmoor needs permission to access your Google Mail account via IMAP, please sign in to provide access "
               "to your emails.";
    if (serviceId == Services::kEWSOAuth || serviceId == Services::kIMAP365OAuth)
        return kMicrosoftText;
    if (serviceId == Services::kYahooAuth)
        return "Velmoor needs permission to access your Yahoo Mail account via IMAP, please sign in to provide access "
               "to your emails.";
    return {};
}

std::shared_ptr<IOAuthHandler> DefaultOAuthUIPresenter::MakeHandler(const std::string& serviceId,
                                                                    std::shared_ptr<IOAuthResponseFeedbackHandler> feedback)
{
    using namespace DraveneMIMEEngineCommon;
    const DraveneCommon::OAuthClientSettings clients = DraveneCommon::GetOAuthClientSettings();
    if (serviceId == Services::kGmailAuth)
        return std::make_shared<GMailOAuthHandler>(std::move(feedback), clients.google.clientId,
                                                   clients.google.clientSecret, kOAuthRedirectAddress);
    if (serviceId == Services::kEWSOAuth || serviceId == Services::kIMAP365OAuth)
        return std::make_shared<Office365OAuthHandler>(std::move(feedback), clients.microsoft.clientId,
                                                       clients.microsoft.clientSecret, kOAuthRedirectAddress,
                                                       Office365Scope(serviceId == Services::kIMAP365OAuth));
    // The installation has no Yahoo client values; the sign-in cannot complete either way.
    if (serviceId == Services::kYahooAuth)
        return std::make_shared<YahooOAuthHandler>(std::move(feedback), "", "", "oob");
    return {};
}

void DefaultOAuthUIPresenter::ReleaseDetached(std::shared_ptr<IOAuthHandler> handler)
{
    if (!handler)
        return;
    DraveneCommon::RunDetached([handler = std::move(handler)]() mutable { handler.reset(); });
}

void DefaultOAuthUIPresenter::BeginAuthenticationUI()
{
    presenting_.acquire();
    auto windowModel = MakeViewModel<DVBaseWindowModel>("anonymous", "");
    auto workflowModel = MakeViewModel<DVWorkflowViewModel>();
    auto message = MakeViewModel<SingleMessageViewModel>(SignInText(serviceId_), "");
    std::weak_ptr<DefaultOAuthUIPresenter> weakSelf = weak_from_this();
    message->SetAction("Sign In", [weakSelf] {
        if (auto self = weakSelf.lock())
            self->SignIn();
    });
    std::weak_ptr<DVBaseWindowModel> weakWindow = windowModel;
    workflowModel->SetShowRibbon(true);
    workflowModel->OnWorkflowEnded([weakWindow](DVWorkflowViewModel::WorkflowResultStatus) {
        if (auto window = weakWindow.lock())
            window->RequestClose();
    });
    workflowModel->PushView("qrc:/SingleMessageView.qml", message);
    windowModel->SetActiveView(DVWorkflowViewModel::kDecorativeView, workflowModel);

    std::shared_ptr<DVBaseWindowModel> oldWindow;
    std::shared_ptr<DVWorkflowViewModel> oldWorkflow;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    token_.clear();
    grantedAccount_.clear();
    oldWindow = std::exchange(windowModel_, windowModel);
    oldWorkflow = std::exchange(workflowModel_, workflowModel);
    gate_ = std::make_shared<SignInPromptGate>();
}

bool DefaultOAuthUIPresenter::GetAuthenticationDetails(std::string& user, std::string& secret, bool allowUserEdit)
{
    if (!SignInPromptMayWait(serviceId_))
        return false;
    std::shared_ptr<DVBaseWindowModel> windowModel;
    std::shared_ptr<DVWorkflowViewModel> workflowModel;
    std::shared_ptr<SignInPromptGate> gate;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (shutdown_ || !windowModel_)
            return false;
        expectedAccount_ = user;
        allowAnyAccount_ = allowUserEdit;
        windowModel = windowModel_;
        workflowModel = workflowModel_;
        gate = gate_;
    }
    if (!user.empty())
        workflowModel->SetTitle("Please provide authentication for: " + user);
    std::weak_ptr<DefaultOAuthUIPresenter> weakSelf = weak_from_this();
    windowModel->OnVisibilityChanged([weakSelf, weakGate = std::weak_ptr<SignInPromptGate>(gate)] {
        auto gate = weakGate.lock();
        if (!gate)
            return;
        std::shared_ptr<IOAuthHandler> handler;
        if (auto self = weakSelf.lock()) {
            std::lock_guard<std::recursive_mutex> hold(self->lock_);
            if (self->gate_ == gate)
                handler = std::move(self->handler_);
        }
        // The listener stops before the worker goes on, so the next sign-in finds the port free.
        DraveneCommon::RunDetached([handler = std::move(handler), gate]() mutable {
            handler.reset();
            gate->Open();
        });
    });
    if (!ShowSignInPromptAndWait(serviceId_, windowModel.get(), *gate))
        return false;

    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::string token = std::move(token_);
    token_.clear();
    LogSignInPromptClosed(serviceId_, shutdown_, !token.empty());
    if (shutdown_ || token.empty())
        return false;
    // A grant for another account is filed under the account that gave it.
    if (allowAnyAccount_ && !grantedAccount_.empty())
        user = grantedAccount_;
    secret = std::move(token);
    return true;
}

void DefaultOAuthUIPresenter::EndAuthenticationUI()
{
    CloseWindow();
    presenting_.release();
}

void DefaultOAuthUIPresenter::ShowAuthenticationError()
{
    ShowError(DefaultAuthUIPresenter::kInvalidCredentials);
}

void DefaultOAuthUIPresenter::OnShutdown()
{
    std::shared_ptr<IOAuthHandler> handler;
    std::shared_ptr<SignInPromptGate> gate;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        shutdown_ = true;
        handler = std::move(handler_);
        gate = gate_;
    }
    ReleaseDetached(std::move(handler));
    if (!gate || gate->IsOpen())
        return;
    CloseWindow();
    gate->Open();
}

void DefaultOAuthUIPresenter::SignIn()
{
    std::shared_ptr<DVWorkflowViewModel> workflowModel;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (shutdown_ || handler_ || !gate_ || gate_->IsOpen())
            return;
        workflowModel = workflowModel_;
    }
    // The handler comes first: a listener that cannot bind reports while it is made, and its
    // error page then stays, with no browser sent to a sign-in that cannot end.
    handlerFailed_ = false;
    makingHandler_ = true;
    std::shared_ptr<IOAuthHandler> handler = MakeHandler(serviceId_, shared_from_this());
    makingHandler_ = false;
    if (!handler)
        return;
    auto* loopback = dynamic_cast<DraveneMIMEEngineCommon::OAuthHandlerBase*>(handler.get());
    if (handlerFailed_ || (loopback != nullptr && !loopback->IsListening())) {
        if (!handlerFailed_)
            ShowError(kBindFailure);
        ReleaseDetached(std::move(handler));
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        handler_ = handler;
    }
    auto waiting = MakeViewModel<SingleMessageViewModel>(kContinueInBrowser, "");
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflowModel;
    waiting->SetAction("Cancel", [weakWorkflow] {
        if (auto workflow = weakWorkflow.lock())
            workflow->handleBackClicked();
    });
    workflowModel->ReplaceView("qrc:/SingleMessageView.qml", waiting);
    if (openBrowser_ && !openBrowser_(handler->GetAuthorizationURL()))
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The browser could not be opened for the %s sign-in\n",
               serviceId_.c_str());
}

void DefaultOAuthUIPresenter::OnTokenReceived(const std::string& account, const std::string& accessToken,
                                              const std::string& refreshToken)
{
    std::string wrongAccount;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (shutdown_ || !gate_ || gate_->IsOpen())
            return;
        if (!allowAnyAccount_ && !SameAccountName(account, expectedAccount_)) {
            wrongAccount = "You have provided authorization for: " + account +
                           ", whereas authorization is required for: " + expectedAccount_ +
                           ". Please login and authorize for requested email-id.";
        } else {
            token_ = refreshToken + "\n" + accessToken;
            grantedAccount_ = account;
        }
    }
    if (!wrongAccount.empty()) {
        ShowError(wrongAccount);
        return;
    }
    CloseWindow();
}

void DefaultOAuthUIPresenter::OnAccessDenied()
{
    OnCancelled();
}

void DefaultOAuthUIPresenter::OnAuthError(const std::u16string& message)
{
    if (makingHandler_)
        handlerFailed_ = true;
    ShowError(DraveneStringUtilities::WideToUTF8(message));
}

void DefaultOAuthUIPresenter::OnCancelled()
{
    CloseWindow();
}

void DefaultOAuthUIPresenter::ShowError(const std::string& message)
{
    std::shared_ptr<DVWorkflowViewModel> workflowModel;
    std::shared_ptr<DVBaseWindowModel> windowModel;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (!gate_ || gate_->IsOpen())
            return;
        workflowModel = workflowModel_;
        windowModel = windowModel_;
    }
    if (!workflowModel)
        return;
    auto error = MakeViewModel<SingleMessageViewModel>(message, kErrorIcon);
    std::weak_ptr<DVBaseWindowModel> weakWindow = windowModel;
    error->SetAction("Ok", [weakWindow] {
        if (auto window = weakWindow.lock())
            window->RequestClose();
    });
    workflowModel->ReplaceView("qrc:/SingleMessageView.qml", error);
}

void DefaultOAuthUIPresenter::CloseWindow()
{
    std::shared_ptr<DVBaseWindowModel> windowModel;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        windowModel = windowModel_;
    }
    if (windowModel)
        windowModel->RequestClose();
}

std::shared_ptr<DVBaseWindowModel> DefaultOAuthUIPresenter::GetWindowModel()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return windowModel_;
}

std::shared_ptr<DVWorkflowViewModel> DefaultOAuthUIPresenter::GetWorkflowModel()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return workflowModel_;
}

}  // namespace VMRAppCommon
