// The seeded message corpus of the archive benchmarks, made once by bench/corpus/make_corpus.py
// (2,000 messages of 2-200 KB) into the folder named by VELMOOR_BENCH_CORPUS, or "bench-corpus"
// beside the program; a scratch folder in /dev/shm when it exists; and the command-line programs
// timed on the same files.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "tests/support/ChildProcess.h"

namespace ArchiveBench {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

inline Bytes ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline fs::path Scratch()
{
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path path = base / ("velmoor-archive-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
}

struct Corpus {
    std::vector<fs::path> files;
    std::vector<Bytes> messages;
    uint64_t bytes = 0;
    uint64_t zstdBytes = 0;  // per-message zstd -6 output
    fs::path scratch;

    static Corpus& Get()
    {
        static Corpus corpus = Load();
        return corpus;
    }

    static Corpus Load()
    {
        Corpus c;
        DraveneCommon::LogLevel = 1000;  // the scanned archives report their damaged trailer
        const char* named = std::getenv("VELMOOR_BENCH_CORPUS");
        const fs::path root = named ? fs::path(named) : fs::read_symlink("/proc/self/exe").parent_path() / "bench-corpus";
        if (!fs::exists(root / "files")) {
            const fs::path script = fs::path(VELMOOR_SOURCE_DIR) / "bench/corpus/make_corpus.py";
            VelmoorTest::RunCommand({"/usr/bin/python3", script.string(), "--out", root.string(), "--messages", "2000", "--min-kb", "2", "--max-kb", "200"});
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / "files"))
            if (entry.is_regular_file())
                c.files.push_back(entry.path());
        std::sort(c.files.begin(), c.files.end());
        for (const auto& file : c.files) {
            c.messages.push_back(ReadWhole(file));
            c.bytes += c.messages.back().size();
            Bytes frame(ZSTD_compressBound(c.messages.back().size()));
            c.zstdBytes += ZSTD_compress(frame.data(), frame.size(), c.messages.back().data(), c.messages.back().size(), 6);
        }
        c.scratch = Scratch();
        return c;
    }
};

inline void SetCorpusCounters(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus.messages.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
}

// zstd with `options` over `files`, each into its own file of `out`, in one process.
inline std::vector<std::string> ZstdCommand(const std::vector<std::string>& options, const fs::path& out,
                                     const std::vector<fs::path>& files)
{
    std::vector<std::string> argv = {"/usr/bin/zstd"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-q", "-f", "--output-dir-flat", out.string()});
    for (const auto& file : files)
        argv.push_back(file.string());
    return argv;
}

inline void TimeProgram(benchmark::State& state, const std::vector<std::string>& argv, const fs::path& out)
{
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        if (!VelmoorTest::RunCommand(argv))
            state.SkipWithError("the program failed");
    }
    SetCorpusCounters(state);
}

}  // namespace ArchiveBench
