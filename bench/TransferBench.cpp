// Transfers through CurlW and the transfer thread beside raw libcurl easy handles, against the
// loopback test server: one 100 MB download, and 200 small requests in a row. The same 200
// requests for a small local file (no server to wake) show what the two hand-overs between the
// caller and the transfer thread cost by themselves: the gap between the two file figures.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "streams/StreamLock.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/CurlW.h"
#include "tests/support/LoopbackHttpServer.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Downloads the same URLs twice, once through CurlW and once through a plain libcurl easy handle,
// and throws the bodies away after counting their bytes. The CurlW functions run between
// CurlMultiW's Initialize and Shutdown, the raw ones between libcurl's global init and cleanup, so
// each benchmark sets up and takes down its own side. The server and the local file are statics
// made at first use and kept until the program exits.
constexpr uint64_t kLarge = 100ull * 1024 * 1024;
constexpr int kSmallRequests = 200;

// Stands in for a real destination: it stores nothing, so the time is that of the transfer. The
// write itself takes no lock; that is left to the caller, through Lock and Unlock.
class CountingSink : public DVDataStreamOut {
public:
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }
    uint64_t Write_UnLocked(const void*, uint64_t count) override
    {
        bytes += count;
        // Returning the full count reports all the bytes as taken.
        return count;
    }
    bool Flush_UnLocked() override { return true; }
    uint64_t bytes = 0;

private:
    DVStreamLock lock_;
};

// Raw counterpart of CountingSink, with the counter passed through CURLOPT_WRITEDATA. It must
// return size * count, since libcurl ends the transfer with a write error on any other number.
size_t CountBytes(char*, size_t size, size_t count, void* total)
{
    *static_cast<uint64_t*>(total) += size * count;
    return size * count;
}

VelmoorTest::LoopbackHttpServer& Server()
{
    static VelmoorTest::LoopbackHttpServer server;
    return server;
}

// A 64-byte file that lives as long as the benchmark program.
const std::string& LocalFileUrl()
{
    static const std::string url = [] {
        // mkstemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char path[] = "/tmp/velmoor-transferbench-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0)
            std::abort();
        const std::string bytes(64, 'x');
        // A short write counts as failure too, so the file holds either all 64 bytes or the
        // program stops.
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::close(fd);
        // atexit takes a plain function pointer, so its lambda cannot capture and needs a static
        // to read. The string is complete before the handler is registered, so it is destroyed
        // only after the handler has run.
        static const std::string kept = path;
        std::atexit([] { ::unlink(kept.c_str()); });
        return "file://" + kept;
    }();
    return url;
}

void BM_CurlWDownload100MB(benchmark::State& state)
{
    CurlMultiW::Initialize();
    CurlW curl;
    for (auto _ : state) {
        curl.Prepare(Server().Url("/bytes/" + std::to_string(kLarge)), "GET");
        // A new sink starts at zero, so the check below sees this download's bytes alone.
        auto sink = std::make_shared<CountingSink>();
        // The byte count is checked as well, so a body of the wrong length fails even when the
        // result code is CURLE_OK.
        if (curl.Perform(sink) != CURLE_OK || sink->bytes != kLarge)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
    CurlMultiW::Shutdown();
}
// Wall time is used because the work happens on the transfer thread, which the calling thread's
// CPU time would miss.
BENCHMARK(BM_CurlWDownload100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RawEasyDownload100MB(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* easy = curl_easy_init();
    const std::string url = Server().Url("/bytes/" + std::to_string(kLarge));
    for (auto _ : state) {
        uint64_t total = 0;
        // The reset clears the options but keeps open connections for reuse. All options are
        // therefore set again, including the pointer to this iteration's counter.
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
        if (curl_easy_perform(easy) != CURLE_OK || total != kLarge)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
    curl_easy_cleanup(easy);
    curl_global_cleanup();
}
BENCHMARK(BM_RawEasyDownload100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 200 waited requests for one URL through CurlW (each handed to the transfer thread and back).
void RunCurlWRequests200(benchmark::State& state, const std::string& url)
{
    CurlMultiW::Initialize();
    CurlW curl;
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            curl.Prepare(url, "GET");
            if (curl.Perform(std::make_shared<CountingSink>()) != CURLE_OK)
                state.SkipWithError("request failed");
        }
    }
    // Five iterations make 1,000 items, so items per second means requests per second; the printed
    // time is for a batch of 200.
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
    CurlMultiW::Shutdown();
}

// The same 200 requests on one raw easy handle on the caller's thread.
void RunRawEasyRequests200(benchmark::State& state, const std::string& url)
{
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            uint64_t total = 0;
            curl_easy_reset(easy);
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountBytes);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
            if (curl_easy_perform(easy) != CURLE_OK)
                state.SkipWithError("request failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
    curl_easy_cleanup(easy);
    curl_global_cleanup();
}

void BM_CurlWSmallRequests200(benchmark::State& state)
{
    RunCurlWRequests200(state, Server().Url("/small"));
}
BENCHMARK(BM_CurlWSmallRequests200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RawEasySmallRequests200(benchmark::State& state)
{
    RunRawEasyRequests200(state, Server().Url("/small"));
}
BENCHMARK(BM_RawEasySmallRequests200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CurlWLocalFile200(benchmark::State& state)
{
    RunCurlWRequests200(state, LocalFileUrl());
}
BENCHMARK(BM_CurlWLocalFile200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RawEasyLocalFile200(benchmark::State& state)
{
    RunRawEasyRequests200(state, LocalFileUrl());
}
BENCHMARK(BM_RawEasyLocalFile200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("CurlW and its transfer thread beside raw libcurl easy handles");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
