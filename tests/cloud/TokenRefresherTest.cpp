// Refreshes against the token-endpoint stand-in: the bodies, the results 0, 2 and 4 with their
// log lines, Gmail's token check, rotated refresh tokens and concurrent renewals of one account.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/factories/StoreCreatorRegistry.h"
#include "cloud/CredentialsRefresh.h"
#include "cloud/OAuthRegistration.h"
#include "cloud/OAuthTokenRefresherBase.h"
#include "core/log/Logger.h"
#include "tests/cloud/OAuthTestSupport.h"

namespace {

using namespace DraveneMIMEEngineCommon;

class RecordingLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool keepInMemory, bool writeToFile) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        EXPECT_TRUE(keepInMemory && writeToFile);
        lines_.push_back(DraveneStringUtilities::WideToUTF8(message));
    }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return nullptr; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

class TokenRefresh : public VelmoorTest::OAuthStandInTest {
protected:
    void SetUp() override
    {
        OAuthStandInTest::SetUp();
        logger_ = std::make_shared<RecordingLogger>();
    }
    std::shared_ptr<RecordingLogger> logger_;
};

TEST_F(TokenRefresh, NothingToRefreshSendsNothing)
{
    GoogleDriveOAuthTokenRefresher refresher(kClientId, kClientSecret);
    std::string refresh;
    std::string access = "current";
    EXPECT_EQ(refresher.RefreshToken(refresh, access, logger_), 0);
    access.clear();
    EXPECT_EQ(refresher.RefreshToken(refresh, access, logger_), 2);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(logger_->Lines().empty());
}

TEST_F(TokenRefresh, OutcomesAndTheirLogLines)
{
    struct Case {
        const char* config;
        int result;
        std::vector<std::string> lines;
    } cases[] = {
        {R"({"refresh_mode":"ok"})", 0, {}},
        {R"({"refresh_mode":"error"})", 2,
         {"Failed to obtain token info. Following error:",
          R"({"error": "invalid_grant", "error_description": "Bad Request"})"}},
        {R"({"refresh_mode":"nonjson"})", 2,
         {"Failed to obtain token info. Following error:",
          "Token parse error : Response not understood. Response Code [502]"}},
        {R"({"refresh_mode":"noaccess"})", 2, {"Failed to obtain token info."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        ASSERT_EQ(Control("/_reset", "{}"), 200);
        Configure(c.config);
        auto logger = std::make_shared<RecordingLogger>();
        DropboxOAuthTokenRefresher refresher(kClientId, kClientSecret);
        std::string refresh = "refresh-1";
        std::string access = "old";
        EXPECT_EQ(refresher.RefreshToken(refresh, access, logger), c.result);
        EXPECT_EQ(logger->Lines(), c.lines);
        EXPECT_EQ(refresh, "refresh-1");
        EXPECT_EQ(access == "old", c.result != 0) << access;
        const auto sent = Requests("/oauth2/token");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].form, (std::map<std::string, std::string>{{"refresh_token", "refresh-1"},
                                                                     {"client_id", kClientId},
                                                                     {"client_secret", kClientSecret},
                                                                     {"grant_type", "refresh_token"}}));
        // Without a logger the same outcome, silently.
        std::string again = "refresh-1";
        std::string access2 = "old";
        EXPECT_EQ(refresher.RefreshToken(again, access2, nullptr), c.result);
    }
}

TEST_F(TokenRefresh, UnreachableIsFourAndOtherTransferFailuresAreTwo)
{
    OAuthProviderHosts hosts = GetOAuthProviderHosts();
    hosts.googleAPI = "https://127.0.0.1:1";
    SetOAuthProviderHosts(hosts);
    GoogleDriveOAuthTokenRefresher unreachable(kClientId, kClientSecret);
    std::string refresh = "refresh-1";
    std::string access = "old";
    EXPECT_EQ(unreachable.RefreshToken(refresh, access, logger_), 4);
    EXPECT_TRUE(logger_->Lines().empty());

    // A peer whose certificate is not trusted: the transfer fails, not the network.
    hosts.googleAPI = standIn_->Url("");
    SetOAuthProviderHosts(hosts);
    DVTransfer::SetExtraCABundle("");
    GoogleDriveOAuthTokenRefresher untrusted(kClientId, kClientSecret);
    EXPECT_EQ(untrusted.RefreshToken(refresh, access, logger_), 2);
    EXPECT_EQ(logger_->Lines(), std::vector<std::string>{"Failed to obtain token info. HTTP call failed"});
    EXPECT_EQ(access, "old");
}

TEST_F(TokenRefresh, MicrosoftBodiesCarryNoSecretAndTheScopeOnlyWhenGiven)
{
    MicrosoftAzureAuthTokenRefresher withScope(kClientId, kClientSecret, Office365Scope(true));
    EXPECT_EQ(withScope.GetRefreshRequestBody("r/1"),
              "refresh_token=r%2F1&client_id=client-id&grant_type=refresh_token&scope=" + Office365Scope(true));
    MicrosoftAzureAuthTokenRefresher noScope(kClientId, kClientSecret, "");
    EXPECT_EQ(noScope.GetRefreshRequestBody("r"), "refresh_token=r&client_id=client-id&grant_type=refresh_token");
    OneDriveOAuthTokenRefresher oneDrive(kClientId, kClientSecret);
    std::string refresh = "refresh-1";
    std::string access;
    EXPECT_EQ(oneDrive.RefreshToken(refresh, access, logger_), 0);
    const auto sent = Requests("/common/oauth2/v2.0/token");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form.count("client_secret"), 0u);
    EXPECT_EQ(sent[0].form.at("scope"), "files.readwrite offline_access");
}

TEST_F(TokenRefresh, RotatedRefreshTokensAreHandedOut)
{
    Configure(R"({"rotate":true})");
    GoogleDriveOAuthTokenRefresher refresher(kClientId, kClientSecret);
    std::string refresh = "refresh-1";
    std::string access = "old";
    ASSERT_EQ(refresher.RefreshToken(refresh, access, logger_), 0);
    EXPECT_NE(refresh, "refresh-1");
    EXPECT_NE(access, "old");
    // The old one is spent; the handed-out one works.
    std::string spent = "refresh-1";
    EXPECT_EQ(refresher.RefreshToken(spent, access, nullptr), 2);
    const std::string second = refresh;
    EXPECT_EQ(refresher.RefreshToken(refresh, access, nullptr), 0);
    EXPECT_NE(refresh, second);
}

TEST_F(TokenRefresh, GmailChecksTheTokenFirst)
{
    struct Case {
        const char* access;
        int result;
        const char* accessAfter;  // null: renewed
        size_t tokenRequests;
    } cases[] = {
        {"valid-token", 0, "valid-token", 0},
        {"expired-token", 0, nullptr, 1},
        {"broken-token", 2, "broken-token", 0},
        {"denied-token", 2, "denied-token", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        ASSERT_EQ(Control("/_reset", "{}"), 200);
        GMailOAuthTokenRefresher refresher(kClientId, kClientSecret);
        std::string refresh = "refresh-1";
        std::string access = c.access;
        EXPECT_EQ(refresher.RefreshToken(refresh, access, logger_), c.result);
        if (c.accessAfter != nullptr)
            EXPECT_EQ(access, c.accessAfter);
        else
            EXPECT_EQ(access.rfind("access-", 0), 0u) << access;
        EXPECT_EQ(Requests("/oauth2/v1/tokeninfo").size(), 1u);
        EXPECT_EQ(Requests("/oauth2/v4/token").size(), c.tokenRequests);
        EXPECT_EQ(Requests("/oauth2/v1/tokeninfo")[0].form.at("access_token"), c.access);
    }
    // A failed renewal after the 400 leaves the caller with no access token.
    GMailOAuthTokenRefresher refresher(kClientId, kClientSecret);
    std::string unknown = "unknown-refresh";
    std::string access = "expired-again";
    EXPECT_EQ(refresher.RefreshToken(unknown, access, logger_), 2);
    EXPECT_EQ(access, "");
    // Host down: 4.
    OAuthProviderHosts hosts = GetOAuthProviderHosts();
    hosts.googleAPI = "https://127.0.0.1:1";
    SetOAuthProviderHosts(hosts);
    std::string stillThere = "valid-token";
    EXPECT_EQ(GMailOAuthTokenRefresher(kClientId, kClientSecret).RefreshToken(unknown, stillThere, nullptr), 4);
    EXPECT_EQ(stillThere, "valid-token");
}

TEST_F(TokenRefresh, ConcurrentRenewalsOfOneAccountSendOneRequest)
{
    Configure(R"({"rotate":true})");
    CloudDriveCredentials credentials("account-key");
    credentials.SetTokens("rejected", "refresh-1");
    GoogleDriveOAuthTokenRefresher refresher(kClientId, kClientSecret);
    std::atomic<int> stores {0};
    std::string storedRefresh;
    std::string storedAccess;
    std::vector<std::thread> threads;
    std::atomic<int> failures {0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            const int result = RefreshCredentials(credentials, refresher, "rejected", nullptr,
                                                  [&](const std::string& refresh, const std::string& access) {
                                                      ++stores;
                                                      storedRefresh = refresh;
                                                      storedAccess = access;
                                                  });
            if (result != 0)
                ++failures;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Requests("/oauth2/v4/token").size(), 1u);
    EXPECT_EQ(stores.load(), 1);
    EXPECT_EQ(storedRefresh, credentials.GetRefreshToken());
    EXPECT_EQ(storedAccess, credentials.GetAccessToken());
    EXPECT_NE(credentials.GetRefreshToken(), "refresh-1");
    EXPECT_NE(credentials.GetAccessToken(), "rejected");
}

TEST(OAuthRefresherRegistration, TheFactoryMakesTheCloudRefreshers)
{
    RegisterCloudOAuthRefreshers();
    auto gmail = FindGMailRefresherCreator()("id", "secret");
    EXPECT_NE(std::dynamic_pointer_cast<GMailOAuthTokenRefresher>(gmail), nullptr);
    auto microsoft = FindMicrosoftRefresherCreator()("id", "secret", Office365Scope(false));
    auto azure = std::dynamic_pointer_cast<MicrosoftAzureAuthTokenRefresher>(microsoft);
    ASSERT_NE(azure, nullptr);
    EXPECT_EQ(azure->GetRefreshRequestBody("r"),
              "refresh_token=r&client_id=id&grant_type=refresh_token&scope=" + Office365Scope(false));
    ClearStoreCreatorRegistrations();
}

}  // namespace
