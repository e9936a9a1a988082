// The loopback listener over raw sockets: exact replies, requests in pieces, malformed requests,
// and the limits that keep a stranger's connections from holding it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/OAuthConstants.h"
#include "cloud/OAuthHTTPListener.h"
#include "cloud/OAuthReply.h"
#include "tests/cloud/OAuthTestSupport.h"

// POSIX leaves this declaration to the program; the spawn test passes it on so that the child gets
// this process's environment.
extern char** environ;

namespace {

using DraveneMIMEEngineCommon::OAuthHTTPListener;
using VelmoorTest::RawExchange;

// Compared byte for byte, so the length and the page must change together: the HTML is 89
// characters long.
constexpr const char* kBadRequestReply =
    "HTTP/1.0 400 Bad Request\r\nContent-Length: 89\r\nContent-Type: text/html\r\n\r\n"
    "<html><head><title>Bad Request</title></head><body><h1>400 Bad Request</h1></body></html>";

// Runs one listener per test. Requests are answered while the test body waits in Send, so the
// handler and the body share targets_ under lock_.
class ListenerTest : public ::testing::Test {
protected:
    void Start(OAuthHTTPListener::Limits limits = {}, std::function<std::string(const std::string&)> handler = {})
    {
        // Port 0 lets the system choose a free port, so tests do not collide; Send asks the
        // listener which one it got.
        listener_ = std::make_unique<OAuthHTTPListener>("127.0.0.1", "0", limits);
        // The default handler records each target and answers with its length. A test that passes
        // its own handler records nothing, and Targets() then stays empty.
        if (!handler) {
            handler = [this](const std::string& target) {
                std::lock_guard<std::mutex> hold(lock_);
                targets_.push_back(target);
                return std::string("page for ") + std::to_string(target.size());
            };
        }
        listener_->Start(std::move(handler));
    }
    std::string Send(const std::string& request, size_t chunk = 0)
    {
        return RawExchange("127.0.0.1", listener_->Port(), request, chunk);
    }
    std::vector<std::string> Targets()
    {
        // Returns a copy, so the caller can look through it without the lock while requests still
        // arrive.
        std::lock_guard<std::mutex> hold(lock_);
        return targets_;
    }

    std::unique_ptr<OAuthHTTPListener> listener_;
    std::mutex lock_;
    std::vector<std::string> targets_;
};

const std::string kRedirectRequest =
    "GET /com.orvane.velmoor.oauth2redirect?code=4%2Fabc&scope=x HTTP/1.1\r\nHost: localhost:50169\r\n"
    "Accept: text/html\r\n\r\n";

TEST_F(ListenerTest, AnswersTheTargetByteForByteWholeOrOneBytePerWrite)
{
    Start();
    // The target is 55 characters long, counted with %2F still escaped, and "page for 55" is 11
    // bytes, which gives the Content-Length.
    const std::string expected = "HTTP/1.0 200 OK\r\nContent-Length: 11\r\nContent-Type: text/html\r\n\r\npage for 55";
    EXPECT_EQ(Send(kRedirectRequest), expected);
    EXPECT_EQ(Send(kRedirectRequest, 1), expected);
    const auto targets = Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "/com.orvane.velmoor.oauth2redirect?code=4%2Fabc&scope=x");
    EXPECT_EQ(targets[1], targets[0]);
}

TEST_F(ListenerTest, MalformedRequestsGetTheStockBadRequest)
{
    Start();
    // Each request breaks the grammar in one place, so a case that is wrongly accepted points at
    // one rule.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"LF line ends", "GET / HTTP/1.1\nHost: a\n\n"},
        {"lower-case version", "GET / http/1.1\r\n\r\n"},
        {"no space after colon", "GET / HTTP/1.1\r\nHost:a\r\n\r\n"},
        {"tab in a value", "GET / HTTP/1.1\r\nHost: a\tb\r\n\r\n"},
        {"space before the first header", "GET / HTTP/1.1\r\n Host: a\r\n\r\n"},
        {"8-bit byte in the method", "G\xC3T / HTTP/1.1\r\n\r\n"},
        {"8-bit byte in a header name", "GET / HTTP/1.1\r\nH\xC3st: a\r\n\r\n"},
        {"control byte in the target", "GET /a\x01 HTTP/1.1\r\n\r\n"},
        {"missing minor version", "GET / HTTP/1.\r\n\r\n"},
    };
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Send(request), kBadRequestReply);
        // One byte per write makes the parser stop and resume at every position; the verdict must
        // not depend on how the bytes arrive.
        EXPECT_EQ(Send(request, 1), kBadRequestReply);
    }
    // None of the malformed requests may reach the handler.
    EXPECT_TRUE(Targets().empty());
}

TEST_F(ListenerTest, AcceptedOddButValidRequests)
{
    Start();
    // Two spaces after the colon, a continuation line, an 8-bit target, a POST with a body.
    EXPECT_EQ(Send("GET /a HTTP/1.0\r\nHost:  two\r\nX: a\r\n  continued\r\n\r\n").substr(0, 17), "HTTP/1.0 200 OK\r\n");
    // The first 17 characters are the status line with its CRLF; the rest varies with the target's
    // length.
    EXPECT_EQ(Send("GET /caf\xC3\xA9?q=\xFF HTTP/1.1\r\n\r\n").substr(0, 17), "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(Send("POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello").substr(0, 17), "HTTP/1.0 200 OK\r\n");
    const auto targets = Targets();
    ASSERT_EQ(targets.size(), 3u);
    // The handler gets the 8-bit bytes unchanged, neither escaped nor checked as UTF-8: 0xFF alone
    // is not valid UTF-8.
    EXPECT_EQ(targets[1], "/caf\xC3\xA9?q=\xFF");
    EXPECT_EQ(targets[2], "/p");
}

TEST_F(ListenerTest, EmptyAndThrowingHandlers)
{
    Start({}, [](const std::string& target) -> std::string {
        if (target == "/throw")
            throw std::runtime_error("handler fault");
        return {};
    });
    // An empty page is still a success, with a length of 0, and not an error.
    EXPECT_EQ(Send("GET /empty HTTP/1.1\r\n\r\n"), "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nContent-Type: text/html\r\n\r\n");
    // A fault in the handler is the error page, and the listener goes on answering.
    EXPECT_EQ(VelmoorTest::PageOf(Send("GET /throw HTTP/1.1\r\n\r\n")), DraveneMIMEEngineCommon::kOAuthErrorPage);
    EXPECT_EQ(Send("GET /empty HTTP/1.1\r\n\r\n").substr(0, 17), "HTTP/1.0 200 OK\r\n");
}

TEST_F(ListenerTest, OversizedHeadIsRefused)
{
    OAuthHTTPListener::Limits limits;
    Start(limits);
    // The filler value alone fills the cap, so the header name and the request line push the head
    // past it.
    const std::string longHeader = "X-Filler: " + std::string(limits.maxHeadBytes, 'a') + "\r\n";
    EXPECT_EQ(Send("GET / HTTP/1.1\r\n" + longHeader + "\r\n"), kBadRequestReply);
    // Here the request line by itself is over the cap, before any header is read.
    const std::string longTarget = "GET /" + std::string(limits.maxHeadBytes + 10, 'b') + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(Send(longTarget), kBadRequestReply);
    // Just under the cap is still a request.
    const std::string fits = "GET /" + std::string(limits.maxHeadBytes - 100, 'c') + " HTTP/1.1\r\n\r\n";
    // The head is 5 + (maxHeadBytes - 100) + 13 bytes, 82 under the cap.
    EXPECT_EQ(Send(fits).substr(0, 17), "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(Targets().size(), 1u);
}

// Gives a connected socket that the caller must close, or -1. Unlike Send, it lets a test hold a
// connection open with an unfinished request.
int ConnectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // Bounds the wait in recv, so a listener that never closes fails the test after 15 seconds
    // instead of hanging it.
    timeval timeout {15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// 0 when the listener closed the connection, -1 on a time-out or error.
ssize_t WaitForClose(int fd)
{
    // A reply byte would make recv return 1, so a result of 0 also shows that nothing was sent
    // before the close.
    char byte;
    return recv(fd, &byte, 1, 0);
}

TEST_F(ListenerTest, ConnectionsBeyondTheCapAreClosedAndIdleOnesTimeOut)
{
    OAuthHTTPListener::Limits limits;
    limits.maxConnections = 3;
    // Short enough to keep the test quick; the idle connections are waited out in real time below.
    limits.idleTimeout = std::chrono::milliseconds(300);
    Start(limits);
    std::vector<int> idle;
    for (size_t i = 0; i < limits.maxConnections; ++i) {
        idle.push_back(ConnectTo(listener_->Port()));
        ASSERT_GE(idle.back(), 0);
        // An unfinished request keeps the connection open, so all three places stay taken when the
        // extra one arrives.
        send(idle.back(), "GET", 3, MSG_NOSIGNAL);
    }
    // The connect itself still succeeds, because the system completes it before the listener
    // accepts; the cap shows only in the close that follows.
    const int extra = ConnectTo(listener_->Port());
    ASSERT_GE(extra, 0);
    EXPECT_EQ(WaitForClose(extra), 0) << "a connection beyond the cap is closed at once";
    close(extra);
    // The quiet ones are closed after the idle time, without a reply.
    for (int fd : idle) {
        EXPECT_EQ(WaitForClose(fd), 0);
        close(fd);
    }
    // And the listener answers again.
    EXPECT_EQ(Send("GET /again HTTP/1.1\r\n\r\n").substr(0, 17), "HTTP/1.0 200 OK\r\n");
}

TEST_F(ListenerTest, HalfRequestsWaitAndCloseWithTheListener)
{
    Start();
    const int half = ConnectTo(listener_->Port());
    ASSERT_GE(half, 0);
    send(half, "GET /half HTT", 13, MSG_NOSIGNAL);
    // Another connection is answered while the first waits.
    EXPECT_EQ(Send("GET /second HTTP/1.1\r\n\r\n").substr(0, 17), "HTTP/1.0 200 OK\r\n");
    // Destroying the listener must also end connections whose request is unfinished, or the client
    // would wait until its time-out.
    listener_.reset();
    EXPECT_EQ(WaitForClose(half), 0);
    close(half);
    // The list belongs to the fixture and can be read after the listener is gone. The half request
    // never reached the handler.
    EXPECT_EQ(Targets(), std::vector<std::string>{"/second"});
}

TEST(ListenerBinding, FailedBindNamesTheStep)
{
    // The constructor already binds the port, so Port() is valid and the port is taken without a
    // call to Start.
    OAuthHTTPListener first("127.0.0.1", "0");
    try {
        OAuthHTTPListener second("127.0.0.1", std::to_string(first.Port()));
        FAIL() << "a second listener bound a port in use";
    } catch (const boost::system::system_error& error) {
        // rfind from position 0 tests for a prefix: the message must begin with the name of the
        // step that failed.
        EXPECT_EQ(std::string(error.what()).rfind("bind", 0), 0u) << error.what();
    }
}

TEST(ListenerReply, StockRepliesAndPages)
{
    using DraveneMIMEEngineCommon::OAuthHTTPReply;
    EXPECT_EQ(OAuthHTTPReply::StockReply(400).ToText(), kBadRequestReply);
    // Status 200 has no stock page, so its text is empty.
    EXPECT_EQ(OAuthHTTPReply::StockPage(200), "");
    EXPECT_EQ(OAuthHTTPReply::StockPage(503),
              "<html><head><title>Service Unavailable</title></head><body><h1>503 Service Unavailable</h1></body></html>");
    // A status outside the table is answered as 500.
    EXPECT_EQ(OAuthHTTPReply::StockReply(418).ToText().substr(0, 36), "HTTP/1.0 500 Internal Server Error\r\n");
}

// The sign-in opens the browser while the listener listens. A browser that outlives the sign-in
// must not keep the port: the next sign-in listens on it again.
TEST_F(ListenerTest, AProgramStartedWhileListeningDoesNotKeepThePort)
{
    Start();
    const unsigned short port = listener_->Port();
    // A connection open at that moment, as when the browser's redirect arrives.
    const std::string reply = Send(kRedirectRequest);
    EXPECT_NE(reply.find("200 OK"), std::string::npos);
    // argv needs writable char pointers, which string literals cannot give.
    std::string program = "sleep", seconds = "30";
    std::vector<char*> argv = {program.data(), seconds.data(), nullptr};
    pid_t child = 0;
    // With no file actions, the child inherits every descriptor not marked close-on-exec. An
    // inherited listening socket would keep the port bound after the listener is destroyed.
    ASSERT_EQ(posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // The order matters: the child must still be running when the port is bound again, or the test
    // would prove nothing. Its 30 seconds of sleep leave time for that.
    listener_.reset();
    std::unique_ptr<OAuthHTTPListener> again;
    EXPECT_NO_THROW(again = std::make_unique<OAuthHTTPListener>("127.0.0.1", std::to_string(port)));
    ::kill(child, SIGKILL);
    // The killed child is waited for, so it does not stay behind as a zombie.
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace
