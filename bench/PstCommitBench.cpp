// Committing new blocks to a PST file beside a plain write loop as the floor: 100,000 nodes of
// one block each, 1 to 8 KB, saved and committed in batches of 10,000, against pwrite of the
// same payload with one fdatasync per batch. Goal: within 2 times the floor's time. Reported:
// time, the process's peak resident memory, and the bytes written against the payload (write
// amplification, from the process's write counter).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include "bench/BenchCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/HostPath.h"
#include "pst/ndb/DbContext.h"
#include "pst/ndb/Node.h"
#include "tests/pstbuilder/NdbFileBuilder.h"

namespace {

// Both cases take one list of block sizes from Sizes and write that many bytes of a constant
// pattern, forcing them out after each batch. The engine case goes through node creation, save and
// commit on a freshly built file, and compares the process's write counter before and after. The
// floor case writes the same lengths back to back into an empty file. Payload gives the total that
// the written bytes are measured against.
constexpr size_t kBlocks = 100000;
constexpr size_t kBatch = 10000;

// Bytes this process handed to write calls so far.
uint64_t WrittenBytes()
{
    std::ifstream io("/proc/self/io");
    // Each line is a name with its colon, then a number, so the key read is "wchar:" with the
    // colon. If the file can't be opened or lacks the entry, the result is 0.
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

std::vector<size_t> Sizes()
{
    // The fixed seed makes each call return the same sizes, so both cases write an identical
    // payload.
    std::mt19937 rng(73);
    std::vector<size_t> sizes(kBlocks);
    // The remainder runs from 0 to 7152, giving sizes from 1024 to 8176, which stay within the
    // 8192-byte pattern buffer.
    for (auto& s : sizes)
        s = 1024 + rng() % (8176 - 1024 + 1);
    return sizes;
}

uint64_t Payload(const std::vector<size_t>& sizes)
{
    uint64_t total = 0;
    for (size_t s : sizes)
        total += s;
    return total;
}

std::filesystem::path WorkFile(const char* what)
{
    return std::filesystem::temp_directory_path() /
           ("velmoor-bench-pstcommit-" + std::string(what) + "-" + std::to_string(getpid()));
}

void BM_EngineCommits(benchmark::State& state)
{
    const auto sizes = Sizes();
    const std::vector<uint8_t> bytes(8192, 0x5A);
    uint64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VelmoorTest::PstBuilder::NdbOptions options;
        options.crypt = VelmoorTest::PstBuilder::Crypt::None;
        VelmoorTest::PstBuilder::NdbFileBuilder builder(options);
        VelmoorTest::PstBuilder::Node store;
        store.nid = 0x21;
        store.data = VelmoorTest::PstBuilder::Bytes(100, 1);
        builder.AddNode(store);
        const auto path = VelmoorTest::PstBuilder::WriteBytes(WorkFile("engine"), builder.Build());
        // Taken after the starting file is written, so its bytes aren't charged to the engine.
        const uint64_t before = WrittenBytes();
        state.ResumeTiming();
        {
            const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path.string()), false);
            for (size_t i = 0; i < kBlocks; ++i) {
                auto node = db->create_node(db->allocate_node_id(0x01));
                // The node is given its length before the data is written at offset 0, and save
                // comes before the batch's commit.
                node->resize(sizes[i]);
                node->write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(sizes[i])), 0, 0);
                node->save();
                // The first commit follows i = 9,999 and the tenth follows the last node, so no
                // node is left uncommitted.
                if ((i + 1) % kBatch == 0)
                    db->commit(true);
            }
        }
        state.PauseTiming();
        // The database has gone out of scope by now, so anything written while closing it is
        // included.
        written = WrittenBytes() - before;
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    // A value of 1 would mean that the engine wrote just as many bytes as the nodes hold.
    state.counters["write_amplification"] = double(written) / double(Payload(sizes));
    state.counters["written_MiB"] = double(written) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = double(VelmoorBench::PeakRSSKilobytes()) / 1024.0;
}

void BM_PwriteFloor(benchmark::State& state)
{
    const auto sizes = Sizes();
    const std::vector<uint8_t> bytes(8192, 0x5A);
    for (auto _ : state) {
        const auto path = WorkFile("floor");
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        off_t at = 0;
        for (size_t i = 0; i < kBlocks; ++i) {
            // A short write counts as a failure as well as an error return.
            if (::pwrite(fd, bytes.data(), sizes[i], at) != ssize_t(sizes[i]))
                state.SkipWithError("pwrite failed");
            at += off_t(sizes[i]);
            if ((i + 1) % kBatch == 0)
                ::fdatasync(fd);
        }
        ::close(fd);
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    // This figure is the computed payload, not a reading of the write counter.
    state.counters["written_MiB"] = double(Payload(sizes)) / (1024.0 * 1024.0);
}

BENCHMARK(BM_PwriteFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineCommits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_EngineCommits", "BM_PwriteFloor", 2);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
