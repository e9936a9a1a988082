#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include "platform/Thread.h"
#include "streams/StreamLock.h"
#include "streams/transfer/ReplyStatusLines.h"
#include "tests/streams/transfer/TransferFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::LoopbackHttpServer;

namespace {

class CurlTransferTest : public VelmoorTest::TransferTest {
protected:
    // Runs `requests` GETs one after the other and counts the transfer threads that served them.
    size_t TransferThreadsStartedFor(int requests, std::string& logText)
    {
        VelmoorTest::LogCapture log;
        DraveneCommon::LogLevel = DraveneCommon::LogVerbose;
        CurlW curl;
        for (int i = 0; i < requests; ++i) {
            curl.Prepare(server.Url("/echo"), "GET");
            EXPECT_EQ(curl.Perform(Sink()), CURLE_OK);
        }
        CurlMultiW::Shutdown();  // joins the last worker, so its last line is written
        logText = log.Text();
        size_t started = 0;
        for (size_t at = logText.find("CurlMultiW - Started transfer thread"); at != std::string::npos;
             at = logText.find("CurlMultiW - Started transfer thread", at + 1))
            ++started;
        return started;
    }

    LoopbackHttpServer server;
};

// A response sink that writes into a pipe, as one feeding another process would.
class PipeSink : public DVDataStreamOut {
public:
    explicit PipeSink(int fd) : fd_(fd) {}
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override
    {
        const ssize_t wrote = ::write(fd_, bytes, count);
        return wrote < 0 ? 0 : static_cast<uint64_t>(wrote);
    }
    bool Flush_UnLocked() override { return true; }

private:
    int fd_;
    DVStreamLock lock_;
};

}  // namespace

TEST_F(CurlTransferTest, WithoutTransferThreadNothingHappens)
{
    CurlMultiW::Shutdown();
    CurlW curl;
    curl.Prepare(server.Url("/echo"), "GET");
    EXPECT_EQ(curl.Perform(Sink()), CURLE_ABORTED_BY_CALLBACK);
    auto future = curl.PerformAsync(Sink());
    ASSERT_TRUE(future.is_ready());
    EXPECT_EQ(future.get(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(server.Requests().empty());
}

// Which verb, length and framing the server sees for each way of preparing a request.
TEST_F(CurlTransferTest, VerbsAndBodiesReachTheServer)
{
    const std::string large(300000, 'p');
    struct Case {
        const char* method;
        const char* body;  // null: no request body
        bool sink;
        const char* seen;
        const char* contentLength;  // null: no Content-Length header
    };
    const Case cases[] = {
        {"GET", nullptr, true, "GET", nullptr},
        {"", nullptr, true, "GET", nullptr},
        {"GET", nullptr, false, "HEAD", nullptr},
        {"POST", nullptr, true, "POST", "0"},
        {"POST", nullptr, false, "POST", "0"},
        {"POST", "a=1", true, "POST", "3"},
        {"", "a=1", true, "POST", "3"},
        {"PUT", "chunk", true, "PUT", "5"},
        {"PUT", "chunk", false, "PUT", "5"},
        {"PUT", nullptr, true, "PUT", "0"},
        {"PUT", "", true, "PUT", "0"},
        {"DELETE", nullptr, true, "DELETE", nullptr},
        {"PATCH", "{}", true, "PATCH", "2"},
    };
    size_t expectedRequests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " body=" + (c.body ? c.body : "(none)") + " sink=" + std::to_string(c.sink));
        CurlW curl;
        curl.Prepare(server.Url("/echo"), c.method);
        auto sink = c.sink ? Sink() : nullptr;
        auto body = c.body ? Body(c.body) : nullptr;
        ASSERT_EQ(curl.Perform(sink, body, {{"X-Case", c.method}}), CURLE_OK);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), ++expectedRequests);
        const auto& request = requests.back();
        EXPECT_EQ(request.method, c.seen);
        EXPECT_EQ(request.Header("x-case"), c.method);
        EXPECT_FALSE(request.chunked);
        if (c.contentLength) {
            EXPECT_EQ(request.Header("content-length"), c.contentLength);
        } else {
            EXPECT_FALSE(request.Has("content-length"));
        }
        EXPECT_EQ(request.body, c.body ? c.body : "");
        if (sink && std::string(c.seen) != "HEAD") {
            EXPECT_EQ(Text(sink), std::string(c.seen) + " /echo\n" + (c.body ? c.body : ""));
        }
    }

    // A large upload keeps its declared length; a stream read in part sends only the rest.
    CurlW curl;
    curl.Prepare(server.Url("/upload"), "PUT");
    ASSERT_EQ(curl.Perform(Sink(), Body(large)), CURLE_OK);
    auto request = server.Requests().back();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.Header("content-length"), std::to_string(large.size()));
    EXPECT_FALSE(request.Has("transfer-encoding"));
    EXPECT_EQ(request.body, large);

    auto partly = Body("skipped|sent");
    {
        auto handle = LockDataStream(partly);
        handle->Seek_UnLocked(8, DVSeekBegin);
    }
    curl.Prepare(server.Url("/upload"), "PUT");
    ASSERT_EQ(curl.Perform(Sink(), partly), CURLE_OK);
    EXPECT_EQ(server.Requests().back().body, "sent");
    EXPECT_EQ(server.Requests().back().Header("content-length"), "4");
}

TEST_F(CurlTransferTest, ResponseHeadersAndProgress)
{
    CurlW curl;
    curl.Prepare(server.Url("/bytes/100000"), "GET");
    // libcurl's own text meter must stay off while a progress function runs.
    FILE* meter = std::tmpfile();
    curl_easy_setopt(curl.Handle().get(), CURLOPT_STDERR, meter);
    std::atomic<int64_t> lastDownloaded {0};
    curl.SetProgressFunction([&](int64_t, int64_t downloaded, int64_t, int64_t) {
        lastDownloaded = downloaded;
        return 0;
    });
    auto body = Sink();
    auto headers = Sink();
    ASSERT_EQ(curl.Perform(body, nullptr, {{"X-One", "1"}}, headers), CURLE_OK);
    EXPECT_EQ(Text(body).size(), 100000u);
    EXPECT_EQ(Text(body).substr(0, 3), "abc");
    EXPECT_NE(Text(headers).find("Content-Length: 100000\r\n"), std::string::npos);
    EXPECT_EQ(lastDownloaded.load(), 100000);
    EXPECT_EQ(std::ftell(meter), 0);
    std::fclose(meter);

    // Used again without Prepare: nothing of the previous transfer's lists and sinks is touched.
    ASSERT_EQ(curl.Perform(Sink()), CURLE_OK);

    // A progress function that answers 1 aborts; Prepare forgets the function.
    curl.SetProgressFunction([](int64_t, int64_t, int64_t, int64_t) { return 1; });
    EXPECT_EQ(curl.Perform(Sink()), CURLE_ABORTED_BY_CALLBACK);
    curl.Prepare(server.Url("/bytes/10"), "GET");
    EXPECT_EQ(curl.Perform(Sink()), CURLE_OK);

    // A sink that takes nothing fails the transfer.
    curl.Prepare(server.Url("/bytes/10"), "GET");
    auto full = std::make_shared<DVFixedArrayData<0>>();
    EXPECT_EQ(curl.Perform(full), CURLE_WRITE_ERROR);
}

// A sink whose reader has gone raises SIGPIPE on the transfer thread, whose default action would
// end the program: the transfer fails instead, and the thread serves the next one. The signal
// keeps its default action meanwhile (a library of this program may have set it ignored).
TEST_F(CurlTransferTest, BrokenPipeInASinkFailsOnlyTheTransfer)
{
    struct DefaultBrokenPipe {
        DefaultBrokenPipe() { saved = std::signal(SIGPIPE, SIG_DFL); }
        ~DefaultBrokenPipe() { std::signal(SIGPIPE, saved); }
        void (*saved)(int);
    } defaultAction;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    CurlW curl;
    curl.Prepare(server.Url("/bytes/100"), "GET");
    EXPECT_EQ(curl.Perform(std::make_shared<PipeSink>(ends[1])), CURLE_WRITE_ERROR);
    ::close(ends[1]);
    curl.Prepare(server.Url("/echo"), "GET");
    auto body = Sink();
    EXPECT_EQ(curl.Perform(body), CURLE_OK);
    EXPECT_EQ(Text(body), "GET /echo\n");
}

TEST_F(CurlTransferTest, ConcurrentTransfersShareOneWorker)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::set<std::string> names;
    auto record = [&](int64_t, int64_t, int64_t, int64_t) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        names.insert(DVPlatform::GetCurrentThreadName());
        return 0;
    };
    CURLcode results[2] = {CURLE_FAILED_INIT, CURLE_FAILED_INIT};
    std::shared_ptr<DVStringData> bodies[2] = {Sink(), Sink()};
    std::thread callers[2];
    for (int i = 0; i < 2; ++i) {
        callers[i] = std::thread([&, i] {
            CurlW curl;
            curl.Prepare(server.Url("/wait"), "GET");
            curl.SetProgressFunction(record);
            results[i] = curl.Perform(bodies[i]);
        });
    }
    // Both requests are at the server at the same time before either is answered.
    server.WaitForRequests(2);
    server.Release();
    for (auto& caller : callers)
        caller.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i], CURLE_OK);
        EXPECT_EQ(Text(bodies[i]), "released");
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(names, std::set<std::string>({"CurlMultiTransf"}));
}

TEST_F(CurlTransferTest, WorkerEndsWhenIdleAndRestarts)
{
    CurlMultiW::SetIdleLinger(std::chrono::milliseconds(0));
    std::string text;
    const size_t started = TransferThreadsStartedFor(2, text);
    CurlMultiW::SetIdleLinger(std::chrono::seconds(2));
    EXPECT_EQ(started, 2u);
    EXPECT_NE(text.find("CurlMultiW - Stopped transfer thread"), std::string::npos);
}

// Requests in a row reuse the lingering worker instead of starting a thread each; shutting down
// still ends it at once.
TEST_F(CurlTransferTest, RequestsInARowShareOneLingeringWorker)
{
    std::string text;
    EXPECT_EQ(TransferThreadsStartedFor(5, text), 1u);
    EXPECT_NE(text.find("CurlMultiW - Stopped transfer thread"), std::string::npos);
}

TEST_F(CurlTransferTest, ShutdownWakesAWaitingPerform)
{
    CURLcode result = CURLE_OK;
    std::thread caller([&] {
        CurlW curl;
        curl.Prepare(server.Url("/wait"), "GET");
        result = curl.Perform(Sink());
    });
    server.WaitForRequests(1);
    CurlMultiW::Shutdown();
    caller.join();
    EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(CurlMultiW::Instance(), nullptr);
    // A new start-up works again.
    CurlMultiW::Initialize();
    server.Release();
    CurlW curl;
    curl.Prepare(server.Url("/echo"), "GET");
    EXPECT_EQ(curl.Perform(Sink()), CURLE_OK);
}

// The continuation runs on the transfer thread as soon as the first transfer ends.
TEST_F(CurlTransferTest, ContinuationStartsTheNextTransfer)
{
    auto first = std::make_shared<CurlW>();
    auto second = std::make_shared<CurlW>();
    first->Prepare(server.Url("/one"), "GET");
    second->Prepare(server.Url("/two"), "GET");
    auto firstBody = Sink();
    auto secondBody = Sink();
    CURLcode nested = CURLE_OK;
    auto chained = first->PerformAsync(firstBody).then(boost::launch::sync, [&](boost::future<CURLcode> done) {
        EXPECT_EQ(done.get(), CURLE_OK);
        // Waiting here would wait for this very thread: refused, not hung.
        CurlW blocking;
        blocking.Prepare(server.Url("/never"), "GET");
        nested = blocking.Perform(Sink());
        return second->PerformAsync(secondBody);
    });
    boost::future<CURLcode> next = chained.get();
    EXPECT_EQ(next.get(), CURLE_OK);
    EXPECT_EQ(nested, CURLE_FAILED_INIT);
    EXPECT_EQ(Text(firstBody), "GET /one\n");
    EXPECT_EQ(Text(secondBody), "GET /two\n");
}

TEST_F(CurlTransferTest, HandleAlreadyRunningIsRefused)
{
    CurlW curl;
    curl.Prepare(server.Url("/wait"), "GET");
    auto running = curl.PerformAsync(Sink());
    server.WaitForRequests(1);
    auto again = CurlMultiW::Instance()->AddTransfer(curl.Handle(), nullptr, Sink(), nullptr, {}, nullptr);
    ASSERT_TRUE(again.is_ready());
    EXPECT_EQ(again.get(), CURLE_FAILED_INIT);
    server.Release();
    EXPECT_EQ(running.get(), CURLE_OK);
}

TEST_F(CurlTransferTest, CopiedHandleKeepsTheOptions)
{
    CurlW curl;
    curl.Prepare(server.Url("/copied"), "POST");
    auto copy = MakeCurlW(curl);
    ASSERT_TRUE(copy->Handle());
    EXPECT_NE(copy->Handle(), curl.Handle());
    auto body = Sink();
    ASSERT_EQ(copy->Perform(body, Body("x=1")), CURLE_OK);
    EXPECT_EQ(Text(body), "POST /copied\nx=1");
}

TEST_F(CurlTransferTest, MultipartForm)
{
    CurlW curl;
    curl.Prepare(server.Url("/form"), "POST");
    std::vector<MultipartPart> parts = {
        {"meta", "", "", Body("{\"name\":\"a\"}")},
        {"file", "a.txt", "text/plain", Body("file contents")},
    };
    auto form = curl.SetMultipartForm(parts);
    ASSERT_TRUE(form);
    EXPECT_TRUE(parts.empty());
    curl_easy_setopt(curl.Handle().get(), CURLOPT_MIMEPOST, form.get());
    ASSERT_EQ(curl.Perform(Sink()), CURLE_OK);
    const auto request = server.Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_NE(request.Header("content-type").find("multipart/form-data; boundary="), std::string::npos);
    const std::string& body = request.body;
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"meta\"\r\n\r\n{\"name\":\"a\"}\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                        "Content-Type: text/plain\r\n\r\nfile contents\r\n"),
              std::string::npos);
}

TEST(CurlFormTest, FormBodyAndStatusLines)
{
    auto body = MakeFormBody({{"b", "2"}, {"a", "1"}});
    EXPECT_EQ(*body->Data(), "a=1&b=2");
    EXPECT_THROW(MakeFormBody({}), std::out_of_range);
    EXPECT_STREQ(DVTransfer::ReplyStatusLine(200), "HTTP/1.0 200 OK\r\n");
    EXPECT_STREQ(DVTransfer::ReplyStatusLine(302), "HTTP/1.0 302 Moved Temporarily\r\n");
    EXPECT_STREQ(DVTransfer::ReplyStatusLine(503), "HTTP/1.0 503 Service Unavailable\r\n");
    EXPECT_EQ(DVTransfer::ReplyStatusLine(418), nullptr);
}

// A handle the multi handle refuses (here: one held by another multi handle) ends with
// CURLE_FAILED_INIT and leaves nothing behind.
TEST_F(CurlTransferTest, RefusedHandleFailsInit)
{
    CurlW curl;
    curl.Prepare(server.Url("/echo"), "GET");
    CURLM* other = curl_multi_init();
    ASSERT_EQ(curl_multi_add_handle(other, curl.Handle().get()), CURLM_OK);
    VelmoorTest::LogCapture log;
    DraveneCommon::LogLevel = DraveneCommon::LogDiagnostic;
    EXPECT_EQ(curl.Perform(Sink()), CURLE_FAILED_INIT);
    EXPECT_NE(log.Text().find("CurlMultiW::AddTransfer - Unable to add transfer to multi handle, "), std::string::npos);
    curl_multi_remove_handle(other, curl.Handle().get());
    curl_multi_cleanup(other);
    // The same handle goes through once it is free.
    curl.Prepare(server.Url("/echo"), "GET");
    EXPECT_EQ(curl.Perform(Sink()), CURLE_OK);
    EXPECT_EQ(server.Requests().size(), 1u);
}
