// What the benchmarks that compare with notmuch share: notmuch writing a Maildir of the generated
// messages as one mbox stream (the export and restore benchmarks; without notmuch it is skipped
// with a line saying so), `notmuch count`, and timing a search of ours and notmuch's in turns.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchCommands.h"
#include "bench/GeneratedMail.h"
#include "tests/support/TempDir.h"

namespace VelmoorBench {

inline void NotmuchShowMboxOfGeneratedMaildir(benchmark::State& state, int messages)
{
    if (std::system("command -v notmuch > /dev/null 2>&1") != 0) {
        state.SkipWithError("notmuch is not installed: the comparison is skipped");
        return;
    }
    VelmoorTest::TempDir temp;
    const auto maildir = temp / "mail";
    for (const char* sub : {"cur", "new", "tmp"})
        std::filesystem::create_directories(maildir / sub);
    for (int i = 0; i < messages; ++i)
        std::ofstream(maildir / "cur" / (std::to_string(i) + ":2,S"), std::ios::binary) << GeneratedMessage(i);
    const std::string config = (temp / "notmuch-config").string();
    std::ofstream(config) << "[database]\npath=" << maildir.string()
                          << "\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n";
    const std::string env = "NOTMUCH_CONFIG=" + config + " ";
    if (std::system((env + "notmuch new --quiet > /dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("notmuch new failed");
        return;
    }
    TimeCommand(state, env + "notmuch show --format=mbox '*' > /dev/null");
    state.counters["messages/s"] = benchmark::Counter(messages, benchmark::Counter::kIsIterationInvariantRate);
}

inline bool NotmuchInstalled()
{
    return std::system("command -v notmuch > /dev/null 2>&1") == 0;
}

// The messages notmuch finds for a query (a message id counts once), -1 when it fails. Dates are
// read as UTC days, as the generated corpora write them.
inline int64_t NotmuchCount(const std::string& config, const std::string& query)
{
    const std::string command = "TZ=UTC NOTMUCH_CONFIG='" + config + "' notmuch count '" + query + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    long long count = -1;
    if (std::fscanf(out, "%lld", &count) != 1)
        count = -1;
    return pclose(out) == 0 ? count : -1;
}

// One search of ours and its notmuch twin timed in turns, so that both meet the same load: the
// milliseconds of each round and the last hit count of each side.
struct AlternatingTimes {
    std::vector<double> ours;
    std::vector<double> theirs;
    int64_t ourHits = -1;
    int64_t theirHits = -1;
};

inline AlternatingTimes TimeAlternating(int rounds, const std::function<int64_t()>& ours,
                                        const std::function<int64_t()>& theirs)
{
    AlternatingTimes times;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        times.ourHits = ours();
        times.ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        times.theirHits = theirs();
        times.theirs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

}  // namespace VelmoorBench
