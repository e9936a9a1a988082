#include <gtest/gtest.h>

#include "sources/imap/IMAPAssetStore.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPOAuthDovecot.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/IMAPTestSupport.h"
#include "tests/support/DovecotServer.h"

using namespace DVIMAP;
using namespace VelmoorTest;

TEST(IMAPOAuth, OAuthBearerWithAGoodAndABadToken)
{
    OAuthDovecot oauth("good-token-123", "alice");
    ASSERT_TRUE(oauth.Started());
    DovecotServer& server = *oauth.server;
    auto pool = std::make_shared<IMAPConnectionPool>();
    const struct {
        const char* token;
        CURLcode code;
    } rows[] = {{"good-token-123", CURLE_OK}, {"bad-token-456", CURLE_LOGIN_DENIED}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        CapturedIMAPRequest capture(server.Url(), "CAPABILITY");
        capture.request.userName = "alice";
        capture.request.bearer = row.token;
        capture.request.serverResponseTimeout = 10;
        EXPECT_EQ(pool->Perform(capture.request), row.code) << *capture.error;
        EXPECT_NE(capture.header->find("AUTH=OAUTHBEARER"), std::string::npos);
        if (row.code == CURLE_OK) {
            EXPECT_NE(capture.header->find(" OK Logged in"), std::string::npos) << *capture.header;
        }
    }
    EXPECT_EQ(pool->IdleConnections(), 1u);
}

TEST(IMAPOAuth, TheStoreOpensWithTheBearerItsRefresherGives)
{
    OAuthDovecot oauth("good-token-123", "alice");
    ASSERT_TRUE(oauth.Started());
    // The reduced listener has no TLS, so no certificate authority is needed here.
    const struct {
        const char* token;
        int opened;
    } rows[] = {{"good-token-123", 0}, {"bad-token-456", 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        MemoryKeychain keychain;
        KeychainScope scope(&keychain);
        auto configuration = LoopbackAccount(oauth.server->ImapPort(), "alice", "", false, "127.0.0.2");
        configuration->AuthenticationType = DraveneMIMEEngineCommon::AuthenticationOAuth2;
        keychain.SetValue(configuration->AuthenticationToken, "refresh-token\nexpired-access");
        auto store = std::make_shared<DraveneMIMEEngineCommon::IMAPAssetStore>(configuration, u"Test IMAP Store", u"", 25);
        store->SetTokenRefresher(std::make_shared<FixedTokenRefresher>(row.token));
        auto logger = std::make_shared<LineLogger>();
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), row.opened)
            << logger->All();
        if (row.opened == 0) {
            EXPECT_TRUE(store->GetINBOXFolder());
            // The renewed access token is kept in the key chain beside the refresh token.
            EXPECT_EQ(keychain.Value(configuration->AuthenticationToken), std::string("refresh-token\n") + row.token);
        }
        for (const auto& line : logger->lines)
            EXPECT_EQ(line.find(row.token), std::string::npos) << line;
    }
}
