// The Outlook for Mac store over a builder folder of 20,000 records (15,000 messages with their
// source files and 5,000 contacts): opening it and listing every folder incrementally (each item
// stepped past, so its state is written), then an update and a listing with nothing changed.
// Goals: the no-change run at most 1/10 of the first ("nochange_ratio"); the first at most 3 times
// Python's os.walk reading every file ("floor_ratio").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKDatabaseStore.h"
#include "tests/olkbuilder/OLKBuilder.h"

namespace {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

struct OLKStoreBenchFolder {
    OLKStoreBenchFolder()
    {
        base = fs::temp_directory_path() / ("velmoor-olk-store-bench-" + std::to_string(::getpid()));
        olkbuild::WriteBulkFolder(1, (base / "Store" / "Data").string(), 15000, 5000);
    }
    ~OLKStoreBenchFolder() { fs::remove_all(base); }
    fs::path base;
};

double FloorSeconds(const fs::path& root)
{
    const std::string command = "python3 -c \"import os,sys\nfor d,_,fs in os.walk(sys.argv[1]):\n for f in fs:\n"
                                "  open(os.path.join(d,f),'rb').read()\" '" + root.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t ListEverything(OLKDatabaseStore& store)
{
    size_t items = 0;
    for (const auto& folder : store.GetAllFolders()) {
        auto it = folder->GetAssetIterator(1, nullptr, nullptr, nullptr);
        if (!it || it->Initialize() != 0)
            continue;
        for (; it->IsValid(); it->Increment())
            ++items;
    }
    return items;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OLKStoreFirstAndNoChangeRun(benchmark::State& state)
{
    DraveneCommon::LogLevel.store(600);
    OLKStoreBenchFolder folder;
    const double floor = FloorSeconds(folder.base / "Store" / "Data");
    double first = 0;
    double quiet = 0;
    size_t listed = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path db = folder.base / ("state" + std::to_string(run++) + ".db");
        auto store = std::make_shared<OLKDatabaseStore>(9, DVPlatform::FromHostPath((folder.base / "Store").string()),
                                                        u"bench", DVPlatform::FromHostPath(db.string()));
        auto start = std::chrono::steady_clock::now();
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        listed = ListEverything(*store);
        first += Seconds(start);
        start = std::chrono::steady_clock::now();
        store->UpdateFolderStates();
        store->PrepareFolders({}, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(ListEverything(*store));
        quiet += Seconds(start);
        store->CloseStore(nullptr, nullptr);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_seconds"] = first / n;
    state.counters["nochange_seconds"] = quiet / n;
    state.counters["nochange_ratio"] = first > 0 ? quiet / first : 0;
    state.counters["floor_seconds"] = floor;
    state.counters["floor_ratio"] = floor > 0 ? first / n / floor : 0;
    state.counters["items"] = static_cast<double>(listed);
    const double nochange = first > 0 ? quiet / first : 0;
    const double overFloor = floor > 0 ? first / n / floor : 0;
    std::printf("no-change run %.3f of the first (goal 0.1 or less: %s); first run %.2f x os.walk (goal 3 or less: "
                "%s)\n",
                nochange, first > 0 && nochange <= 0.1 ? "met" : "missed", overFloor,
                floor > 0 && overFloor <= 3 ? "met" : "missed");
}
BENCHMARK(BM_OLKStoreFirstAndNoChangeRun)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
