// One message entry of an Outlook for Mac archive read whole and parsed, as the archive's message
// walk does: an entry of 200 MiB (under the cap on an item's XML), read with its peak resident
// size reported beside the entry's own, and an entry that inflates to 1 GiB, which is refused
// unread. The archives are made in a temporary folder with minizip.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/OLMLargeMessage.h"
#include "bench/PeakResident.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

void ReadMessageEntry(benchmark::State& state, uint64_t bodyBytes)
{
    DraveneCommon::LogLevel = 1000;
    VelmoorTest::TempDir dir;
    const std::filesystem::path path = dir / "large.olm";
    if (!VelmoorBench::WriteLargeMessageArchive(path, bodyBytes, true,
                                                "<OPFMessageCopySubject>large</OPFMessageCopySubject>")) {
        state.SkipWithError("the archive could not be written");
        return;
    }
    OLMFileProxy proxy(DVPlatform::FromHostPath(path.string()));
    OLMArchiveEntryInfo entry;
    if (!proxy.Open() || !proxy.GetNextEntry(entry)) {
        state.SkipWithError("the archive could not be opened");
        return;
    }
    VelmoorBench::ResetPeakResident();
    size_t body = 0;
    bool refused = false;
    double parsedPeak = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        if (!proxy.ReadEntry(entry.locator, bytes, OLMFileProxy::kMaxItemEntryBytes)) {
            refused = proxy.EntryWasTooLarge();
            continue;
        }
        OLMEmailMessage message(std::move(bytes), nullptr);
        parsedPeak = VelmoorBench::PeakResidentBytes();
        std::string text;
        message.GetPlainBody(text);
        body = text.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["entry_bytes"] = static_cast<double>(entry.size);
    state.counters["body_bytes"] = static_cast<double>(body);
    state.counters["refused"] = refused ? 1 : 0;
    // Read and parsed; then with the body taken out as a conversion takes it (a copy of its own).
    state.counters["parsed_peak_rss_bytes"] = parsedPeak;
    state.counters["peak_rss_bytes"] = VelmoorBench::PeakResidentBytes();
}

void BM_OLMMessageEntry200MiB(benchmark::State& state)
{
    ReadMessageEntry(state, uint64_t(200) << 20);
}

void BM_OLMMessageEntry1GiB(benchmark::State& state)
{
    ReadMessageEntry(state, uint64_t(1) << 30);
}

BENCHMARK(BM_OLMMessageEntry200MiB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OLMMessageEntry1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("one large archive entry's peak resident size beside its size, and the refusal "
                              "of a larger one");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
