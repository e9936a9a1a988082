// The verdict lines of a benchmark's goals, "(goal ...: met)" or "(goal ...: missed)", that
// bench.sh gathers into its table, from the wall times the RunTimesReporter kept per iteration.
// A side that did not run (filtered out, or failed to measure) prints its line without a verdict.
#pragma once

#include "bench/RunTimes.h"

#include <cstdio>
#include <string>

namespace VelmoorBench {

// Our side against the peer's on the same work, from their times per iteration: as a time ratio
// (ours over theirs, at most `bound`) or as a rate ratio (theirs over ours, at least `bound`).
// `beside` goes on the same line, for bench.sh's table: a floor that the design sets, say.
inline void PrintSideBySideGoal(const RunTimesReporter& times, const char* ours, const char* peer, double bound,
                                bool rate, const std::string& beside = {})
{
    const char* figure = rate ? "rate" : "time";
    const char* side = rate ? "or more" : "or less";
    const double mine = times.Seconds(ours);
    const double theirs = times.Seconds(peer);
    if (mine <= 0 || theirs <= 0) {
        std::printf("%s against %s not measured (goal %.2f x its %s %s)%s\n", ours, peer, bound, figure, side,
                    beside.c_str());
        return;
    }
    const double ratio = rate ? theirs / mine : mine / theirs;
    const bool met = rate ? ratio >= bound : ratio <= bound;
    std::printf("%s %.2f x %s's %s (goal %.2f %s: %s)%s\n", ours, ratio, peer, figure, bound, side,
                met ? "met" : "missed", beside.c_str());
}

inline void PrintTimeGoal(const RunTimesReporter& times, const char* ours, const char* peer, double bound,
                          const std::string& beside = {})
{
    PrintSideBySideGoal(times, ours, peer, bound, false, beside);
}

inline void PrintRateGoal(const RunTimesReporter& times, const char* ours, const char* peer, double bound,
                          const std::string& beside = {})
{
    PrintSideBySideGoal(times, ours, peer, bound, true, beside);
}

// A figure the benchmark works out itself (a ratio of sides timed in turns inside one run, a
// peak over a size) and sets as a counter: at most `bound`, or at least it where `atLeast`.
inline void PrintCounterGoal(const RunTimesReporter& times, const char* name, const char* counter, double bound,
                             bool atLeast = false)
{
    const char* side = atLeast ? "or more" : "or less";
    double value = 0;
    if (!times.Counter(name, counter, value)) {
        std::printf("%s's %s not measured (goal %.2f %s)\n", name, counter, bound, side);
        return;
    }
    const bool met = atLeast ? value >= bound : value <= bound;
    std::printf("%s's %s %.2f (goal %.2f %s: %s)\n", name, counter, value, bound, side, met ? "met" : "missed");
}

// A benchmark's own time per iteration against an absolute bound in seconds.
inline void PrintSecondsGoal(const RunTimesReporter& times, const char* name, double bound)
{
    const double seconds = times.Seconds(name);
    if (seconds <= 0) {
        std::printf("%s not measured (goal %.3f s or less)\n", name, bound);
        return;
    }
    std::printf("%s %.3f s (goal %.3f s or less: %s)\n", name, seconds, bound, seconds <= bound ? "met" : "missed");
}

// A benchmark that only reports figures says so, so that its row in the table is deliberate.
inline void PrintNoGoal(const char* why)
{
    std::printf("(no goal: %s)\n", why);
}

}  // namespace VelmoorBench

// BENCHMARK_MAIN with the times kept, then `verdicts(times)` once every benchmark has run.
#define VELMOOR_BENCH_MAIN_WITH_GOALS(verdicts)                                                      \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                    \
            return 1;                                                                              \
        VelmoorBench::RunTimesReporter times;                                                      \
        benchmark::RunSpecifiedBenchmarks(&times);                                                 \
        benchmark::Shutdown();                                                                     \
        verdicts(times);                                                                           \
        return 0;                                                                                  \
    }
