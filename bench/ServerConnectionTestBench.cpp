// The server account step's connection test (the login made between "Login" and the hand-over to
// the owner) against the loopback Dovecot account with 500 mailboxes, beside curl doing LOGIN and
// LIST on the same account. Goal: the connection test within twice curl's time.
// curl's LIST of the whole account stops at its limit for response lines ("Too large response
// headers") with 500 mailboxes, so its LIST names one mailbox; the argument 1 shows the limit.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "assets/ServerConfiguration.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/DovecotServer.h"
#include "ui/workflows/ServerConnectionTest.h"

using namespace VelmoorTest;

namespace {

constexpr int kMailboxes = 500;
const char kUser[] = "bench@example.test";
const char kPassword[] = "secret";

struct BenchServer {
    BenchServer()
    {
        DovecotServer::Options options;
        options.users = {{kUser, kPassword, ""}};
        server = std::make_unique<DovecotServer>(options);
        if (!server->Started())
            return;
        for (int i = 0; i < kMailboxes; ++i) {
            const std::string name = "Folder" + std::to_string(i);
            server->AddMessage(kUser,
                               "From: a@example.test\r\nTo: b@example.test\r\nSubject: " + name + "\r\n\r\nBody\r\n",
                               name);
        }
        DVTransfer::SetExtraCABundle(server->CAFile().string());
    }
    std::unique_ptr<DovecotServer> server;
};

BenchServer& Server()
{
    static BenchServer instance;
    return instance;
}

void BM_ConnectionTest(benchmark::State& state)
{
    BenchServer& bench = Server();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    for (auto _ : state) {
        auto configuration = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
        configuration->ServerType = 19;
        configuration->ServerHostName = "127.0.0.1";
        configuration->Port = bench.server->ImapsPort();
        configuration->SSLTSLType = 1;
        std::string account = kUser;
        if (!VMRAppCommon::TestServerConfiguration(account, kPassword, configuration, nullptr)) {
            state.SkipWithError("the connection test failed");
            return;
        }
    }
}
BENCHMARK(BM_ConnectionTest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

size_t CountBytes(char*, size_t size, size_t count, void* total)
{
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

void BM_CurlLoginList(benchmark::State& state)
{
    BenchServer& bench = Server();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    const std::string url = "imaps://127.0.0.1:" + std::to_string(bench.server->ImapsPort()) + "/";
    const std::string ca = bench.server->CAFile().string();
    for (auto _ : state) {
        size_t received = 0;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        if (state.range(0) == 0)
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "LIST \"\" INBOX");
        curl_easy_setopt(curl, CURLOPT_USERNAME, kUser);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, kPassword);
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        if (std::getenv("BENCH_CURL_VERBOSE") != nullptr)
            curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (result != CURLE_OK || received == 0) {
            state.SkipWithError(("curl's LIST failed: " + std::string(curl_easy_strerror(result))).c_str());
            return;
        }
    }
}
// Argument 0: LIST of INBOX; 1: LIST of every mailbox.
BENCHMARK(BM_CurlLoginList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
