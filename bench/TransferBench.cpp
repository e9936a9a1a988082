// Transfers through CurlW and the transfer thread beside raw libcurl easy handles, against the
// loopback test server: one 100 MB download, and 200 small requests in a row.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include "streams/StreamLock.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/CurlW.h"
#include "tests/support/LoopbackHttpServer.h"

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr uint64_t kLarge = 100ull * 1024 * 1024;
constexpr int kSmallRequests = 200;

class CountingSink : public DVDataStreamOut {
public:
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }
    uint64_t Write_UnLocked(const void*, uint64_t count) override
    {
        bytes += count;
        return count;
    }
    bool Flush_UnLocked() override { return true; }
    uint64_t bytes = 0;

private:
    DVStreamLock lock_;
};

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

void BM_CurlWDownload100MB(benchmark::State& state)
{
    CurlMultiW::Initialize();
    CurlW curl;
    for (auto _ : state) {
        curl.Prepare(Server().Url("/bytes/" + std::to_string(kLarge)), "GET");
        auto sink = std::make_shared<CountingSink>();
        if (curl.Perform(sink) != CURLE_OK || sink->bytes != kLarge)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
    CurlMultiW::Shutdown();
}
BENCHMARK(BM_CurlWDownload100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RawEasyDownload100MB(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* easy = curl_easy_init();
    const std::string url = Server().Url("/bytes/" + std::to_string(kLarge));
    for (auto _ : state) {
        uint64_t total = 0;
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

void BM_CurlWSmallRequests200(benchmark::State& state)
{
    CurlMultiW::Initialize();
    CurlW curl;
    const std::string url = Server().Url("/small");
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            curl.Prepare(url, "GET");
            if (curl.Perform(std::make_shared<CountingSink>()) != CURLE_OK)
                state.SkipWithError("request failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
    CurlMultiW::Shutdown();
}
BENCHMARK(BM_CurlWSmallRequests200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RawEasySmallRequests200(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* easy = curl_easy_init();
    const std::string url = Server().Url("/small");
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
BENCHMARK(BM_RawEasySmallRequests200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
