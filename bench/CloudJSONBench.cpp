// The guarded JSON reader of the cloud clients beside Boost.PropertyTree's bare read_json on the
// same bytes: 2 MB listing pages of file resources, the biggest answers the drives read. The
// size check and the linear nesting pre-scan are the whole difference. Goal: at most 1.1 times
// the bare reader's time, the two timed in turns.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include <boost/interprocess/streams/bufferstream.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "cloud/CloudJSON.h"
#include "core/text/KeyValueJSON.h"

namespace {

constexpr size_t kPageBytes = 2u * 1024 * 1024;

std::string ListingPage()
{
    std::mt19937 random(41);
    std::string page = "{\"kind\":\"drive#fileList\",\"nextPageToken\":\"~!!~AI9FV7Tb3\",\"incompleteSearch\":false,"
                       "\"files\":[";
    for (int n = 0; page.size() < kPageBytes; ++n) {
        if (n > 0)
            page += ',';
        page += "{\"kind\":\"drive#file\",\"id\":\"1" + std::to_string(random()) + "AbCdEf\",\"name\":\"Backup " +
                std::to_string(n) + " \\u00e9t\\u00e9 [part].vlm\",\"mimeType\":\"application/octet-stream\","
                "\"parents\":[\"0AGx" + std::to_string(random() % 1000) + "\"],\"size\":\"" +
                std::to_string(random()) + "\",\"modifiedTime\":\"2026-12-01T10:00:00.000Z\","
                "\"md5Checksum\":\"9e107d9d372bb6826bd81d3542a419d6\",\"appProperties\":{\"vmr\":\"{\\\"a\\\":[1]}\"}}";
    }
    page += "]}";
    return page;
}

const std::string& Page()
{
    static const std::string page = ListingPage();
    return page;
}

void BM_GuardedReader(benchmark::State& state)
{
    const std::string& page = Page();
    for (auto _ : state) {
        auto tree = DraveneMIMEEngineCommon::ParseCloudJSON(page);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_BareReadJson(benchmark::State& state)
{
    const std::string& page = Page();
    for (auto _ : state) {
        boost::interprocess::ibufferstream in(page.data(), page.size());
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(in, tree);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// The goal's figure: both readers in turns in one benchmark, each going first every other round.
// Timed one after the other, the same code gave from 0.9 to 1.3 times with the order and the
// machine's load, many times what the guard costs; in turns both meet the same heap and load.
void BM_GuardedAgainstBareInTurns(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string& page = Page();
    double guardedSeconds = 0;
    double bareSeconds = 0;
    int round = 0;
    const auto guarded = [&] {
        const auto start = Clock::now();
        {
            auto tree = DraveneMIMEEngineCommon::ParseCloudJSON(page);
            benchmark::DoNotOptimize(tree);
        }
        guardedSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto bare = [&] {
        const auto start = Clock::now();
        {
            boost::interprocess::ibufferstream in(page.data(), page.size());
            boost::property_tree::ptree tree;
            boost::property_tree::read_json(in, tree);
            benchmark::DoNotOptimize(tree);
        }
        bareSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            guarded();
            bare();
        } else {
            bare();
            guarded();
        }
    }
    state.counters["guarded_ms"] = guardedSeconds / round * 1e3;
    state.counters["bare_ms"] = bareSeconds / round * 1e3;
    state.counters["guarded_over_bare"] = bareSeconds > 0 ? guardedSeconds / bareSeconds : 0;
}

// The guard's own share, measured alone: the size check and the nesting pre-scan. On a busy
// machine the two readers' times wander by more than this, so it shows the goal directly.
void BM_GuardOnly(benchmark::State& state)
{
    const std::string& page = Page();
    for (auto _ : state) {
        DraveneCommon::RefuseDeepJSONNesting(page.data(), page.size(), DraveneMIMEEngineCommon::kCloudJSONMaxNesting);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

BENCHMARK(BM_GuardOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuardedReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuardedAgainstBareInTurns)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintCounterGoal(t, "BM_GuardedAgainstBareInTurns", "guarded_over_bare", 1.1);
    // The guard's own share, measured alone, beside it: what the guard itself adds to the bare read.
    const double bare = t.Seconds("BM_BareReadJson");
    if (bare > 0 && t.Seconds("BM_GuardOnly") > 0)
        std::printf("the guard alone adds %.2f x the bare reader's time\n", t.Seconds("BM_GuardOnly") / bare);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
