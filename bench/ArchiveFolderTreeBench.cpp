// The folder tree of an archive store beside the floor it stands on: replaying 1,000 folder
// records and filing 100,000 items under their folders, against a plain sequential walk
// (ArchiveStoreIterator) of the same archives. Goal: at most 1.5 times the plain walk.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/HostPath.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "streams/ContainerData.h"

namespace fs = std::filesystem;
using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

namespace {

constexpr char kLocationId[] = "5e0c4b1a-0000-4000-8000-00000000f01d";
constexpr int kFolders = 1000;
constexpr int kItems = 100000;

struct TreeStore {
    fs::path root;
    std::shared_ptr<ArchiveStore> store;

    TreeStore()
    {
        root = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
               ("velmoor-folder-tree-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        auto location = MakeLocalStorageLocation(DVPlatform::FromHostPath(root.string()), 0, 0, 2, kLocationId, 0);
        store = std::make_shared<ArchiveStore>(UUIDBytes {}, location, ArchiveStore::kDefaultMaxArchiveSize,
                                               ArchiveStore::kDefaultMaxItemsPerArchive, u"", 18);
        if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
            std::abort();
        // Folders ten deep at most: in each run of a hundred, the first ten sit under the root and
        // every other one under the folder pushed ten before it.
        std::vector<ArchiveItemAddress> folders;
        for (int i = 0; i < kFolders; ++i) {
            ArchiveFolderAsset block(std::weak_ptr<ArchiveStore>(), nullptr, u"folder " + std::u16string(1, u'a' + i % 26),
                                     FolderTypeMail, "folder-" + std::to_string(i));
            const ArchiveItemAddress parent = i % 100 < 10 ? kRootFolderAddress : folders[i - 10];
            ArchiveItemAddress out;
            store->PushItem(out, block.GetDataStream(), {}, FolderRecord, ContentItem, parent, 0);
            if (out.IsNull())
                std::abort();
            folders.push_back(out);
        }
        auto body = std::make_shared<std::vector<uint8_t>>(200, uint8_t(0x78));
        for (int i = 0; i < kItems; ++i) {
            ArchiveItemAddress out;
            store->PushItem(out, std::make_shared<DVByteVectorData>(body), {}, Email, ContentItem,
                            folders[(i * 7919) % kFolders], 0);
            if (out.IsNull())
                std::abort();
        }
    }
    ~TreeStore()
    {
        store->CloseStore(nullptr, nullptr);
        store.reset();
        fs::remove_all(root);
    }

    static TreeStore& Get()
    {
        static TreeStore instance;
        return instance;
    }
};

void BM_PrepareTreeAndFileItems(benchmark::State& state)
{
    auto& store = *TreeStore::Get().store;
    for (auto _ : state) {
        store.SetFolderState(0);
        store.AssignItemsToFolders();
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_PrepareTreeAndFileItems)->Unit(benchmark::kMillisecond)->UseRealTime();

// The replay of the folder records alone, the part of the work that does not grow with items.
void BM_PrepareTreeOnly(benchmark::State& state)
{
    auto& store = *TreeStore::Get().store;
    for (auto _ : state) {
        store.SetFolderState(0);
        store.PrepareFolders(FolderUpdateCallback());
    }
    state.counters["folders"] = kFolders;
}
BENCHMARK(BM_PrepareTreeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same records and items walked in order, nothing built from them.
void BM_PlainIteration(benchmark::State& state)
{
    auto store = TreeStore::Get().store;
    for (auto _ : state) {
        store->ClearArchiveCache();
        uint64_t seen = 0;
        for (int type : {FolderRecord, Email}) {
            for (ArchiveStoreIterator at(store, type, 0); at.Current().item; at.MoveNext())
                seen += at.Current().item->GetEntry().Address.ItemID;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_PlainIteration)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_PrepareTreeAndFileItems", "BM_PlainIteration", 1.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
