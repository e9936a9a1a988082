// Reaching a page of 100 rows of a merged result through the sorted array collection, side by side
// with materialising the merge of the same runs (std::merge), the way a list of all results would
// have to be built: 5 runs of 200k rows each. Goal: a page costs at most half the materialisation.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ui/finder/SortedArrayCollection.h"

namespace {

const std::vector<std::vector<int64_t>>& Runs()
{
    static const std::vector<std::vector<int64_t>> runs = [] {
        std::vector<std::vector<int64_t>> made(5, std::vector<int64_t>(200000));
        std::mt19937_64 random(11);
        for (auto& run : made) {
            for (auto& value : run)
                value = static_cast<int64_t>(random() % 1000000000);
            std::sort(run.begin(), run.end());
        }
        return made;
    }();
    return runs;
}

void BM_MaterialisedMerge(benchmark::State& state)
{
    const auto& runs = Runs();
    for (auto _ : state) {
        std::vector<int64_t> merged;
        for (const auto& run : runs) {
            std::vector<int64_t> next;
            next.reserve(merged.size() + run.size());
            std::merge(merged.begin(), merged.end(), run.begin(), run.end(), std::back_inserter(next));
            merged = std::move(next);
        }
        benchmark::DoNotOptimize(merged.data());
    }
}
BENCHMARK(BM_MaterialisedMerge)->Unit(benchmark::kMillisecond);

void BM_PageOf100ThroughElementPosition(benchmark::State& state)
{
    const auto& runs = Runs();
    std::vector<ArrayRef<int64_t>> arrays;
    for (const auto& run : runs)
        arrays.push_back({run.data(), run.size()});
    const SortedArrayCollection<int64_t> collection(
        arrays, [](const SortedArrayCollection<int64_t>& c, const SortedArrayKey& a, const SortedArrayKey& b) {
            const int64_t x = c.at(a);
            const int64_t y = c.at(b);
            return x < y ? DVCompareBefore : y < x ? DVCompareAfter : DVCompareUndecided;
        });
    std::mt19937_64 random(5);
    for (auto _ : state) {
        // Any page: its first row is found, the rest follow the same way the list asks for them.
        const uint64_t first = random() % (collection.size() - 100);
        for (uint64_t k = first; k < first + 100; ++k)
            benchmark::DoNotOptimize(collection.ElementPosition(k));
    }
}
BENCHMARK(BM_PageOf100ThroughElementPosition)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_PageOf100ThroughElementPosition", "BM_MaterialisedMerge", 0.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
