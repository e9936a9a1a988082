// The node database's writing side beside std::map as the floor: 100,000 node inserts into the
// node B-tree and 100,000 block allocations (file space and a block B-tree entry each) of an
// ANSI builder file, whose trees grow to three levels, against the same inserts into std::map.
// Goal: within 5 times the floor. Time per run and the heap the run's structures hold at its end
// (and the process's peak resident memory) are reported.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include "bench/BenchCommands.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/HostPath.h"
#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Page.h"
#include "tests/pstbuilder/NdbFileBuilder.h"

namespace {

// Both cases insert the same number of node and block entries under ascending keys, with the node
// entries coming from Entry. The engine case copies a small file from BaseFile for each run,
// applies its changes in batches and reads tree levels and heap size while the database is still
// open. The map case keeps everything in memory and reads the heap in the same way. File
// preparation and removal are kept out of the engine's time by pausing the timer.
constexpr uint32_t kInserts = 100000;
constexpr uint16_t kBlockSize = 100;

// Heap bytes in use, in KiB: what the run's structures hold, whatever the allocator keeps.
int64_t HeapKilobytes()
{
    return int64_t(mallinfo2().uordblks / 1024);
}

// The builder file every run starts from, removed when the program ends.
struct BaseFileHolder {
    std::filesystem::path path;
    ~BaseFileHolder()
    {
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that runs at program exit.
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

std::filesystem::path BaseFile()
{
    // The static is built on the first call only, which BM_EngineInsertsAndAllocations makes while
    // its timer is paused. The process id in the name keeps two concurrent runs from sharing a
    // file.
    static const BaseFileHolder holder{[] {
        VelmoorTest::PstBuilder::NdbOptions options;
        options.variant = VelmoorTest::PstBuilder::Variant::Ansi;
        VelmoorTest::PstBuilder::NdbFileBuilder builder(options);
        VelmoorTest::PstBuilder::Node node;
        node.nid = 0x21;
        node.data = VelmoorTest::PstBuilder::Bytes(100, 1);
        builder.AddNode(node);
        const auto p = std::filesystem::temp_directory_path() / ("velmoor-bench-pstwrite-" + std::to_string(getpid()) + ".pst");
        return VelmoorTest::PstBuilder::WriteBytes(p, builder.Build());
    }()};
    return holder.path;
}

pstsdk::NBTLEAFENTRY_INFO Entry(uint32_t i)
{
    pstsdk::NBTLEAFENTRY_INFO info;
    // The low five bits hold the constant 4 and the index sits above them, so the keys are
    // distinct and rise by 32: i = 0 gives 0x8004 and i = 1 gives 0x8024. All lie above the base
    // file's node 0x21.
    info.nid = ((i + 0x400) << 5) | 4;
    info.parent_nid = 0x122;
    info.data_bid = uint64_t(i) * 4 + 0x1000;
    return info;
}

void BM_EngineInsertsAndAllocations(benchmark::State& state)
{
    int levels = 0;
    int bbtLevels = 0;
    int64_t grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The inserts change the file, so each run works on a copy and starts from the same small
        // trees.
        const auto work = BaseFile().string() + ".run";
        std::filesystem::copy_file(BaseFile(), work, std::filesystem::copy_options::overwrite_existing);
        const int64_t before = HeapKilobytes();
        state.ResumeTiming();
        {
            const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(work), false);
            auto map = db->allocation_map();
            std::vector<pstsdk::node_change> nodes;
            for (uint32_t i = 0; i < kInserts; ++i) {
                const auto info = Entry(i);
                nodes.push_back({1, info.nid, info});
                // Changes go in 1,000 at a time, giving 100 calls. Nothing is applied after the
                // loop, so kInserts has to stay a multiple of 1,000 here and in the block loop.
                if (nodes.size() == 1000) {
                    db->apply_node_changes(nodes);
                    nodes.clear();
                }
            }
            std::vector<pstsdk::block_change> blocks;
            for (uint32_t i = 0; i < kInserts; ++i) {
                pstsdk::BBTLEAFENTRY_INFO info;
                info.ref.id = db->allocate_block_id(false);
                info.stored_size = info.inflated_size = kBlockSize;
                info.ref_count = 2;
                // The space asked for is the on-disk size of the block, while stored_size above
                // keeps the bare 100 bytes.
                info.ref.address = map->allocate(db->disk_block_size(kBlockSize), false);
                blocks.push_back({1, info.ref.id, info});
                if (blocks.size() == 1000) {
                    db->apply_block_changes(blocks);
                    blocks.clear();
                }
            }
            // Levels count from 0 at the leaves, so a root at level 2 is reported as three levels.
            levels = db->nbt_root_page()->get_level() + 1;
            bbtLevels = db->bbt_root_page()->get_level() + 1;
            // Read before the scope ends, while the database and its pages are still held.
            grown = HeapKilobytes() - before;
            benchmark::DoNotOptimize(db);
            // Pausing inside the scope leaves the closing of the database untimed.
            state.PauseTiming();
        }
        std::filesystem::remove(work);
        state.ResumeTiming();
    }
    state.counters["nbt_levels"] = levels;
    state.counters["bbt_levels"] = bbtLevels;
    state.counters["heap_MiB"] = double(grown) / 1024.0;
    state.counters["peak_rss_MiB"] = double(VelmoorBench::PeakRSSKilobytes()) / 1024.0;
}

void BM_StdMapFloor(benchmark::State& state)
{
    int64_t grown = 0;
    for (auto _ : state) {
        const int64_t before = HeapKilobytes();
        std::map<uint32_t, pstsdk::NBTLEAFENTRY_INFO> nodes;
        // Both maps are declared in the loop body, so freeing them counts in this case's time.
        std::map<uint64_t, pstsdk::BBTLEAFENTRY_INFO> blocks;
        for (uint32_t i = 0; i < kInserts; ++i) {
            const auto info = Entry(i);
            nodes.emplace(info.nid, info);
        }
        uint64_t address = 0x4600;
        for (uint32_t i = 0; i < kInserts; ++i) {
            pstsdk::BBTLEAFENTRY_INFO info;
            info.ref.id = 0x1000 + uint64_t(i) * 4;
            info.stored_size = info.inflated_size = kBlockSize;
            info.ref_count = 2;
            // The address advances before it is assigned, so the first block gets 0x4680 and the
            // rest follow 128 bytes apart, enough for 100 bytes each.
            info.ref.address = address += 128;
            blocks.emplace(info.ref.id, info);
        }
        grown = HeapKilobytes() - before;
        benchmark::DoNotOptimize(nodes);
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["heap_MiB"] = double(grown) / 1024.0;
}

BENCHMARK(BM_StdMapFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineInsertsAndAllocations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The benchmark names are passed as plain strings, so renaming either function means changing
    // them here too.
    VelmoorBench::PrintTimeGoal(t, "BM_EngineInsertsAndAllocations", "BM_StdMapFloor", 5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
