#include <gtest/gtest.h>

#include "sources/imap/IMAPAssetStore.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/IMAPTestSupport.h"
#include "tests/support/DovecotServer.h"

using namespace DVIMAP;
using namespace VelmoorTest;

namespace {

// A token introspection stand-in (RFC 7662 answers; Dovecot's oauth2 passdb asks it by GET with
// the token in the query): one good token for one user, every other token refused.
const char* const kIntrospection = R"PY(
import http.server, json, sys
good, user = sys.argv[1], sys.argv[2]
class Introspection(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def answer(self):
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length).decode() if length else ''
        ok = self.path.endswith('=' + good) or body == 'token=' + good
        reply = json.dumps({'active': True, 'username': user} if ok else {'active': False}).encode()
        self.send_response(200 if ok else 401)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    do_GET = answer
    do_POST = answer
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Introspection)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Dovecot with the oauth2 passdb asking the introspection stand-in, which knows one good token.
struct OAuthDovecot {
    OAuthDovecot()
        : script(dir.WriteFile("introspection.py", kIntrospection)),
          introspection({"/usr/bin/python3", script.string(), "good-token-123", "alice"})
    {
        std::string port;
        if (!introspection.ReadLine(port))
            return;
        const auto settings = dir.WriteFile("oauth2.conf.ext", "tokeninfo_url = http://127.0.0.1:" + port +
                                                                   "/tokeninfo?access_token=\nusername_attribute = username\n");
        ::chmod(dir.Path().c_str(), 0755);
        DovecotServer::Options options;
        options.extraConfig = "auth_mechanisms = plain login oauthbearer xoauth2\n"
                              "passdb {\n  driver = oauth2\n  mechanisms = oauthbearer xoauth2\n  args = " +
                              settings.string() + "\n}\n";
        server = std::make_unique<DovecotServer>(options);
    }
    bool Started() const { return server && server->Started(); }

    TempDir dir;
    std::filesystem::path script;
    ChildProcess introspection;
    std::unique_ptr<DovecotServer> server;
};

}  // namespace

TEST(IMAPOAuth, OAuthBearerWithAGoodAndABadToken)
{
    OAuthDovecot oauth;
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
    OAuthDovecot oauth;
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
