// UTF-8 <-> UTF-16 through our conversions against bare ICU calls on a converter opened once,
// on a short string and on 1 MiB. A summary at the end sets each pair side by side.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unicode/ucnv.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"

namespace {

// Both sizes count UTF-8 bytes, also for the benchmarks that start from UTF-16.
constexpr int64_t kShort = 32;
constexpr int64_t kLarge = int64_t(1) << 20;

// Mixed Latin, CJK and ASCII text of exactly `size` bytes, never cut inside a character.
std::string MakeText(int64_t size)
{
    // One round of the pieces is 27 bytes, since the accented letters take 2 and the CJK ones 3.
    // For 32 bytes a full round is followed by "Gr" and "ü", making 31; "ß" would make 33, so the
    // loop stops and one x fills up.
    static const std::vector<std::string> pieces = {"Gr", "ü", "ß", "e, ", "日", "本", "語", " mail ", "é", "t"};
    std::string text;
    for (size_t i = 0;; ++i) {
        const std::string& piece = pieces[i % pieces.size()];
        if (static_cast<int64_t>(text.size() + piece.size()) > size)
            break;
        text += piece;
    }
    // The filler is a single byte, so any gap can be closed exactly.
    text.append(static_cast<size_t>(size) - text.size(), 'x');
    return text;
}

// Opened on the first call and shared by both raw benchmarks, so opening is not part of their
// loops. A converter carries state and must not be used by two threads at once.
UConverter* CachedUTF8Converter()
{
    static UConverter* converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        return ucnv_open("UTF-8", &status);
    }();
    return converter;
}

// Each iteration makes and frees its result string, while the raw call writes into a buffer
// prepared beforehand; the ratio includes that difference.
void BM_UTF8ToWide(benchmark::State& state)
{
    const std::string text = MakeText(state.range(0));
    for (auto _ : state) {
        std::u16string wide = DraveneStringUtilities::UTF8ToWide(text);
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_IcuToUChars(benchmark::State& state)
{
    const std::string text = MakeText(state.range(0));
    // A UTF-8 byte never yields more than one UTF-16 unit, so the text's size is enough, with 16
    // to spare for the terminator.
    std::u16string buffer(text.size() + 16, u'\0');
    UConverter* converter = CachedUTF8Converter();
    for (auto _ : state) {
        // Reset for each call, because ICU functions return at once when the status passed in
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter, buffer.data(), static_cast<int32_t>(buffer.size()),
                                             text.data(), static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_WideToUTF8(benchmark::State& state)
{
    const std::u16string wide = DraveneStringUtilities::UTF8ToWide(MakeText(state.range(0)));
    for (auto _ : state) {
        std::string text = DraveneStringUtilities::WideToUTF8(wide);
        benchmark::DoNotOptimize(text.data());
    }
    // The rate is given in UTF-8 bytes, here the output, so both directions can be compared.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_IcuFromUChars(benchmark::State& state)
{
    const std::u16string wide = DraveneStringUtilities::UTF8ToWide(MakeText(state.range(0)));
    // One UTF-16 unit needs at most 3 bytes, and a surrogate pair needs 4 for its two units, so
    // three times the size always suffices.
    std::string buffer(wide.size() * 3 + 16, '\0');
    UConverter* converter = CachedUTF8Converter();
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_fromUChars(converter, buffer.data(), static_cast<int32_t>(buffer.size()),
                                               wide.data(), static_cast<int32_t>(wide.size()), &status);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The argument becomes part of the run's name, as in "BM_UTF8ToWide/32", and PrintSummary builds
// the same names to find the times.
BENCHMARK(BM_UTF8ToWide)->Arg(kShort)->Arg(kLarge);
BENCHMARK(BM_IcuToUChars)->Arg(kShort)->Arg(kLarge);
BENCHMARK(BM_WideToUTF8)->Arg(kShort)->Arg(kLarge);
BENCHMARK(BM_IcuFromUChars)->Arg(kShort)->Arg(kLarge);

// The usual console output, remembering each run's CPU time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Aggregates and failed runs are left out, and a repeated run replaces the earlier one.
        // Times are brought to nanoseconds whatever the run's unit: 2.5 ms becomes 2.5 x 1e9 / 1e3
        // = 2,500,000.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanoseconds_[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
        // This override replaces the console's own method, so without this call no result lines
        // would be printed.
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const
    {
        struct Pair {
            const char* ours;
            const char* icu;
        };
        const Pair pairs[] = {{"BM_UTF8ToWide", "BM_IcuToUChars"}, {"BM_WideToUTF8", "BM_IcuFromUChars"}};
        std::printf("\nOurs against raw ICU with a cached converter (CPU time per call):\n");
        std::printf("%-12s %9s %14s %14s %8s\n", "conversion", "size", "ours", "ICU", "ratio");
        for (const Pair& pair : pairs) {
            for (int64_t size : {kShort, kLarge}) {
                const auto ours = nanoseconds_.find(std::string(pair.ours) + "/" + std::to_string(size));
                const auto icu = nanoseconds_.find(std::string(pair.icu) + "/" + std::to_string(size));
                // A pair is skipped when either half did not run, for example under a filter, or
                // when its time would be a zero divisor.
                if (ours == nanoseconds_.end() || icu == nanoseconds_.end() || icu->second <= 0)
                    continue;
                // The + 3 steps over "BM_" in the name. A ratio above 1 means our conversion took
                // longer than ICU.
                std::printf("%-12s %9s %11.1f ns %11.1f ns %7.2fx\n", pair.ours + 3,
                            size == kShort ? "32 B" : "1 MiB", ours->second, icu->second, ours->second / icu->second);
            }
        }
    }

private:
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Stops on a mistyped option before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must come after the run, since ReportRuns fills the times it reads.
    reporter.PrintSummary();
    VelmoorBench::PrintNoGoal("each conversion beside the bare ICU call, set side by side in the summary");
    benchmark::Shutdown();
    return 0;
}
