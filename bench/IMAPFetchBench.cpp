// The IMAP command layer against mbsync on the same loopback Dovecot and the same folder of
// 20,000 messages: "UID FETCH 1:* BODY.PEEK[]" through the layer into a counting sink, beside
// mbsync pulling the folder into a fresh Maildir. Goal: the layer at 1.2 times mbsync's MB/s or
// better, so that the store above it has room to match mbsync.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/GeneratedMail.h"
#include "sources/imap/IMAPConnectionPool.h"
#include "tests/support/DovecotServer.h"

using namespace VelmoorTest;

namespace {

constexpr int kMessages = 20000;

struct BenchServer {
    BenchServer()
    {
        DovecotServer::Options options;
        options.users = {{"bench", "secret", ""}};
        server = std::make_unique<DovecotServer>(options);
        if (!server->Started())
            return;
        for (int i = 0; i < kMessages; ++i) {
            const std::string message = VelmoorBench::GeneratedMessage(i);
            bytes += message.size();
            server->AddMessage("bench", message);
        }
        // The first look indexes the folder; neither side should pay for it.
        std::string ignored;
        server->Doveadm({"mailbox", "status", "-u", "bench", "messages", "INBOX"}, &ignored);
    }
    std::unique_ptr<DovecotServer> server;
    uint64_t bytes = 0;
};

BenchServer& Server()
{
    static BenchServer instance;
    return instance;
}

void BM_LayerFetchAll(benchmark::State& state)
{
    BenchServer& bench = Server();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    auto pool = std::make_shared<DVIMAP::IMAPConnectionPool>();
    uint64_t received = 0;
    for (auto _ : state) {
        DVIMAP::IMAPRequest request;
        request.url = bench.server->Url("INBOX");
        request.customRequest = "UID FETCH 1:* BODY.PEEK[]";
        request.userName = "bench";
        request.password = "secret";
        request.headerSink = [&received](std::string_view bytes) {
            received += bytes.size();
            return true;
        };
        if (pool->Perform(request) != CURLE_OK) {
            state.SkipWithError("fetch failed");
            return;
        }
    }
    if (received < bench.bytes * state.iterations())
        state.SkipWithError("fewer bytes than the folder holds");
    state.SetBytesProcessed(static_cast<int64_t>(bench.bytes * state.iterations()));
}
BENCHMARK(BM_LayerFetchAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MbsyncPull(benchmark::State& state)
{
    BenchServer& bench = Server();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    TempDir local;
    // Both sides are measured on the wire and the protocol, not on the disk's flushing.
    const std::string config = "FSync no\n\nIMAPAccount bench\nHost 127.0.0.1\nPort " + std::to_string(bench.server->ImapPort()) +
                               "\nUser bench\nPass secret\nSSLType None\nAuthMechs LOGIN\n\n"
                               "IMAPStore remote\nAccount bench\n\n"
                               "MaildirStore local\nPath " + (local / "mail").string() + "/\nInbox " +
                               (local / "mail" / "INBOX").string() + "\n\n"
                               "Channel pull\nFar :remote:\nNear :local:\nPatterns INBOX\nCreate Near\n"
                               "Sync Pull\nSyncState *\n";
    const auto rc = local.WriteFile("mbsyncrc", config);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(local / "mail");
        std::filesystem::create_directories(local / "mail");
        state.ResumeTiming();
        if (!RunCommand({"/usr/bin/mbsync", "-q", "-c", rc.string(), "-a"})) {
            state.SkipWithError("mbsync failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bench.bytes * state.iterations()));
}
BENCHMARK(BM_MbsyncPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_LayerFetchAll", "BM_MbsyncPull", 1.2);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
