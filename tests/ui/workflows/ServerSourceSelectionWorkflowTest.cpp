// The server account step through its pages: the provider page and its filter, the back rule, and
// the password path against the loopback Dovecot (TLS on the IMAPS port, STARTTLS on the IMAP
// port, a wrong password) up to what the owner's completion function is handed.
#include <gtest/gtest.h>

#include <mutex>

#include "assets/ServerConfiguration.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/DovecotServer.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/MailServerSettingsViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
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
};

TEST_F(ServerSourceSelectionWorkflowTest, EnteredSettingsAgainstDovecot)
{
    ASSERT_TRUE(server_->Started());
    const LoginCase cases[] = {
        {"right password over TLS", "secret", true, true},
        {"right password with STARTTLS", "secret", false, true},
        {"wrong password", "wrong", true, false},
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
        settings->setPort(QString::number(c.tls ? server_->ImapsPort() : server_->ImapPort()));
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
            EXPECT_EQ(settings->GetErrorText(), "Login Failed. Please check authentication details and retry.");
            EXPECT_TRUE(settings->GetShowAdvanced());
            EXPECT_TRUE(ended.empty());
            EXPECT_EQ(handed->calls, 0);
        }
    }
}

}  // namespace
