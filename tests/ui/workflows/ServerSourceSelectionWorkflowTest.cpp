// The server account step through its pages: the provider page and its filter, the back rule, and
// the password path against the loopback Dovecot (TLS on the IMAPS port, STARTTLS on the IMAP
// port, a wrong password) up to what the owner's completion function is handed.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <mutex>

#include "assets/ServerConfiguration.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/TempDir.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "cloud/IOAuthHandler.h"
#include "cloud/IOAuthResponseFeedbackHandler.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/MailServerSettingsViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ServerAutodiscovery.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

namespace {

using DraveneMIMEEngineCommon::ServerConfiguration;
using VelmoorUiTest::UiTest;
using VMRAppCommon::ServerSourceSelectionWorkflow;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

struct HandedOver {
    std::mutex lock;
    int calls = 0;
    ServerConfiguration configuration;
    std::string account;
    std::string secret;
};

ServerSourceSelectionWorkflow::CompletionFunction Recorder(const std::shared_ptr<HandedOver>& handed)
{
    return [handed](std::shared_ptr<ServerConfiguration> configuration, const std::string& account,
                    const std::string& secret, std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>,
                    std::u16string&) {
        std::lock_guard<std::mutex> hold(handed->lock);
        ++handed->calls;
        handed->configuration = *configuration;
        handed->account = account;
        handed->secret = secret;
        return static_cast<DraveneCommon::OperationResultCode>(0);
    };
}

std::vector<std::string> Captions(SelectionViewModel& page)
{
    std::vector<std::string> captions;
    for (qint64 row = 0; row < page.GetItems()->GetCount(); ++row)
        captions.push_back(page.GetItems()->getObjectAtIndex(row)->property("title").toString().toStdString());
    return captions;
}

class ServerSourceSelectionWorkflowTest : public UiTest {
protected:
    static void SetUpTestSuite()
    {
        VelmoorTest::DovecotServer::Options options;
        options.users = {{"alice@example.test", "secret", ""}};
        server_ = new VelmoorTest::DovecotServer(options);
    }
    static void TearDownTestSuite() { delete server_; }
    void SetUp() override
    {
        UiTest::SetUp();
        DVTransfer::SetExtraCABundle(server_->CAFile().string());
    }
    void TearDown() override
    {
        DVTransfer::SetExtraCABundle("");
        UiTest::TearDown();
    }

    static inline VelmoorTest::DovecotServer* server_ = nullptr;
};

TEST_F(ServerSourceSelectionWorkflowTest, ProviderPageFilterAndBack)
{
    auto all = ServerSourceSelectionWorkflow::Create({}, {}, {});
    Drain();
    EXPECT_EQ(Captions(*all->GetProviderPage()),
              (std::vector<std::string>{"Google Mail", "Outlook.com", "Office 365", "Exchange Server", "IMAP Server"}));
    EXPECT_EQ(all->GetWorkflowViewModel()->GetTitle(), "IMAP Server Configuration");

    auto filtered = ServerSourceSelectionWorkflow::Create({}, {}, [](int type) { return type != 43 && type != 41; });
    Drain();
    EXPECT_EQ(Captions(*filtered->GetProviderPage()),
              (std::vector<std::string>{"Google Mail", "Exchange Server", "IMAP Server"}));

    // Back from the settings page returns to the providers; back there ends the workflow.
    std::vector<Status> ended;
    filtered->GetWorkflowViewModel()->OnWorkflowEnded([&](Status status) { ended.push_back(status); });
    filtered->GetProviderPage()->handleItemSelection("server.imap.others");
    Drain();
    ASSERT_EQ(filtered->GetWorkflowViewModel()->GetStackSize(), 2u);
    filtered->GetWorkflowViewModel()->handleBackClicked();
    Drain();
    EXPECT_EQ(filtered->GetWorkflowViewModel()->GetStackSize(), 1u);
    EXPECT_TRUE(ended.empty());
    filtered->GetWorkflowViewModel()->handleBackClicked();
    Drain();
    EXPECT_EQ(ended, (std::vector<Status>{Status::Cancelled}));
}

struct LoginCase {
    const char* name;
    std::string password;
    bool tls;  // else STARTTLS on the plain port
    // Expected:
    bool completed;
    std::string error = "";
    // A loopback port nothing listens on, in place of the server's.
    bool refused = false;
};

TEST_F(ServerSourceSelectionWorkflowTest, EnteredSettingsAgainstDovecot)
{
    ASSERT_TRUE(server_->Started());
    const LoginCase cases[] = {
        {"right password over TLS", "secret", true, true},
        {"right password with STARTTLS", "secret", false, true},
        {"wrong password", "wrong", true, false, "Login Failed. Please check authentication details and retry."},
        {"nothing listening", "secret", true, false,
         "Unable to connect to server. Please check internet connectivity and retry.", true},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto handed = std::make_shared<HandedOver>();
        auto workflow = ServerSourceSelectionWorkflow::Create(Recorder(handed), {}, {});
        std::vector<Status> ended;
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([&](Status status) { ended.push_back(status); });
        workflow->GetProviderPage()->handleItemSelection("server.imap.others");
        Drain();
        auto settings = workflow->GetServerSettings();
        ASSERT_TRUE(settings);
        settings->setEmailAddress("alice@example.test");
        settings->setPassword(QString::fromStdString(c.password));
        settings->setShowAdvanced(true);
        settings->setHost("127.0.0.1");
        settings->setPort(QString::number(c.refused ? VelmoorTest::FreeLoopbackPort()
                                                    : c.tls ? server_->ImapsPort() : server_->ImapPort()));
        settings->setSslMode(c.tls ? 1 : 2);
        settings->handleLoginClicked();
        if (c.completed) {
            ASSERT_TRUE(Until([&] { return !ended.empty(); }));
            EXPECT_EQ(ended, (std::vector<Status>{Status::Completed}));
            std::lock_guard<std::mutex> hold(handed->lock);
            EXPECT_EQ(handed->calls, 1);
            EXPECT_EQ(handed->configuration.ServerHostName, "127.0.0.1");
            EXPECT_EQ(handed->configuration.Port, c.tls ? server_->ImapsPort() : server_->ImapPort());
            EXPECT_EQ(handed->configuration.SSLTSLType, c.tls ? 1 : 2);
            EXPECT_EQ(handed->configuration.AuthenticationType, 0);
            EXPECT_EQ(handed->configuration.ServerType, 19);
            EXPECT_EQ(handed->account, "alice@example.test");
            EXPECT_EQ(handed->secret, c.password);
        } else {
            ASSERT_TRUE(Until([&] { return !settings->GetLoading() && !settings->GetErrorText().isEmpty(); }));
            EXPECT_EQ(settings->GetErrorText().toStdString(), c.error);
            EXPECT_TRUE(settings->GetShowAdvanced());
            EXPECT_TRUE(ended.empty());
            EXPECT_EQ(handed->calls, 0);
        }
    }
}

// The "IMAP Server" item without manual settings: autodiscovery (no credentials anywhere, since
// the IMAP item offers no password to web servers) names the Dovecot, the page shows what was
// found, and the connection test logs in with it.
TEST_F(ServerSourceSelectionWorkflowTest, DiscoveredSettingsAgainstDovecot)
{
    ASSERT_TRUE(server_->Started());
    VelmoorTest::TestCertificateAuthority authority;
    VelmoorTest::TempDir folder;
    const std::string answer =
        "<Autodiscover><Response><Account><Protocol><Type>IMAP</Type><Server>127.0.0.1</Server><Port>" +
        std::to_string(server_->ImapsPort()) + "</Port><SSL>on</SSL></Protocol></Account></Response></Autodiscover>";
    {
        std::ofstream routes(folder.Path() / "routes.json");
        routes << "{\"example.test\":{\"status\":200,\"body\":\"" << answer << "\"}}";
    }
    VelmoorTest::HttpsStandIn standIn(authority, "autodiscover_standin.py",
                                      {"--routes", (folder.Path() / "routes.json").string(), "--record",
                                       (folder.Path() / "record").string()},
                                      "DNS:example.test,DNS:autodiscover.example.test");
    ASSERT_TRUE(standIn.Started());
    {
        // Both authorities: the stand-in's and the Dovecot's.
        std::ofstream bundle(folder.Path() / "bundle.pem");
        for (const auto& file : {authority.CAFile(), server_->CAFile()}) {
            std::ifstream in(file);
            bundle << in.rdbuf() << "\n";
        }
    }
    DVTransfer::SetExtraCABundle((folder.Path() / "bundle.pem").string());
    VMRAppCommon::AutodiscoveryEndpoints endpoints;
    endpoints.exchangeOnlineAutodiscover = "https://outlook.test/autodiscover/autodiscover.xml";
    for (const char* host : {"example.test", "autodiscover.example.test", "outlook.test"})
        endpoints.connectTo.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(standIn.Port()));
    endpoints.connectTo.push_back("autodiscover.example.test:80:127.0.0.1:1");
    VMRAppCommon::SetAutodiscoveryEndpoints(endpoints);

    auto handed = std::make_shared<HandedOver>();
    auto workflow = ServerSourceSelectionWorkflow::Create(Recorder(handed), {}, {});
    std::vector<Status> ended;
    workflow->GetWorkflowViewModel()->OnWorkflowEnded([&](Status status) { ended.push_back(status); });
    workflow->GetProviderPage()->handleItemSelection("server.imap.others");
    Drain();
    auto settings = workflow->GetServerSettings();
    settings->setEmailAddress("alice@example.test");
    settings->setPassword("secret");
    settings->handleLoginClicked();
    EXPECT_TRUE(Until([&] { return !ended.empty(); }));
    VMRAppCommon::SetAutodiscoveryEndpoints({});
    EXPECT_EQ(ended, (std::vector<Status>{Status::Completed}));
    EXPECT_EQ(settings->GetHost(), "127.0.0.1");
    EXPECT_EQ(settings->PortNumber(), server_->ImapsPort());
    std::lock_guard<std::mutex> hold(handed->lock);
    EXPECT_EQ(handed->configuration.ServerHostName, "127.0.0.1");
    EXPECT_EQ(handed->configuration.Port, server_->ImapsPort());
    EXPECT_EQ(handed->configuration.SSLTSLType, 1);
    EXPECT_EQ(handed->secret, "secret");
    std::ifstream record(folder.Path() / "record");
    int requests = 0;
    for (std::string line; std::getline(record, line); ++requests)
        EXPECT_EQ(line.substr(line.size() - 2), " -") << line;
    EXPECT_GE(requests, 1);
}

}  // namespace

namespace {

// A handler without a listener; the test reports through the feedback it was given.
class SilentHandler : public DraveneMIMEEngineCommon::IOAuthHandler {
public:
    std::string GetAuthorizationURL() override { return "https://provider.test/authorize?state=s"; }
    std::string GetRedirectURI() override { return "http://localhost:50169/com.orvane.velmoor.oauth2redirect"; }
    bool IsRedirectURI(const std::string&) override { return false; }
    bool RequestToken(const std::string&) override { return false; }
};

struct OAuthCase {
    const char* name;
    const char* item;
    bool refuseAccount;
    // Expected:
    std::string serviceId;
    Status status;
    int serverType;
};

// The OAuth items: the sign-in page, the inline step with the item's service, and the token
// handed over as refresh token, line feed, access token, with no connection test; a refused
// account ends on an error page.
TEST_F(ServerSourceSelectionWorkflowTest, OAuthItemsHandOverTheTokens)
{
    const OAuthCase cases[] = {
        {"Google Mail", "server.imap.gmail", false, "orvane.velmoor.gmailauth", Status::Completed, 25},
        {"Outlook.com", "server.ews.outlook", false, "orvane.velmoor.imap365oauth", Status::Completed, 26},
        {"Office 365", "server.ews.office365", false, "orvane.velmoor.ewsoauth", Status::Completed, 41},
        {"account refused", "server.imap.gmail", true, "orvane.velmoor.gmailauth", Status::Failed, 0},
    };
    for (const OAuthCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto handed = std::make_shared<HandedOver>();
        ServerSourceSelectionWorkflow::AccountCheck check;
        if (c.refuseAccount)
            check = [](const std::string&, std::u16string& message) {
                message = u"This account is already backed up.";
                return false;
            };
        std::vector<std::string> opened;
        auto workflow = ServerSourceSelectionWorkflow::Create(Recorder(handed), check, {}, [&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback;
        std::string service;
        workflow->SetOAuthHandlerMaker([&](const std::string& serviceId,
                                           std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> made) {
            service = serviceId;
            feedback = std::move(made);
            return std::make_shared<SilentHandler>();
        });
        auto stack = workflow->GetWorkflowViewModel();
        std::vector<Status> ended;
        stack->OnWorkflowEnded([&](Status status) { ended.push_back(status); });
        workflow->GetProviderPage()->handleItemSelection(c.item);
        Drain();
        auto* signIn = qobject_cast<SingleMessageViewModel*>(stack->GetActiveView().get());
        ASSERT_TRUE(signIn);
        EXPECT_EQ(signIn->property("actionTitle").toString(), "Sign In");
        signIn->handleActionClicked();
        Drain();
        EXPECT_EQ(service, c.serviceId);
        EXPECT_EQ(opened, (std::vector<std::string>{"https://provider.test/authorize?state=s"}));
        ASSERT_TRUE(feedback);
        std::thread listener([&] { feedback->OnTokenReceived("anna@example.test", "access-1", "refresh-1"); });
        listener.join();
        if (c.status == Status::Completed) {
            ASSERT_TRUE(Until([&] { return !ended.empty(); }));
            EXPECT_EQ(ended, (std::vector<Status>{Status::Completed}));
            std::lock_guard<std::mutex> hold(handed->lock);
            EXPECT_EQ(handed->configuration.ServerType, c.serverType);
            EXPECT_EQ(handed->configuration.AuthenticationType, 2);
            EXPECT_EQ(handed->account, "anna@example.test");
            EXPECT_EQ(handed->secret, "refresh-1\naccess-1");
        } else {
            ASSERT_TRUE(Until([&] {
                auto* page = qobject_cast<SingleMessageViewModel*>(stack->GetActiveView().get());
                // The page is made on the worker: its action arrives through the GUI thread's queue.
                return page && page->property("desc").toString() == "This account is already backed up." &&
                       page->property("actionTitle").toString() == "Ok";
            }));
            EXPECT_EQ(handed->calls, 0);
            qobject_cast<SingleMessageViewModel*>(stack->GetActiveView().get())->handleActionClicked();
            ASSERT_TRUE(Until([&] { return !ended.empty(); }));
            EXPECT_EQ(ended, (std::vector<Status>{Status::Failed}));
        }
        feedback.reset();
        Drain();
    }
}

}  // namespace
