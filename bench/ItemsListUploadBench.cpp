// Uploading a view cache's items list (16 numbered zips of 4 MiB and the folder description)
// through the AES filter into an empty target folder, beside `openssl enc -aes-256-ctr` over the
// same files in one shell loop. Both sides write to the same disk; MB/s of plain input.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchCommands.h"
#include "platform/HostPath.h"
#include "profiles/team/VMRTeamProfile.h"
#include "streams/AESKeys.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/PathTraits.h"

namespace fs = std::filesystem;

namespace {

// Both benchmarks read one corpus, built on first use and removed at process exit, and write to
// separate target folders under the same root. They encrypt with the same random key, handed over
// as bytes on one side and as hex digits on the other. Times are set by hand, so preparing folders
// stays out of them.
constexpr int kZips = 16;
constexpr size_t kZipSize = 4 << 20;

struct UploadCorpus {
    UploadCorpus()
    {
        root = fs::temp_directory_path() / ("velmoor-itemslist-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "source");
        std::string bytes(kZipSize, '\0');
        uint32_t x = 7;
        for (int n = 0; n < kZips; ++n) {
            for (auto& c : bytes) {
                // The unsigned product wraps modulo 2^32, and the top byte is taken because the
                // low bits of such a generator repeat quickly. From 7 the first state is
                // 3429651764, which gives byte 204. The state runs on from file to file, so the
                // zips differ.
                x = x * 1103515245u + 12345u;
                c = static_cast<char>(x >> 24);
            }
            std::ofstream(root / "source" / ("meta" + std::to_string(n) + ".zip"), std::ios::binary) << bytes;
        }
        std::ofstream(root / "source" / "folders.xml") << std::string(64 << 10, 'f');
        key = DraveneMIMEEngineCommon::GenerateRandomKey();
    }
    ~UploadCorpus() { fs::remove_all(root); }

    std::string HexKey() const
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t byte : *key) {
            // High digit first, leading zeros kept: byte 0x0a becomes "0a", and a 32-byte key
            // gives the 64 digits that openssl expects after -K.
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return hex;
    }
    // 16 * 4194304 + 65536 = 67174400 bytes, the plain input of one iteration.
    int64_t Bytes() const { return int64_t(kZips) * int64_t(kZipSize) + (64 << 10); }

    fs::path root;
    DraveneMIMEEngineCommon::DVAESKey key;
};

UploadCorpus& Corpus()
{
    static UploadCorpus corpus;
    return corpus;
}

DVFileSystem::DVPath HostFolder(const fs::path& host)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                DVPlatform::FromHostPath(host.string()));
}

void BM_ItemsListUpload(benchmark::State& state)
{
    auto& corpus = Corpus();
    const fs::path target = corpus.root / "ours";
    for (auto _ : state) {
        // Emptied before the clock starts, so no iteration finds the files of the one before.
        fs::remove_all(target);
        fs::create_directories(target);
        const auto start = std::chrono::steady_clock::now();
        // The number passed is that of the last zip, 15, since the names run from meta0 to meta15.
        if (!VMRAppCommon::VMRTeamProfile::SyncSourceMetaInfoToTarget(HostFolder(corpus.root / "source"),
                                                                      HostFolder(target), kZips - 1, nullptr, true,
                                                                      corpus.key)) {
            state.SkipWithError("upload failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * corpus.Bytes());
}

void BM_OpensslEncLoop(benchmark::State& state)
{
    auto& corpus = Corpus();
    const fs::path target = corpus.root / "openssl";
    // Starts openssl 17 times, once per file, so process start-up is part of the time. The first
    // failure ends the loop with status 1.
    const std::string command = "cd '" + (corpus.root / "source").string() + "' && for f in folders.xml meta*.zip; " +
                                "do openssl enc -aes-256-ctr -K " + corpus.HexKey() +
                                " -iv 0102030405060708090a0b0c00000000 -in \"$f\" -out '" + target.string() +
                                "/'\"$f\" || exit 1; done";
    fs::remove_all(target);
    // openssl creates the output files but not their folder.
    fs::create_directories(target);
    VelmoorBench::TimeCommand(state, command);
    state.SetBytesProcessed(state.iterations() * corpus.Bytes());
}

}  // namespace

// The pair is registered twice in alternation, so a slow drift of the disk's speed shows up as a
// difference between the rounds.
BENCHMARK(BM_ItemsListUpload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_OpensslEncLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ItemsListUpload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_OpensslEncLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the items-list upload through the AES filter beside openssl enc, as MB/s");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
