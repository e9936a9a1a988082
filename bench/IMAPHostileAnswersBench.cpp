// The hostile IMAP answers of the store's tests at the sizes a hostile server sends (1.5 GiB of a
// line, 4 GiB of a literal), through the real store against the scripted loopback server: a FETCH
// whose literal is followed by bytes without its closing, EXAMINE, STATUS and SEARCH answers with
// one endless line, a literal larger than a message may be, then a hang-up, and answers for a UID
// never asked for without end (with what the fetch readers held beside its goal). Each reports the
// process's peak resident size (the server's thread included) and how often the refused message
// was asked for. Goal: every peak under 64 MiB above the idle process, one FETCH per refused
// message. The answers of 1.5 GiB of short complete lines (CAPABILITY, LIST, EXAMINE, STATUS, and
// a SEARCH line of short UIDs) report too what the collectors held at most beside the bound of
// that answer: the held figure never above its bound.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "assets/Asset.h"
#include "bench/PeakResident.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "streams/MimeLibrary.h"
#include "tests/sources/imap/HostileIMAPAnswers.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

constexpr uint64_t kLongLine = uint64_t(3) << 29;  // 1.5 GiB

void Run(benchmark::State& state, const HostileAnswer& hostile, const char* capability,
         const std::function<void(IMAPAssetFolder&, const std::shared_ptr<LineLogger>&)>& work, size_t heldBound = 0)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    std::atomic<int> asked {0};
    // The connect phase's own CAPABILITY is bounded by its reader: the store's is the one flooded.
    int capabilities = 0;
    const auto streamer = [&capabilities, inner = HostileStreamer(hostile, asked)](
                              const std::string& line, const std::string& tag, const ScriptedIMAPServer::Send& send) {
        if (line.find("CAPABILITY") != std::string::npos && ++capabilities == 1)
            return false;
        return inner(line, tag, send);
    };
    ScriptedIMAPServer server("* OK ready\r\n", ThreeMessageAccount, capability, streamer);
    VelmoorBench::ResetPeakResident();
    ResetIMAPCollectedPeakBytes();
    const double idle = VelmoorBench::PeakResidentBytes();
    for (auto _ : state) {
        auto logger = std::make_shared<LineLogger>();
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                      u"Hostile IMAP", u"", 19);
        const bool opened = store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr) == 0;
        // An answer refused at the opening fails the opening: that is the outcome looked for.
        if (!opened && heldBound != 0)
            continue;
        if (!opened || !store->GetINBOXFolder()) {
            state.SkipWithError("the store did not open");
            break;
        }
        work(*store->GetINBOXFolder(), logger);
        store->CloseStore(nullptr, nullptr);
    }
    const double peak = VelmoorBench::PeakResidentBytes() - idle;
    state.counters["collected_peak_MiB"] = double(IMAPCollectedPeakBytes()) / (1 << 20);
    state.counters["collected_bound_MiB"] = double(heldBound) / (1 << 20);
    if (heldBound != 0 && IMAPCollectedPeakBytes() > heldBound)
        state.SkipWithError("the collectors held more than the answer's bound");
    state.counters["peak_rss_growth_MiB"] = peak / (1 << 20);
    state.counters["hostile_answers_asked"] = asked.load();
    if (peak > double(64 << 20))
        state.SkipWithError("peak memory above 64 MiB");
}

void Listing(IMAPAssetFolder& inbox, const std::shared_ptr<LineLogger>& logger)
{
    for (int mode : {1, 0}) {
        auto iterator = inbox.GetAssetIterator(mode, nullptr, nullptr, logger);
        if (iterator->Initialize() != 0)
            return;
        for (; iterator->IsValid(); iterator->Increment())
            benchmark::DoNotOptimize(iterator->Dereference());
    }
}

void Status(IMAPAssetFolder& inbox, const std::shared_ptr<LineLogger>& logger)
{
    benchmark::DoNotOptimize(inbox.UpdateFolderStatus(nullptr, logger));
}

void BM_BytesAfterALiteral(benchmark::State& state)
{
    Run(state, {"UID FETCH", "* 2 FETCH (UID 2 BODY[] {1}\r\nx", 'A', kLongLine, ")\r\n"}, "IMAP4rev1 IDLE",
        Listing);
}

void BM_TooLargeLiteralThenHangUp(benchmark::State& state)
{
    Run(state, {"UID FETCH", "* 2 FETCH (UID 2 BODY[] {4294967295}\r\n", 'y', 4294967295ull, ScriptedIMAPServer::kClose},
        "IMAP4rev1 IDLE", Listing);
}

// Answers for a UID never asked for, without end: passed over unheld, and the command ends once
// they pass what it asked for.
void BM_UnaskedFetchAnswers(benchmark::State& state)
{
    ResetIMAPFetchReaderPeakBytes();
    Run(state, {"UID FETCH", "", 'A', kLongLine, "", "* 9 FETCH (UID 900 BODY[] {5}\r\nhello)\r\n"},
        "IMAP4rev1 IDLE", Listing);
    state.counters["reader_held_MiB"] = double(IMAPFetchReaderPeakBytes()) / (1 << 20);
    state.counters["reader_held_goal_MiB"] = double(kMaxFetchLineBytes) / (1 << 20);
}

void BM_LongExamineLine(benchmark::State& state)
{
    Run(state, {" EXAMINE ", "* 3 EXISTS\r\n* OK [ALERT] ", 'A', kLongLine, "\r\n"}, "IDLE", Status);
}

void BM_LongStatusLine(benchmark::State& state)
{
    Run(state, {" STATUS ", "* STATUS \"INBOX\" (MESSAGES 1 ", 'A', kLongLine, ")\r\n"}, "IMAP4rev1 IDLE", Status);
}

void BM_LongSearchLine(benchmark::State& state)
{
    Run(state, {"UID SEARCH", "* SEARCH 1 ", 'A', kLongLine, "\r\n"}, "IMAP4rev1 IDLE", Listing);
}

void Open(IMAPAssetFolder&, const std::shared_ptr<LineLogger>&) {}

void BM_ManyShortCapabilityLines(benchmark::State& state)
{
    Run(state, {"CAPABILITY", "* CAPABILITY IMAP4rev1\r\n", 'A', kLongLine, "", "* OK [ALERT] a short line\r\n"},
        "IMAP4rev1 IDLE", Open, kMaxIMAPAnswerBytes);
}

void BM_ManyShortListLines(benchmark::State& state)
{
    Run(state,
        {" LIST ", "* LIST (\\HasNoChildren) \"/\" INBOX\r\n", 'A', kLongLine, "",
         "* LIST (\\HasNoChildren) \"/\" \"A mailbox\"\r\n"},
        "IMAP4rev1 IDLE", Open, kMaxIMAPListAnswerBytes);
}

void BM_ManyShortExamineLines(benchmark::State& state)
{
    Run(state, {" EXAMINE ", "* 3 EXISTS\r\n", 'A', kLongLine, "", "* OK [ALERT] a short line\r\n"}, "IDLE", Status,
        kMaxIMAPAnswerBytes);
}

void BM_ManyShortStatusLines(benchmark::State& state)
{
    Run(state, {" STATUS ", "", 'A', kLongLine, "", "* STATUS \"INBOX\" (MESSAGES 3)\r\n"}, "IMAP4rev1 IDLE", Status,
        kMaxIMAPAnswerBytes);
}

void BM_ManyShortSearchUIDs(benchmark::State& state)
{
    Run(state, {"UID SEARCH", "* SEARCH", 'A', kLongLine, "\r\n", " 1"}, "IMAP4rev1 IDLE", Listing,
        (kMaxIMAPSearchUIDs + 1) * sizeof(uint32_t));
}

}  // namespace

BENCHMARK(BM_ManyShortCapabilityLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyShortListLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyShortExamineLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyShortStatusLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyShortSearchUIDs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesAfterALiteral)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TooLargeLiteralThenHangUp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnaskedFetchAnswers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongExamineLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongStatusLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongSearchLine)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // Every answer's peak above the idle process.
    for (const char* name : {"BM_ManyShortCapabilityLines", "BM_ManyShortListLines", "BM_ManyShortExamineLines",
                             "BM_ManyShortStatusLines", "BM_ManyShortSearchUIDs", "BM_BytesAfterALiteral",
                             "BM_TooLargeLiteralThenHangUp", "BM_UnaskedFetchAnswers", "BM_LongExamineLine",
                             "BM_LongStatusLine", "BM_LongSearchLine"})
        VelmoorBench::PrintCounterGoal(t, name, "peak_rss_growth_MiB", 64);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
