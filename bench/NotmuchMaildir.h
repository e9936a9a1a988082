// The comparison the export and restore benchmarks share: notmuch writing a Maildir of the
// generated messages as one mbox stream. Without notmuch it is skipped with a line saying so.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace VelmoorBench
