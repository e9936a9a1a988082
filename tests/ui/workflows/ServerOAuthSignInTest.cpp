// The Google Mail item of the server account step end to end: the provider tile, the sign-in page,
// the browser's trip through the OAuth provider stand-in back to the loopback listener, the code
// exchanged for tokens, and the tokens handed over; then the store an owner makes of what it was
// handed logs in to a loopback Dovecot with the access token (Dovecot's oauth2 passdb asks a token
// introspection stand-in that knows only that token) and lists the account's folders.
#include <gtest/gtest.h>

#include <QVariant>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "assets/ServerConfiguration.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "cloud/OAuthConstants.h"
#include "cloud/OAuthRegistration.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "tests/cloud/OAuthTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/sources/imap/IMAPOAuthDovecot.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

namespace {

using DraveneMIMEEngineCommon::ServerConfiguration;
using VMRAppCommon::ServerSourceSelectionWorkflow;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

const char kSignInAccount[] = "anna@example.test";

struct SignInHandOver {
    std::mutex lock;
    int calls = 0;
    ServerConfiguration configuration;
    std::string account;
    std::string secret;
};

class ServerOAuthSignInTest : public VelmoorTest::OAuthStandInTest {
protected:
    void TearDown() override
    {
        DraveneCommon::SetOAuthClientSettings({});
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
        OAuthStandInTest::TearDown();
    }
    static bool Until(const std::function<bool()>& condition)
    {
        return VelmoorTest::QtThreads::ProcessGuiEventsUntil(condition);
    }

    VelmoorTest::QtThreads threads_;
};

TEST_F(ServerOAuthSignInTest, GoogleMailSignInThenTheAccessTokenListsTheFolders)
{
    VelmoorTest::OAuthDovecot dovecot("access-1", kSignInAccount, {{kSignInAccount, "unused", ""}});
    ASSERT_TRUE(dovecot.Started());
    dovecot.server->AddMessage(kSignInAccount, "From: a@example.test\r\nSubject: plan\r\n\r\nBody\r\n", "Projects");
    Configure(std::string("{\"tokeninfo_email\": \"") + kSignInAccount + "\"}");
    DraveneCommon::OAuthClientSettings clients;
    clients.google = {kClientId, kClientSecret};
    DraveneCommon::SetOAuthClientSettings(clients);

    // The workflow makes its handler the way the program does, from the installation's client values.
    auto handed = std::make_shared<SignInHandOver>();
    std::vector<std::string> opened;
    auto workflow = ServerSourceSelectionWorkflow::Create(
        [handed](std::shared_ptr<ServerConfiguration> configuration, const std::string& account,
                 const std::string& secret, std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>,
                 std::u16string&) {
            std::lock_guard<std::mutex> hold(handed->lock);
            ++handed->calls;
            handed->configuration = *configuration;
            handed->account = account;
            handed->secret = secret;
            return static_cast<DraveneCommon::OperationResultCode>(0);
        },
        {}, {},
        [&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    auto stack = workflow->GetWorkflowViewModel();
    std::vector<Status> ended;
    stack->OnWorkflowEnded([&](Status status) { ended.push_back(status); });
    workflow->GetProviderPage()->handleItemSelection("server.imap.gmail");
    ASSERT_TRUE(Until([&] { return qobject_cast<SingleMessageViewModel*>(stack->GetActiveView().get()) != nullptr; }));
    auto* signIn = qobject_cast<SingleMessageViewModel*>(stack->GetActiveView().get());
    EXPECT_EQ(signIn->property("actionTitle").toString(), "Sign In");
    signIn->handleActionClicked();
    ASSERT_TRUE(Until([&] { return !opened.empty(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(standIn_->Url("/o/oauth2/"), 0), 0u) << opened[0];

    // The browser: the provider's consent answers with a redirect to the loopback listener.
    const std::string location = Authorize(opened[0]);
    ASSERT_FALSE(TargetOf(location).empty()) << location;
    EXPECT_EQ(VelmoorTest::PageOf(VelmoorTest::LoopbackGet(TargetOf(location))),
              DraveneMIMEEngineCommon::kOAuthSuccessPage);
    ASSERT_TRUE(Until([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, (std::vector<Status>{Status::Completed}));
    ServerConfiguration configuration;
    std::string secret;
    {
        std::lock_guard<std::mutex> hold(handed->lock);
        EXPECT_EQ(handed->calls, 1);
        EXPECT_EQ(handed->account, kSignInAccount);
        EXPECT_EQ(handed->secret, "refresh-1\naccess-1");
        EXPECT_EQ(handed->configuration.ServerType, 25);
        EXPECT_EQ(handed->configuration.AuthenticationType, DraveneMIMEEngineCommon::AuthenticationOAuth2);
        EXPECT_EQ(handed->configuration.ServerHostName, "imap.gmail.com");
        EXPECT_EQ(handed->configuration.Port, 993);
        EXPECT_EQ(handed->configuration.SSLTSLType, DraveneMIMEEngineCommon::SecuritySSLTLS);
        configuration = handed->configuration;
        secret = handed->secret;
    }
    // One code exchange, with the PKCE verifier.
    const auto exchanges = Requests("/oauth2/v4/token");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].form.at("grant_type"), "authorization_code");
    EXPECT_NE(exchanges[0].form.count("code_verifier"), 0u);

    // The owner's store, with Google's host standing for the loopback Dovecot (over TLS, as handed).
    {
        std::ofstream bundle(dovecot.dir.Path() / "bundle.pem");
        for (const auto& file : {authority_->CAFile(), dovecot.server->CAFile()}) {
            std::ifstream in(file);
            bundle << in.rdbuf() << "\n";
        }
    }
    DVTransfer::SetExtraCABundle((dovecot.dir.Path() / "bundle.pem").string());
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    DraveneMIMEEngineCommon::RegisterCloudOAuthRefreshers();
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope scope(&keychain);
    auto storeConfiguration = std::make_shared<ServerConfiguration>(configuration);
    storeConfiguration->ServerHostName = "127.0.0.1";
    storeConfiguration->Port = dovecot.server->ImapsPort();
    storeConfiguration->credentialsInToken = false;
    storeConfiguration->AuthenticationToken = DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", kSignInAccount);
    keychain.SetValue(storeConfiguration->AuthenticationToken, secret);
    std::shared_ptr<DraveneMIMEEngineCommon::ServerAssetStoreBase> built;
    ASSERT_EQ(DraveneMIMEEngineCommon::CreateServerStore(25, u"Google Mail", storeConfiguration, u"", built), 0);
    auto store = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetStore>(built);
    ASSERT_TRUE(store);
    auto logger = std::make_shared<VelmoorTest::LineLogger>();
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    std::vector<std::string> folders;
    for (const auto& folder : store->GetRootFolder(0)->GetSubFolders())
        folders.push_back(DraveneStringUtilities::WideToUTF8(folder->GetPath()));
    EXPECT_NE(std::find(folders.begin(), folders.end(), "Projects"), folders.end()) << logger->All();
    // The access token was still good: the provider was asked about it, not for a new one.
    EXPECT_EQ(Requests("/oauth2/v4/token").size(), 1u);
    EXPECT_EQ(Requests("/oauth2/v1/tokeninfo").back().form["access_token"], "access-1");
    EXPECT_EQ(keychain.Value(storeConfiguration->AuthenticationToken), secret);
    for (const auto& line : logger->lines)
        EXPECT_EQ(line.find("access-1"), std::string::npos) << line;
}

}  // namespace
