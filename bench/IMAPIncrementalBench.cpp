// Backup runs of the IMAP store beside mbsync (isync) on the same loopback Dovecot account of
// twelve folders: the full pull (messages/s), a re-run with nothing new and a re-run with 1% new
// messages, and the peak memory of each side. Goal: the full pull at 1.0 times mbsync's
// messages/s or better, each re-run within twice mbsync's time; the full pull's peak memory within
// kPeakBoundMiB (the held messages are bounded by bytes, so the peak does not grow with the
// mailbox). The corpus size comes from VELMOOR_IMAP_BENCH_MESSAGES (default 6000); the store
// database goes to VELMOOR_IMAP_BENCH_DB_DIR when set (a tmpfs there shows the run without the
// disk's syncs, which mbsync is told to skip).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/GeneratedMail.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/MimeLibrary.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPFullRun.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/MbsyncPeer.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

constexpr int kFolders = 12;
constexpr double kPeakBoundMiB = 256;

int CorpusMessages()
{
    const char* text = std::getenv("VELMOOR_IMAP_BENCH_MESSAGES");
    return text ? std::max(12, std::atoi(text)) : 6000;
}

std::string FolderName(int index)
{
    if (index % kFolders == 0)
        return "";
    char name[16];
    std::snprintf(name, sizeof name, "Folder%02d", index % kFolders);
    return name;
}

// The process's resident-set high-water mark (VmHWM), in KiB.
int64_t HighWaterKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return 0;
}

// Starts a new high-water mark at the current resident size.
void ResetHighWater()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct BenchServer {
    BenchServer()
    {
        InitMimeLibrary();
        DovecotServer::Options options;
        options.users = {{"bench", "secret", ""}};
        server = std::make_unique<DovecotServer>(options);
        if (!server->Started())
            return;
        // The store takes STARTTLS when the server offers it, as it would in the field.
        DVTransfer::SetExtraCABundle(server->CAFile().string());
        const int count = CorpusMessages();
        for (int i = 0; i < count; ++i)
            Add();
        Index();
    }
    void Add()
    {
        const std::string message = VelmoorBench::GeneratedMessage(next);
        bytes += message.size();
        server->AddMessage("bench", message, FolderName(next));
        ++next;
        ++messages;
    }
    // The first look indexes a folder; neither side should pay for it.
    void Index()
    {
        std::string ignored;
        server->Doveadm({"mailbox", "status", "-u", "bench", "messages", "*"}, &ignored);
    }
    // 1% new, spread over the folders.
    void AddOnePercent()
    {
        const int count = std::max(kFolders, CorpusMessages() / 100);
        for (int i = 0; i < count; ++i)
            Add();
        Index();
    }
    std::unique_ptr<DovecotServer> server;
    int next = 0;
    int messages = 0;
    uint64_t bytes = 0;
};

BenchServer& Server()
{
    static BenchServer instance;
    return instance;
}

// The Velmoor side: one store database kept across the re-runs.
struct VelmoorSide {
    TempDir dir;
    std::shared_ptr<IMAPAssetStore> store;
    bool opened = false;

    std::filesystem::path Database() const
    {
        const char* chosen = std::getenv("VELMOOR_IMAP_BENCH_DB_DIR");
        return (chosen ? std::filesystem::path(chosen) : dir.Path()) / "velmoor-imap-bench.sqlite";
    }

    void Open(bool fresh)
    {
        if (store)
            store->CloseStore(nullptr, nullptr);
        store.reset();
        if (fresh)
            std::filesystem::remove(Database());
        store = std::make_shared<IMAPAssetStore>(LoopbackAccount(Server().server->ImapPort(), "bench", "secret"),
                                                 u"Bench", SystemPath(Database()), 19);
        auto logger = std::make_shared<LineLogger>();
        const int result = store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr);
        opened = result == 0;
        if (!opened)
            std::fprintf(stderr, "open failed with %d: %s\n", result, logger->All().c_str());
    }
    // One backup run; the messages handed over, or -1 with a fault.
    int64_t Run()
    {
        if (!opened)
            return -1;
        std::vector<std::string> faults;
        uint64_t handed = 0;
        const size_t count = RunEveryFolder(
            store, nullptr, [&handed](const std::string&, const std::vector<uint8_t>& bytes) { handed += bytes.size(); },
            &faults);
        for (const auto& fault : faults)
            std::fprintf(stderr, "fault: %s\n", fault.c_str());
        return faults.empty() ? static_cast<int64_t>(count) : -1;
    }
};

VelmoorSide& Velmoor()
{
    static VelmoorSide side;
    return side;
}

struct MbsyncSide {
    TempDir dir;
    std::filesystem::path config;
    bool Run()
    {
        if (config.empty())
            // STARTTLS like the store, so both sides pay for the same encryption.
            config = WriteMbsyncConfig(dir.Path(), Server().server->ImapPort(), "bench", "secret",
                                       Server().server->CAFile().string());
        return RunMbsync(config);
    }
    void Clear()
    {
        std::filesystem::remove_all(dir / "mail");
        std::filesystem::create_directories(dir / "mail");
    }
};

MbsyncSide& Mbsync()
{
    static MbsyncSide side;
    return side;
}

bool Ready(benchmark::State& state)
{
    if (!Server().server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return false;
    }
    return true;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_VelmoorFullPull(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int64_t handed = 0;
    double peakMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Velmoor().Open(true);
        ResetHighWater();
        const int64_t before = HighWaterKiB();
        state.ResumeTiming();
        handed = Velmoor().Run();
        if (handed < 0) {
            state.SkipWithError("the run failed");
            break;
        }
        state.PauseTiming();
        peakMiB = std::max(peakMiB, (HighWaterKiB() - before) / 1024.0);
        state.ResumeTiming();
    }
    if (handed >= 0 && handed != Server().messages)
        state.SkipWithError(("handed over " + std::to_string(handed) + " of " + std::to_string(Server().messages)).c_str());
    if (peakMiB > kPeakBoundMiB)
        state.SkipWithError("peak memory above the bound");
    state.counters["msg/s"] = benchmark::Counter(static_cast<double>(handed), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["messages"] = static_cast<double>(handed);
    state.counters["peak_growth_MiB"] = peakMiB;
    state.SetBytesProcessed(static_cast<int64_t>(Server().bytes * state.iterations()));
}

void BM_VelmoorNothingNew(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        if (Velmoor().Run() != 0) {
            state.SkipWithError("a re-run with nothing new handed something over");
            break;
        }
    }
}

void BM_VelmoorOnePercentNew(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        const int before = Server().messages;
        Server().AddOnePercent();
        const int added = Server().messages - before;
        state.ResumeTiming();
        if (Velmoor().Run() != added) {
            state.SkipWithError("the re-run missed new messages");
            break;
        }
    }
}

void BM_MbsyncFullPull(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        Mbsync().Clear();
        state.ResumeTiming();
        if (!Mbsync().Run()) {
            state.SkipWithError("mbsync failed");
            break;
        }
    }
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["msg/s"] =
        benchmark::Counter(static_cast<double>(Server().messages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["messages"] = static_cast<double>(Server().messages);
    // The largest child so far: mbsync (Dovecot runs on its own, not as a child).
    state.counters["peak_MiB"] = children.ru_maxrss / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(Server().bytes * state.iterations()));
}

void BM_MbsyncNothingNew(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        if (!Mbsync().Run()) {
            state.SkipWithError("mbsync failed");
            break;
        }
    }
}

void BM_MbsyncOnePercentNew(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        Server().AddOnePercent();
        state.ResumeTiming();
        if (!Mbsync().Run()) {
            state.SkipWithError("mbsync failed");
            break;
        }
    }
}

// In this order: each re-run starts from the state its side's earlier runs left.
BENCHMARK(BM_VelmoorFullPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VelmoorNothingNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VelmoorOnePercentNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MbsyncFullPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MbsyncNothingNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MbsyncOnePercentNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_VelmoorFullPull", "BM_MbsyncFullPull", 1);
    VelmoorBench::PrintTimeGoal(t, "BM_VelmoorNothingNew", "BM_MbsyncNothingNew", 2);
    VelmoorBench::PrintTimeGoal(t, "BM_VelmoorOnePercentNew", "BM_MbsyncOnePercentNew", 2);
    VelmoorBench::PrintCounterGoal(t, "BM_VelmoorFullPull", "peak_growth_MiB", kPeakBoundMiB);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
