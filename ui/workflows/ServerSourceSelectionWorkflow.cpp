#include "ui/workflows/ServerSourceSelectionWorkflow.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <condition_variable>

#include "assets/ServerConfiguration.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/SourceTypePredicates.h"
#include "platform/WideString.h"
#include "sources/imap/IMAPServerPresets.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/DefaultOAuthUIPresenter.h"
#include "ui/settings/MailServerSettingsViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/InlineOAuthFeedbackHandler.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/ServerAutodiscovery.h"
#include "ui/workflows/ServerConnectionTest.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::ServerConfiguration;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;

constexpr const char* kServerErrorIcon = "qrc:/Common/Resources/error_64.png";
constexpr const char* kMessageView = "qrc:/SingleMessageView.qml";
constexpr const char* kProgressView = "qrc:/ProgressView.qml";
// Addresses in the providers' own domains, to look up their IMAP presets.
constexpr const char* kGoogleMailAddress = "user@gmail.com";
constexpr const char* kOutlookAddress = "user@outlook.com";

// Each provider shows the picture of its source type.
struct Provider {
    const char* id;
    const char* caption;
    int sourceType;
};

const Provider kProviders[] = {
    {ServerSourceSelectionWorkflow::kGoogleMail, "Google Mail", 25},
    {ServerSourceSelectionWorkflow::kOutlook, "Outlook.com", 43},
    {ServerSourceSelectionWorkflow::kOffice365, "Office 365", 41},
    {ServerSourceSelectionWorkflow::kExchange, "Exchange Server", 42},
    {ServerSourceSelectionWorkflow::kIMAPServer, "IMAP Server", 19},
};

bool IsOAuthItem(const std::string& itemId)
{
    return itemId == ServerSourceSelectionWorkflow::kOffice365 || itemId == ServerSourceSelectionWorkflow::kGoogleMail ||
           itemId == ServerSourceSelectionWorkflow::kOutlook;
}

}  // namespace

std::shared_ptr<ServerSourceSelectionWorkflow> ServerSourceSelectionWorkflow::Create(CompletionFunction completion,
                                                                                     AccountCheck accountCheck,
                                                                                     const SourceTypeFilter& filter,
                                                                                     BrowserOpener openBrowser)
{
    if (!openBrowser)
        openBrowser = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    auto workflow = std::make_shared<ServerSourceSelectionWorkflow>(std::move(completion), std::move(accountCheck),
                                                                    std::move(openBrowser));
    workflow->BuildProviderPage(filter);
    return workflow;
}

ServerSourceSelectionWorkflow::ServerSourceSelectionWorkflow(CompletionFunction completion, AccountCheck accountCheck,
                                                             BrowserOpener openBrowser)
    : completion_(std::move(completion)), accountCheck_(std::move(accountCheck)), openBrowser_(std::move(openBrowser))
{
}

void ServerSourceSelectionWorkflow::BuildProviderPage(const SourceTypeFilter& filter)
{
    workflow_ = MakeViewModel<DVWorkflowViewModel>();
    workflow_->SetShowRibbon(true);
    workflow_->SetTitle("IMAP Server Configuration");
    providers_ = MakeViewModel<SelectionViewModel>(0, "", "");
    std::vector<SelectionItemInfo> items;
    for (const Provider& provider : kProviders) {
        if (filter && !filter(provider.sourceType))
            continue;
        SelectionItemInfo item;
        item.uniqueId = provider.id;
        item.title = provider.caption;
        item.image = GetSourceTypeIconPath(provider.sourceType);
        items.push_back(std::move(item));
    }
    providers_->SetItems(std::move(items));
    workflow_->PushView("qrc:/IconSelectionView.qml", providers_);
    // The pages live in the workflow's view model, which the workflow owns: they hold it weakly.
    std::weak_ptr<ServerSourceSelectionWorkflow> weak = weak_from_this();
    workflow_->backHandler = [weak] {
        if (auto self = weak.lock())
            self->Back();
    };
    providers_->SetSelectionHandler([weak](const std::string& itemId) {
        if (auto self = weak.lock())
            self->Dispatch(itemId);
    });
}

void ServerSourceSelectionWorkflow::Dispatch(const std::string& itemId)
{
    if (IsOAuthItem(itemId))
        DoOAuthAuthentication(itemId);
    else
        DoServerAuthentication(itemId);
}

void ServerSourceSelectionWorkflow::Back()
{
    std::shared_ptr<ProgressViewModel> progress;
    {
        std::lock_guard<std::mutex> hold(lock_);
        progress = progress_;
    }
    std::shared_ptr<QObject> top = workflow_->GetActiveView();
    if (progress && top == progress) {
        progress->Cancel();
        return;
    }
    if (top)
        workflow_->PopView(top);
    if (workflow_->GetStackSize() == 0)
        workflow_->EndWorkflow(Status::Cancelled);
}

void ServerSourceSelectionWorkflow::DoServerAuthentication(const std::string& itemId)
{
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerType = itemId == kExchange ? 42 : 19;
    configuration->SSLTSLType = DraveneMIMEEngineCommon::SecuritySSLTLS;
    configuration_ = configuration;
    settings_ = MakeViewModel<MailServerSettingsViewModel>(DraveneCommon::IsIMAPSourceType(configuration->ServerType) ? 0 : 1,
                                                           false, false);
    std::weak_ptr<ServerSourceSelectionWorkflow> weak = weak_from_this();
    std::weak_ptr<MailServerSettingsViewModel> page = settings_;
    settings_->SetCompletionHandler([weak, page, itemId, configuration](bool advancedShown) {
        auto self = weak.lock();
        auto settings = page.lock();
        if (!self || !settings)
            return;
        settings->SetLoading(true);
        DraveneCommon::RunDetached([self, itemId, advancedShown, settings, configuration] {
            self->RunSettingsWorker(itemId, advancedShown, settings, configuration);
        });
    });
    workflow_->PushView("qrc:/MailServerSettingsView.qml", settings_);
}

void ServerSourceSelectionWorkflow::RunSettingsWorker(const std::string& itemId, bool advancedShown,
                                                      const std::shared_ptr<MailServerSettingsViewModel>& settings,
                                                      const Configuration& configuration)
{
    const std::string address = settings->EmailAddressText();
    const std::string password = settings->PasswordText();
    const bool entered = advancedShown && !settings->HostText().empty();
    if (entered) {
        configuration->ServerHostName = settings->HostText();
        configuration->Port = settings->PortNumber();
        configuration->SSLTSLType = settings->GetSSLMode();
        configuration->AuthenticationType = settings->GetAuthType();
    } else {
        DiscoverSettings(itemId, address, password, settings, configuration);
    }

    std::string account = address;
    std::string error;
    if (!TestServerConfiguration(account, password, configuration, &error)) {
        settings->SetShowAdvanced(true);
        if (error.empty() && itemId != kExchange)
            error = entered ? "Unable to connect to server, please check configuration and retry."
                            : "Unable to determine server settings, please check configuration and retry.";
        settings->SetErrorText(error);
        settings->SetLoading(false);
        return;
    }
    if (itemId == kExchange) {
        settings->SetHost(configuration->ServerHostName);
        settings->SetAuthType(configuration->AuthenticationType);
    }
    ShowProgressPage();
    settings->SetLoading(false);
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self, configuration, account, settings] {
        self->ServerConfigurationCompleted(configuration, account, settings->PasswordText());
    });
}

void ServerSourceSelectionWorkflow::DiscoverSettings(const std::string& itemId, const std::string& address,
                                                     const std::string& password,
                                                     const std::shared_ptr<MailServerSettingsViewModel>& settings,
                                                     const Configuration& configuration)
{
    const bool ews = DraveneCommon::IsEWSSourceType(configuration->ServerType);
    // The IMAP item never offers the password to a web server.
    const std::string offered = itemId == kExchange ? password : std::string();
    const std::string answer = GetAutodiscoveryXML(address, offered);
    const bool taken = ApplyAutodiscoverResponse(answer, *configuration, [&](const ServerConfiguration& candidate) {
        auto trial = std::make_shared<ServerConfiguration>(candidate);
        std::string account = address;
        return TestServerConfiguration(account, password, trial, nullptr);
    });
    if (!taken) {
        if (ews) {
            configuration->ServerHostName = GetAutodiscoveryEndpoints().exchangeOnlineEWS;
            configuration->Port = 443;
            configuration->SSLTSLType = DraveneMIMEEngineCommon::SecuritySSLTLS;
            configuration->AuthenticationType = DraveneMIMEEngineCommon::AuthenticationPassword;
        } else {
            DraveneMIMEEngineCommon::IMAPHostForAddress(DVPlatform::FromUTF8(address), configuration);
        }
    }
    settings->SetHost(configuration->ServerHostName);
    settings->SetPort(configuration->Port);
    settings->SetSSLMode(configuration->SSLTSLType);
    settings->SetAuthType(configuration->AuthenticationType);
}

std::string ServerSourceSelectionWorkflow::GetAutodiscoveryXML(const std::string& address, const std::string& password)
{
    ServerAutodiscovery discovery(
        [this](const std::string& toHost, const std::string& fromHost) { return AskRedirect(toHost, fromHost); });
    return discovery.GetAutodiscoveryXML(address, password);
}

bool ServerSourceSelectionWorkflow::AskRedirect(const std::string& toHost, const std::string& fromHost)
{
    struct Answer {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        bool allowed = false;
    };
    auto answer = std::make_shared<Answer>();
    std::unique_lock<std::mutex> hold(answer->lock);
    {
        auto question = MakeViewModel<SingleMessageViewModel>(
            "Velmoor was redirected to the server <b>" + toHost + "</b> from <b>" + fromHost +
                "</b> while attempting to configure your account. Do you want to continue looking there?",
            "qrc:/Common/Resources/info_blue_64.png");
        QObject::connect(question.get(), &QObject::destroyed, [answer] {
            std::lock_guard<std::mutex> done(answer->lock);
            answer->done = true;
            answer->changed.notify_all();
        });
        std::weak_ptr<QObject> page = question;
        std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
        question->SetAction("Allow", [answer, page, workflow] {
            {
                std::lock_guard<std::mutex> allowed(answer->lock);
                answer->allowed = true;
            }
            if (auto stack = workflow.lock())
                stack->PopView(page);
        });
        question->SetAuxAction("Disallow", [page, workflow] {
            if (auto stack = workflow.lock())
                stack->PopView(page);
        });
        if (!workflow_->PushView(kMessageView, question))
            return false;
    }
    answer->changed.wait(hold, [&] { return answer->done; });
    return answer->allowed;
}

void ServerSourceSelectionWorkflow::ShowProgressPage()
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    {
        std::lock_guard<std::mutex> hold(lock_);
        progress_ = progress;
    }
    workflow_->ReplaceView(kProgressView, progress);
}

void ServerSourceSelectionWorkflow::ShowErrorPage(const std::string& text)
{
    auto page = MakeViewModel<SingleMessageViewModel>(text, kServerErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
    page->SetAction("Ok", [workflow] {
        if (auto stack = workflow.lock())
            stack->EndWorkflow(Status::Failed);
    });
    workflow_->ReplaceView(kMessageView, page);
}

void ServerSourceSelectionWorkflow::ServerConfigurationCompleted(Configuration configuration,
                                                                 const std::string& account, const std::string& secret)
{
    std::shared_ptr<ProgressViewModel> progress;
    {
        std::lock_guard<std::mutex> hold(lock_);
        progress = progress_;
    }
    std::u16string error;
    const DraveneCommon::OperationResultCode result =
        completion_ ? completion_(configuration, account, secret, progress, error)
                    : static_cast<DraveneCommon::OperationResultCode>(0);
    if (result == 0) {
        if (progress)
            workflow_->PopView(progress);
        workflow_->EndWorkflow(Status::Completed);
        return;
    }
    ShowErrorPage("An error occurred while setting up your email account." +
                  (error.empty() ? std::string("Please check server settings and authentication details and try again later.")
                                 : DVPlatform::ToUTF8(error)));
}

void ServerSourceSelectionWorkflow::DoOAuthAuthentication(const std::string& itemId)
{
    std::string text;
    std::string serviceId;
    if (itemId == kGoogleMail) {
        text = "Velmoor needs permission to access your Google Mail account via IMAP, please sign in to provide access "
               "to your emails.";
        serviceId = Services::kGmailAuth;
    } else if (itemId == kOutlook) {
        text = "Velmoor needs permission to access your Outlook Mail account, please sign in to provide access to your "
               "emails.";
        serviceId = Services::kIMAP365OAuth;
    } else {
        text = "Velmoor needs permission to access your Office 365 account, please sign in to provide access to your "
               "emails.";
        serviceId = Services::kEWSOAuth;
    }
    auto page = MakeViewModel<SingleMessageViewModel>(text, "");
    std::weak_ptr<ServerSourceSelectionWorkflow> weak = weak_from_this();
    page->SetAction("Sign In", [weak, itemId, serviceId] {
        auto self = weak.lock();
        if (!self)
            return;
        InlineOAuthSteps steps;
        steps.onToken = [weak, itemId](const std::string& account, const std::string& access, const std::string& refresh) {
            if (auto owner = weak.lock())
                owner->OnOAuthToken(itemId, account, access, refresh);
        };
        steps.onError = [weak](const std::string& message) {
            if (auto owner = weak.lock())
                owner->ShowErrorPage(message);
        };
        steps.onCancel = [weak] {
            if (auto owner = weak.lock())
                owner->workflow_->handleBackClicked();
        };
        OAuthHandlerMaker maker = self->makeHandler_;
        if (!maker)
            maker = &DefaultOAuthUIPresenter::MakeHandler;
        StartInlineOAuthSignIn(
            self->workflow_,
            [serviceId, maker](std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback) {
                return maker(serviceId, std::move(feedback));
            },
            std::move(steps), self->openBrowser_);
    });
    workflow_->PushView(kMessageView, page);
}

void ServerSourceSelectionWorkflow::OnOAuthToken(const std::string& itemId, const std::string& account,
                                                 const std::string& accessToken, const std::string& refreshToken)
{
    if (auto shell = GetActivityShell())
        shell->ActivateMainWindow();
    ShowProgressPage();
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self, itemId, account, accessToken, refreshToken] {
        self->CompleteOAuth(itemId, account, accessToken, refreshToken);
    });
}

void ServerSourceSelectionWorkflow::CompleteOAuth(const std::string& itemId, const std::string& account,
                                                  const std::string& accessToken, const std::string& refreshToken)
{
    if (accountCheck_) {
        std::u16string message;
        if (!accountCheck_(account, message)) {
            ShowErrorPage(DVPlatform::ToUTF8(message));
            return;
        }
    }
    auto configuration = std::make_shared<ServerConfiguration>();
    if (itemId == kGoogleMail) {
        DraveneMIMEEngineCommon::IMAPHostForAddress(DVPlatform::FromUTF8(kGoogleMailAddress), configuration);
        configuration->ServerType = 25;
    } else if (itemId == kOutlook) {
        DraveneMIMEEngineCommon::IMAPHostForAddress(DVPlatform::FromUTF8(kOutlookAddress), configuration);
        configuration->ServerType = 26;
    } else {
        configuration->ServerHostName = GetAutodiscoveryEndpoints().exchangeOnlineEWS;
        configuration->Port = 443;
        configuration->SSLTSLType = DraveneMIMEEngineCommon::SecuritySSLTLS;
        configuration->ServerType = 41;
    }
    configuration->AuthenticationType = DraveneMIMEEngineCommon::AuthenticationOAuth2;
    ServerConfigurationCompleted(configuration, account, refreshToken + "\n" + accessToken);
}

}  // namespace VMRAppCommon
