// The archive store beside what it builds on, on the same messages of the seeded corpus: a store
// push (placement, side tables, locks, roll-over) against a bare archive push and against the
// `zstd -6` program, and reading items back through a warm and a cold archive cache. Stores live
// in /dev/shm when it exists, so the per-push sync measures the store and not the disk.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "bench/ArchiveBenchCorpus.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"

namespace fs = std::filesystem;
using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

namespace {

using namespace ArchiveBench;

// The benchmarks here time the same corpus messages through three writers and one reader. The
// store benchmarks start from FreshStore, which empties and opens a directory, and fill it with
// StoreAll; the read benchmark keeps the addresses StoreAll returns and fetches the items by them.
// The bare-archive run repeats the store's item count and size limits by hand, so the two push
// times differ by the store's own work. Each benchmark uses its own directory under the corpus's
// scratch folder.
constexpr char kLocationId[] = "5e0c4b1a-0000-4000-8000-0000000000be";

// Wipes the directory first, so archives left by an earlier iteration are not there when the store
// opens. A non-zero result from OpenStore gives a null pointer.
std::shared_ptr<ArchiveStore> FreshStore(const fs::path& root)
{
    fs::remove_all(root);
    fs::create_directories(root);
    auto location = MakeLocalStorageLocation(DVPlatform::FromHostPath(root.string()), 0, 0, 2, kLocationId, 0);
    auto store = std::make_shared<ArchiveStore>(UUIDBytes {}, location, ArchiveStore::kDefaultMaxArchiveSize,
                                                ArchiveStore::kDefaultMaxItemsPerArchive, u"", 18);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        return nullptr;
    return store;
}

// Both push benchmarks attach this same single 16-byte property to each item, so its cost falls on
// both sides alike.
PropertyMap SomeProperties()
{
    PropertyMap properties;
    properties[1] = std::make_shared<Bytes>(16, 1);
    return properties;
}

// The addresses come back in corpus order, one for each message. PushItem reports failure by
// leaving the address null, and the run then aborts rather than time a partly filled store. Each
// message is copied into a buffer of its own, as in the bare push, so the copy weighs equally on
// both.
std::vector<ArchiveItemAddress> StoreAll(ArchiveStore& store)
{
    Corpus& corpus = Corpus::Get();
    std::vector<ArchiveItemAddress> pushed;
    for (const Bytes& message : corpus.messages) {
        ArchiveItemAddress out;
        store.PushItem(out, std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(message)), SomeProperties(),
                       Email, ContentItem, kRootFolderAddress, 0);
        if (out.IsNull())
            std::abort();
        pushed.push_back(out);
    }
    return pushed;
}

void BM_StorePush(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = FreshStore(corpus.scratch / "store-push");
        state.ResumeTiming();
        StoreAll(*store);
        // Closing is timed with the pushes; only wiping and opening the directory are left out.
        store->CloseStore(nullptr, nullptr);
    }
    SetCorpusCounters(state);
}
// Real time is reported because CPU time would leave out the waits for syncs.
BENCHMARK(BM_StorePush)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pushes into bare archives, rolled over at the store's size and count.
void BM_BareArchivePush(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    static auto traits = std::make_shared<DVFileSystem::DVPathTraitsFile>();
    const fs::path folder = corpus.scratch / "bare-push";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        state.ResumeTiming();
        std::shared_ptr<Archive> archive;
        uint64_t archiveId = 0;
        for (const Bytes& message : corpus.messages) {
            // An archive is opened only when a message needs one, so a roll-over on the last
            // message leaves no empty file behind.
            if (!archive) {
                std::shared_ptr<DVDataStreamIn> stream;
                const fs::path file = folder / (std::to_string(archiveId) + ".orv");
                DVFileSystem::OpenStream(DVFileSystem::DVPath(traits, DVPlatform::FromHostPath(file.string())), stream, 1);
                archive = std::make_shared<Archive>(std::dynamic_pointer_cast<DVDataReadable>(stream), Email, archiveId,
                                                    UUIDBytes {}, UUIDBytes {}, nullptr, nullptr);
            }
            const int64_t itemId =
                archive->PushItem(std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(message)), SomeProperties(),
                                  Email, ContentItem, UUIDBytes {}, 0);
            if (itemId < 0)
                std::abort();
            // Both limits are tested after the push, so an archive may end past the size limit by
            // part of its last item. With a count limit of 1000, the item with id 999 is the last
            // one its archive takes.
            if (itemId + 1 >= ArchiveStore::kDefaultMaxItemsPerArchive ||
                archive->GetDataEnd() >= ArchiveStore::kDefaultMaxArchiveSize) {
                archive->FlushIndex();
                archive.reset();
                ++archiveId;
            }
        }
        archive.reset();
    }
    SetCorpusCounters(state);
}
BENCHMARK(BM_BareArchivePush)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program is given the corpus as files, while the push benchmarks take the messages from
// memory.
void BM_ZstdProgramCompress(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const fs::path out = corpus.scratch / "zstd-out";
    TimeProgram(state, ZstdCommand({"-6"}, out, corpus.files), out);
}
BENCHMARK(BM_ZstdProgramCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every item read back in full; a cold cache re-opens the item's archive (and reads its index)
// for each item.
void BM_StoreGetItem(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const bool cold = state.range(0) != 0;
    // Filling the store happens before the loop and is not timed, but it is repeated whenever the
    // library calls this function again to settle the iteration count.
    auto store = FreshStore(corpus.scratch / "store-get");
    const auto pushed = StoreAll(*store);
    // One buffer serves all reads, so no allocation for it is timed. An item of 150,000 bytes
    // takes at least three reads, plus the one that returns nothing and ends the loop.
    std::vector<uint8_t> piece(65536);
    for (auto _ : state) {
        for (const ArchiveItemAddress& address : pushed) {
            // The cache is cleared before each item, not once per pass; otherwise neighbours in
            // the same archive would find it already open.
            if (cold)
                store->ClearArchiveCache();
            auto item = store->GetItem(address);
            if (!item)
                std::abort();
            // The lock is held across all the reads of the item and released at the end of each
            // turn of the loop.
            DVDataLock<ArchiveItem> locked(item);
            while (item->Read_UnLocked(piece.data(), piece.size()) > 0) {
            }
        }
    }
    SetCorpusCounters(state);
}
// Argument 0 is the warm run and 1 the cold one.
BENCHMARK(BM_StoreGetItem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the store's push and read-back beside a bare archive push and zstd, for comparison");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
