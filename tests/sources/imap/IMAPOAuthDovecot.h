// A loopback Dovecot that signs users in with OAuth bearer tokens: its oauth2 passdb asks a token
// introspection stand-in (RFC 7662 answers; Dovecot asks by GET with the token in the query) that
// knows one good token for one user and refuses every other token.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"

namespace VelmoorTest {

inline const char* const kTokenIntrospection = R"PY(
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

struct OAuthDovecot {
    // `users` are the Dovecot accounts (the introspection's user among them); their passwords are
    // never asked, since the oauth2 passdb is the one that answers the bearer mechanisms.
    OAuthDovecot(const std::string& goodToken, const std::string& user,
                 std::vector<DovecotServer::User> users = DovecotServer::Options().users)
        : script(dir.WriteFile("introspection.py", kTokenIntrospection)),
          introspection({"/usr/bin/python3", script.string(), goodToken, user})
    {
        std::string port;
        if (!introspection.ReadLine(port))
            return;
        const auto settings = dir.WriteFile("oauth2.conf.ext", "tokeninfo_url = http://127.0.0.1:" + port +
                                                                   "/tokeninfo?access_token=\nusername_attribute = username\n");
        ::chmod(dir.Path().c_str(), 0755);
        DovecotServer::Options options;
        options.users = std::move(users);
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

}  // namespace VelmoorTest
