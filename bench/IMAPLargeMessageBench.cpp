// One large message (300 MB, under the largest a fetch takes) backed up the whole way, in two
// shapes: a short text and an attachment, and a message that is all text body, whose text the
// view cache indexes. Fetched
// from the scripted loopback server through the real IMAP store and its iterator, then copied
// through a live view-cache folder into a real archive collection (hash, compression, rows).
// Reports the process's peak resident growth over the message's size, and the most the fetch
// readers held beside the message's size. Goal: the peak at most twice the message, the readers
// never more than the message and a line.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/Asset.h"
#include "bench/PeakResident.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "streams/MimeLibrary.h"
#include "tests/sources/imap/HostileIMAPAnswers.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/stores/viewcache/records/CopyCrashSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

constexpr uint64_t kMessageBytes = uint64_t(300) << 20;

struct BenchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("velmoor-imaplarge-" + std::to_string(::getpid()));
    BenchFolder()
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
};

// Message 2 is the large one: `head` ends where the fill of `line`s begins, `tail` after it.
void BackUpOneLargeMessage(benchmark::State& state, const char* shape, const std::string& head,
                           const std::string& tail, const std::string& line)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    std::atomic<int> asked {0};
    const HostileAnswer large {"UID FETCH", "* 2 FETCH (UID 2 BODY[] {" + std::to_string(kMessageBytes) + "}\r\n" + head,
                               'A', kMessageBytes - head.size() - tail.size(), tail + ")\r\n", line};
    ScriptedIMAPServer server("* OK ready\r\n", ThreeMessageAccount, "IMAP4rev1 IDLE", HostileStreamer(large, asked));
    BenchFolder folder;
    ViewCacheTest::CopyWorld world;
    if (!world.Open(folder.path)) {
        state.SkipWithError("the backup's stores did not open");
        return;
    }
    auto logger = std::make_shared<LineLogger>();
    auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                  u"Large IMAP", u"", 19);
    if (store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr) != 0 || !store->GetINBOXFolder()) {
        state.SkipWithError("the store did not open");
        return;
    }
    VelmoorBench::ResetPeakResident();
    ResetIMAPFetchReaderPeakBytes();
    const double idle = VelmoorBench::PeakResidentBytes();
    uint64_t copied = 0;
    for (auto _ : state) {
        auto iterator = store->GetINBOXFolder()->GetAssetIterator(0, nullptr, nullptr, logger);
        if (iterator->Initialize() != 0) {
            state.SkipWithError("the iterator did not start");
            break;
        }
        for (; iterator->IsValid(); iterator->Increment()) {
            auto result = iterator->Dereference();
            if (!result->GetAsset())
                continue;
            const AssetCopyResult copy =
                world.inbox->UpdateAsset(result->GetAsset(), nullptr, nullptr, nullptr, result->GetAssetId());
            if (copy.status == CopyStatusCopied)
                copied += result->GetAsset()->GetSize();
        }
        world.cache->CommitWriteBatch();
    }
    const double peak = VelmoorBench::PeakResidentBytes() - idle;
    state.counters["peak_over_message"] = peak / double(kMessageBytes);
    state.counters["peak_over_message_goal"] = 2;
    state.counters["reader_held_over_message"] = double(IMAPFetchReaderPeakBytes()) / double(kMessageBytes);
    state.counters["reader_held_goal"] = double(kMessageBytes + kMaxFetchLineBytes) / double(kMessageBytes);
    state.counters["copied_MiB"] = double(copied) / (1 << 20);
    // Also when the goal is missed, which leaves the counters unshown.
    std::printf("%s: peak / message %.2f (goal <= 2), reader held / message %.3f (goal <= %.3f)\n",
                shape, peak / double(kMessageBytes), double(IMAPFetchReaderPeakBytes()) / double(kMessageBytes),
                double(kMessageBytes + kMaxFetchLineBytes) / double(kMessageBytes));
    if (copied < kMessageBytes)
        state.SkipWithError("the large message was not backed up");
    else if (peak > 2 * double(kMessageBytes))
        state.SkipWithError("peak memory above twice the message");
    store->CloseStore(nullptr, nullptr);
    world.Close();
}

// As large messages are: a short text and an attachment.
void BM_BackUpOneLargeMessage(benchmark::State& state)
{
    BackUpOneLargeMessage(
        state, "text and attachment",
        "From: a@example.org\r\nSubject: large\r\nMessage-ID: <large@example.org>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nThe film of the party.\r\n"
        "--b\r\nContent-Type: video/mp4; name=\"party.mp4\"\r\n"
        "Content-Disposition: attachment; filename=\"party.mp4\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n",
        "\r\n--b--\r\n", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\r\n");
}

// All of it one plain text body (a log pasted into a message), all of which is text to index.
void BM_BackUpOneLargeTextMessage(benchmark::State& state)
{
    BackUpOneLargeMessage(state, "all text body",
                          "From: a@example.org\r\nSubject: large log\r\nMessage-ID: <largelog@example.org>\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n",
                          "\r\n", "12:00:01 worker 7 finished the nightly import of the ledger, 4096 rows\r\n");
}

}  // namespace

BENCHMARK(BM_BackUpOneLargeMessage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackUpOneLargeTextMessage)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintCounterGoal(t, "BM_BackUpOneLargeMessage", "peak_over_message", 2);
    VelmoorBench::PrintCounterGoal(t, "BM_BackUpOneLargeMessage", "reader_held_over_message",
                                   double(kMessageBytes + kMaxFetchLineBytes) / double(kMessageBytes));
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
