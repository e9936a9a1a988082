// The hostile IMAP answers of the store's tests at the sizes a hostile server sends (1.5 GiB of a
// line, 4 GiB of a literal), through the real store against the scripted loopback server: a FETCH
// whose literal is followed by bytes without its closing, EXAMINE, STATUS and SEARCH answers with
// one endless line, and a literal larger than a message may be, then a hang-up. Each reports the
// process's peak resident size (the server's thread included) and how often the refused message
// was asked for. Goal: every peak under 64 MiB above the idle process, one FETCH per refused
// message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "assets/Asset.h"
#include "bench/PeakResident.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/MimeLibrary.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/ScriptedIMAPServer.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

constexpr uint64_t kLongLine = uint64_t(3) << 29;  // 1.5 GiB

bool Has(const std::string& line, const char* part)
{
    return line.find(part) != std::string::npos;
}

bool SendFill(const ScriptedIMAPServer::Send& send, char fill, uint64_t count)
{
    const std::string piece(1 << 20, fill);
    for (uint64_t sent = 0; sent < count;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(piece.size(), count - sent));
        if (!send(std::string_view(piece).substr(0, size)))
            return false;
        sent += size;
    }
    return true;
}

// Whether the set of a "UID FETCH <set> ..." command names `uid`.
bool FetchAsksFor(const std::string& line, uint32_t uid)
{
    std::string set = line.substr(line.find("UID FETCH ") + 10);
    set = set.substr(0, set.find(' '));
    for (size_t start = 0; start < set.size();) {
        const size_t comma = std::min(set.find(',', start), set.size());
        const std::string range = set.substr(start, comma - start);
        const size_t colon = range.find(':');
        const uint32_t low = static_cast<uint32_t>(std::stoul(range.substr(0, colon)));
        const uint32_t high = colon == std::string::npos ? low : static_cast<uint32_t>(std::stoul(range.substr(colon + 1)));
        if (uid >= std::min(low, high) && uid <= std::max(low, high))
            return true;
        start = comma + 1;
    }
    return false;
}

std::string Usual(const std::string& line)
{
    if (Has(line, " LOGIN "))
        return "$TAG OK LOGIN done\r\n";
    if (Has(line, " LIST "))
        return "* LIST (\\HasNoChildren) \"/\" INBOX\r\n$TAG OK LIST done\r\n";
    if (Has(line, " STATUS "))
        return "* STATUS \"INBOX\" (UIDNEXT 4 MESSAGES 3 UIDVALIDITY 9)\r\n$TAG OK STATUS done\r\n";
    if (Has(line, " SELECT ") || Has(line, " EXAMINE "))
        return "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n* OK [UIDNEXT 4] ok\r\n$TAG OK [READ-WRITE] done\r\n";
    if (Has(line, "UID SEARCH"))
        return "* SEARCH 1 2 3\r\n$TAG OK SEARCH done\r\n";
    return "$TAG OK done\r\n";
}

// Streams the hostile answer to the command that contains `command` (its head, then `count`
// bytes of `fill`, then `end`); other commands, and messages 1 and 3 of a FETCH, as usual.
struct Hostile {
    const char* command;
    std::string head;
    char fill;
    uint64_t count;
    std::string end;  // ScriptedIMAPServer::kClose hangs up
};

void Run(benchmark::State& state, const Hostile& hostile, const char* capability,
         const std::function<void(IMAPAssetFolder&, const std::shared_ptr<LineLogger>&)>& work)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    std::atomic<int> asked {0};
    ScriptedIMAPServer::Streamer streamer = [&](const std::string& line, const std::string& tag,
                                                const ScriptedIMAPServer::Send& send) {
        if (!Has(line, hostile.command))
            return false;
        // A FETCH answers the messages it names; only message 2's answer is hostile.
        const bool fetch = Has(line, "UID FETCH ");
        if (fetch) {
            for (uint32_t uid = 1; uid <= 3; ++uid) {
                if (!FetchAsksFor(line, uid) || uid == 2)
                    continue;
                const std::string n = std::to_string(uid);
                const std::string message = "Subject: message " + n + "\r\n\r\nbody\r\n";
                send("* " + n + " FETCH (UID " + n + " BODY[] {" + std::to_string(message.size()) + "}\r\n" +
                     message + ")\r\n");
            }
            if (!FetchAsksFor(line, 2)) {
                send(tag + " OK done\r\n");
                return true;
            }
        }
        ++asked;
        if (!send(hostile.head) || !SendFill(send, hostile.fill, hostile.count))
            return true;
        if (hostile.end == ScriptedIMAPServer::kClose) {
            send(hostile.end);
            return true;
        }
        send(hostile.end + tag + " OK done\r\n");
        return true;
    };
    ScriptedIMAPServer server("* OK ready\r\n", Usual, capability, streamer);
    VelmoorBench::ResetPeakResident();
    const double idle = VelmoorBench::PeakResidentBytes();
    for (auto _ : state) {
        auto logger = std::make_shared<LineLogger>();
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                      u"Hostile IMAP", u"", 19);
        if (store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr) != 0 ||
            !store->GetINBOXFolder()) {
            state.SkipWithError("the store did not open");
            break;
        }
        work(*store->GetINBOXFolder(), logger);
        store->CloseStore(nullptr, nullptr);
    }
    const double peak = VelmoorBench::PeakResidentBytes() - idle;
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

}  // namespace

BENCHMARK(BM_BytesAfterALiteral)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TooLargeLiteralThenHangUp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongExamineLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongStatusLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongSearchLine)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
