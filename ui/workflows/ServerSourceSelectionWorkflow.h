// The nested workflow through which the user names a mail-server account: the provider page, then
// the server settings form with password sign-in (settings entered or discovered, proved by a
// connection test) or the inline OAuth sign-in, and at last the owner's completion function with
// the finished configuration, the account name and the secret, under a progress page.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/threads/ICancelableProgressPresenter.h"
#include "core/types/OperationResultCode.h"

class DVWorkflowViewModel;
class MailServerSettingsViewModel;
class ProgressViewModel;
class SelectionViewModel;

namespace DraveneMIMEEngineCommon {
class IOAuthHandler;
class IOAuthResponseFeedbackHandler;
class ServerConfiguration;
}

namespace VMRAppCommon {

class ServerSourceSelectionWorkflow : public std::enable_shared_from_this<ServerSourceSelectionWorkflow> {
public:
    using Configuration = std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>;
    using CompletionFunction = std::function<DraveneCommon::OperationResultCode(
        Configuration configuration, const std::string& account, const std::string& secret,
        std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> progress, std::u16string& error)>;
    using AccountCheck = std::function<bool(const std::string& account, std::u16string& message)>;
    using SourceTypeFilter = std::function<bool(int sourceType)>;
    // Opens the sign-in page in the user's browser; tests replace it.
    using BrowserOpener = std::function<bool(const std::string& url)>;
    // Makes the OAuth handler of a sign-in service; the program's handlers unless replaced.
    using OAuthHandlerMaker = std::function<std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler>(
        const std::string& serviceId, std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler>)>;

    static constexpr const char* kGoogleMail = "server.imap.gmail";
    static constexpr const char* kOutlook = "server.ews.outlook";
    static constexpr const char* kOffice365 = "server.ews.office365";
    static constexpr const char* kExchange = "server.ews.exchange";
    static constexpr const char* kIMAPServer = "server.imap.others";

    static std::shared_ptr<ServerSourceSelectionWorkflow> Create(CompletionFunction completion, AccountCheck accountCheck,
                                                                 const SourceTypeFilter& filter,
                                                                 BrowserOpener openBrowser = {});

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }
    std::shared_ptr<SelectionViewModel> GetProviderPage() const { return providers_; }
    std::shared_ptr<MailServerSettingsViewModel> GetServerSettings() const { return settings_; }
    void SetOAuthHandlerMaker(OAuthHandlerMaker maker) { makeHandler_ = std::move(maker); }

    void DoServerAuthentication(const std::string& itemId);
    void DoOAuthAuthentication(const std::string& itemId);
    // Runs on a worker; may wait for the user's answer to a redirect question.
    std::string GetAutodiscoveryXML(const std::string& address, const std::string& password);
    void ServerConfigurationCompleted(Configuration configuration, const std::string& account,
                                      const std::string& secret);

    // Constructed through Create only (the pages' handlers hold weak references to it).
    ServerSourceSelectionWorkflow(CompletionFunction completion, AccountCheck accountCheck, BrowserOpener openBrowser);

private:
    void BuildProviderPage(const SourceTypeFilter& filter);
    void Dispatch(const std::string& itemId);
    void Back();
    // The page and configuration are those of the press: going back and picking again makes new ones.
    void RunSettingsWorker(const std::string& itemId, bool advancedShown,
                           const std::shared_ptr<MailServerSettingsViewModel>& settings, const Configuration& configuration);
    void DiscoverSettings(const std::string& itemId, const std::string& address, const std::string& password,
                          const std::shared_ptr<MailServerSettingsViewModel>& settings,
                          const Configuration& configuration);
    bool AskRedirect(const std::string& toHost, const std::string& fromHost);
    void OnOAuthToken(const std::string& itemId, const std::string& account, const std::string& accessToken,
                      const std::string& refreshToken);
    void CompleteOAuth(const std::string& itemId, const std::string& account, const std::string& accessToken,
                       const std::string& refreshToken);
    void ShowProgressPage();
    void ShowErrorPage(const std::string& text);

    CompletionFunction completion_;
    AccountCheck accountCheck_;
    BrowserOpener openBrowser_;
    OAuthHandlerMaker makeHandler_;
    std::shared_ptr<DVWorkflowViewModel> workflow_;
    std::shared_ptr<SelectionViewModel> providers_;
    std::shared_ptr<MailServerSettingsViewModel> settings_;
    mutable std::mutex lock_;
    // Written by workers, read by the back rule.
    std::shared_ptr<ProgressViewModel> progress_;
    Configuration configuration_;
};

}  // namespace VMRAppCommon
