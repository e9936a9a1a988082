// The browser side of the sign-in tests: the provider stand-in (tests/support/oauth_standin.py)
// on loopback HTTPS, raw HTTP requests to the loopback listener, a recording feedback handler
// and a capture of standard error.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/IOAuthResponseFeedbackHandler.h"
#include "cloud/OAuthHttp.h"
#include "cloud/OAuthProviderHosts.h"
#include "core/log/GlobalLog.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/CurlW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"

namespace VelmoorTest {

// What a sign-in reported, in order.
class RecordingFeedback : public DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler {
public:
    struct Event {
        std::string kind;  // "token", "denied", "error", "cancelled"
        std::string account, accessToken, refreshToken;
        std::u16string message;
    };

    void OnTokenReceived(const std::string& account, const std::string& accessToken,
                         const std::string& refreshToken) override
    {
        Add({"token", account, accessToken, refreshToken, {}});
        if (onToken)
            onToken();
    }
    void OnAccessDenied() override { Add({"denied", {}, {}, {}, {}}); }
    void OnAuthError(const std::u16string& message) override { Add({"error", {}, {}, {}, message}); }
    void OnCancelled() override { Add({"cancelled", {}, {}, {}, {}}); }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }

    std::function<void()> onToken;

private:
    void Add(Event event)
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(std::move(event));
    }
    std::mutex lock_;
    std::vector<Event> events_;
};

// One HTTP request over a fresh TCP connection, read until the peer closes. `chunk` > 0 sends
// that many bytes per write. Empty when no connection could be made.
inline std::string RawExchange(const std::string& address, int port, const std::string& request, size_t chunk = 0)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr)
        return {};
    const int fd = socket(found->ai_family, SOCK_STREAM, 0);
    const bool connected = fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!connected) {
        if (fd >= 0)
            close(fd);
        return {};
    }
    timeval timeout {15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const size_t step = chunk == 0 ? request.size() : chunk;
    for (size_t at = 0; at < request.size(); at += step)
        send(fd, request.data() + at, std::min(step, request.size() - at), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return reply;
}

inline std::string LoopbackGet(const std::string& target, const std::string& address = "127.0.0.1")
{
    return RawExchange(address, 50169,
                       "GET " + target + " HTTP/1.1\r\nHost: localhost:50169\r\nUser-Agent: test\r\n\r\n");
}

inline std::string PageOf(const std::string& reply)
{
    const size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

// A socket bound and listening on one address, holding the port.
class PortBlocker {
public:
    PortBlocker(const std::string& address, int port)
    {
        addrinfo hints {};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo* found = nullptr;
        if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
            return;
        fd_ = socket(found->ai_family, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (found->ai_family == AF_INET6)
            setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        bound_ = bind(fd_, found->ai_addr, found->ai_addrlen) == 0 && listen(fd_, 4) == 0;
        freeaddrinfo(found);
    }
    ~PortBlocker()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// Sends what is written to standard error into a file until Text() or destruction.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        const int file = open((dir_.Path() / "stderr.txt").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        dup2(file, 2);
        close(file);
    }
    ~StderrCapture() { Restore(); }
    std::string Text()
    {
        Restore();
        FILE* in = std::fopen((dir_.Path() / "stderr.txt").c_str(), "rb");
        std::string text;
        char buffer[4096];
        size_t got;
        while (in && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, got);
        if (in)
            std::fclose(in);
        return text;
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    TempDir dir_;
    int saved_ = -1;
};

inline std::map<std::string, std::string> QueryOf(const std::string& url)
{
    std::map<std::string, std::string> pairs;
    const size_t question = url.find('?');
    if (question == std::string::npos)
        return pairs;
    std::stringstream in(url.substr(question + 1));
    std::string piece;
    while (std::getline(in, piece, '&')) {
        const size_t equals = piece.find('=');
        if (equals != std::string::npos)
            pairs[piece.substr(0, equals)] = piece.substr(equals + 1);
    }
    return pairs;
}

struct LoggedRequest {
    std::string path;
    std::map<std::string, std::string> form;
    std::string auth;
};

// The stand-in for every provider, started once per test program.
class OAuthStandInTest : public ::testing::Test {
protected:
    static constexpr const char* kClientId = "client-id";
    static constexpr const char* kClientSecret = "client-secret";

    static void SetUpTestSuite()
    {
        if (authority_ == nullptr) {
            authority_ = new TestCertificateAuthority();
            standIn_ = new HttpsStandIn(*authority_, "oauth_standin.py", {});
        }
    }
    static void TearDownTestSuite()
    {
        delete standIn_;
        delete authority_;
        standIn_ = nullptr;
        authority_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(authority_->Ok());
        ASSERT_TRUE(standIn_->Started()) << "the OAuth stand-in did not start";
        CurlMultiW::Initialize();
        DVTransfer::SetExtraCABundle(authority_->CAFile().string());
        DraveneMIMEEngineCommon::OAuthProviderHosts hosts;
        const std::string base = standIn_->Url("");
        hosts.googleAccounts = hosts.googleAPI = hosts.dropboxWeb = hosts.dropboxAPI = base;
        hosts.pcloudWeb = hosts.pcloudAPI = base;
        hosts.pcloudEuropeAPI = base + "/eapi";
        hosts.microsoftLogin = hosts.microsoftGraph = base;
        DraveneMIMEEngineCommon::SetOAuthProviderHosts(hosts);
        ASSERT_EQ(Control("/_reset", "{}"), 200);
    }
    void TearDown() override
    {
        WaitForSignInPortFree();
        DraveneMIMEEngineCommon::SetOAuthProviderHosts({});
        DVTransfer::SetExtraCABundle("");
        CurlMultiW::Shutdown();
    }

    // A sign-in handler let go of on a worker thread may still hold the redirect listener's port
    // when its test ends; the next test of the program would then find it taken.
    static void WaitForSignInPortFree()
    {
        for (int i = 0; i < 300; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(50169);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (free)
                return;
            ::usleep(50 * 1000);
        }
        ADD_FAILURE() << "the sign-in listener's port stayed taken after the test";
    }

    static long Control(const std::string& path, const std::string& json)
    {
        return DraveneMIMEEngineCommon::PostOAuthForm(standIn_->Url(path), json).status;
    }
    static void Configure(const std::string& json) { ASSERT_EQ(Control("/_config", json), 200); }

    static std::vector<LoggedRequest> Requests(const std::string& pathPrefix = "")
    {
        const auto answer = DraveneMIMEEngineCommon::GetWithBearer(standIn_->Url("/_log"), "log");
        std::stringstream in(answer.body);
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(in, tree);
        std::vector<LoggedRequest> requests;
        for (const auto& [unused, entry] : tree) {
            LoggedRequest request {entry.get<std::string>("path"), {}, entry.get<std::string>("auth", "")};
            if (request.path.rfind(pathPrefix, 0) != 0)
                continue;
            for (const auto& [name, value] : entry.get_child("form"))
                request.form[name] = value.data();
            requests.push_back(std::move(request));
        }
        return requests;
    }

    // Plays the browser at the authorisation endpoint: the Location of its 302.
    static std::string Authorize(const std::string& authorizationURL)
    {
        CurlW curl(authorizationURL, "GET");
        auto body = std::make_shared<DraveneMIMEEngineCommon::DVStringData>();
        auto headers = std::make_shared<DraveneMIMEEngineCommon::DVStringData>();
        if (curl.Perform(body, nullptr, {}, headers) != CURLE_OK)
            return {};
        std::stringstream in(*headers->Data());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Location: ", 0) == 0)
                return line.substr(10, line.find_last_not_of("\r\n") - 9);
        }
        return {};
    }

    // The request target of a redirect URL to the loopback address.
    static std::string TargetOf(const std::string& location)
    {
        const std::string base = "http://localhost:50169";
        return location.rfind(base, 0) == 0 ? location.substr(base.size()) : std::string();
    }

    static TestCertificateAuthority* authority_;
    static HttpsStandIn* standIn_;
};

inline TestCertificateAuthority* OAuthStandInTest::authority_ = nullptr;
inline HttpsStandIn* OAuthStandInTest::standIn_ = nullptr;

}  // namespace VelmoorTest
