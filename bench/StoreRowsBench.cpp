// The chooser's rows of a 5,000-folder backup: building the rows over a loaded folder tree and
// switching the view mode (deleted items, then all items again), beside the view cache's own
// folder-tree query on the same database (goal: the rows within twice its time).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/ItemObjectList.h"

namespace {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;

// Fifty tops with 99 below each make 50 x (1 + 99) = 5,000 folders, and the root row comes on top.
// A walk that reaches them all, counting the root, gives 5,001.
constexpr int kTops = 50;
constexpr int kSubsPerTop = 99;

// Results and error texts are dropped, so a statement that fails leaves its rows out without a
// word; the "folders" counter is where a short table would show.
void Run(sqlite3* db, const std::string& sql)
{
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// 5,000 folders: fifty below the root, each with 99 below it; every tenth holds deleted items.
struct FolderTable {
    fs::path path;
    sqlite3* db = nullptr;
    std::shared_ptr<DVViewCacheAssetStore> store;

    // The table is made on the first call and shared from then on, so both benchmarks read the
    // same database and neither pays for filling it inside its timed loop.
    static FolderTable& Get()
    {
        static FolderTable table = Make();
        return table;
    }
    static FolderTable Make()
    {
        FolderTable t;
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        t.path = base / ("velmoor-store-rows-bench-" + std::to_string(::getpid()) + ".db");
        // A process id can come round again, so a file left by an earlier run may have this name;
        // the tables have to be created in an empty database.
        fs::remove(t.path);
        DraveneCommon::SQLiteOpenDatabase(t.path.string(), 0, &t.db);
        CreateViewCacheTables(t.db);
        // One transaction spans all the inserts. Without it SQLite would commit each of the 5,001
        // rows separately.
        Run(t.db, "BEGIN; INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);");
        int64_t row = 2;
        for (int top = 0; top < kTops; ++top) {
            // Ids run on without gaps: the first top gets 2 and its subfolders 3 to 101, the next
            // top gets 102. The parent's id is kept here because row moves on in the inner loop.
            const int64_t parent = row++;
            Run(t.db, "INSERT INTO FoldersV1 VALUES(" + std::to_string(parent) + ", 'Top " + std::to_string(top) +
                          "', 'top-" + std::to_string(top) + "', 1, 4, 10, 0, 0, 0);");
            // The last column is 1 where the id divides by 10. Under the first top these are 10,
            // 20 up to 100, so each top has ten and the table 500. The tops' own ids end in 2 and
            // are written with 0.
            for (int sub = 0; sub < kSubsPerTop; ++sub, ++row)
                Run(t.db, "INSERT INTO FoldersV1 VALUES(" + std::to_string(row) + ", 'Sub " + std::to_string(sub) +
                              "', 'sub-" + std::to_string(row) + "', " + std::to_string(parent) + ", 4, 10, 0, 0, " +
                              (row % 10 == 0 ? "1" : "0") + ");");
        }
        Run(t.db, "COMMIT;");
        t.store = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(t.path.string()), u"", u"", u"");
        return t;
    }
};

// Makes a new tree object on each call, with an empty weak pointer in the parent's place, so no
// iteration gets the tree object of the one before.
std::shared_ptr<IAssetFolder> LoadTree(FolderTable& table)
{
    return std::make_shared<DVViewCacheAssetFolderMutable>(table.db, table.store, std::weak_ptr<AssetFolderBase>(),
                                                           true, 1);
}

// Counts the folder itself and then everything below it, so a leaf gives 1. The walk also makes
// the benchmark ask for the subfolders at each level.
size_t CountTree(const std::shared_ptr<IAssetFolder>& folder)
{
    size_t count = 1;
    for (const auto& child : folder->GetSubFolders())
        count += CountTree(child);
    return count;
}

// Does for rows what CountTree does for folders. The static cast is unchecked, so it holds only
// while the list contains nothing but StoreFolderInfo objects.
size_t CountShown(StoreFolderInfo* entry)
{
    size_t count = 1;
    ItemObjectList* list = entry->GetSubFolderList();
    for (qint64 index = 0; index < list->GetCount(); ++index)
        count += CountShown(static_cast<StoreFolderInfo*>(list->getObjectAtIndex(index)));
    return count;
}

void BM_ViewCacheFolderTree(benchmark::State& state)
{
    FolderTable& table = FolderTable::Get();
    size_t loaded = 0;
    for (auto _ : state)
        loaded = CountTree(LoadTree(table));
    state.counters["folders"] = static_cast<double>(loaded);
}
BENCHMARK(BM_ViewCacheFolderTree)->Unit(benchmark::kMillisecond);

// The rows over the same query's tree: the query, the first build, then the deleted-items view
// and back, as the finder's view-mode switch does.
void BM_StoreRowsBuildAndSwitch(benchmark::State& state)
{
    FolderTable& table = FolderTable::Get();
    size_t shown = 0;
    size_t deletedShown = 0;
    for (auto _ : state) {
        // The tree is loaded inside the timed loop, as in the benchmark it is compared with, so
        // the ratio covers the query as well as the rows.
        auto root = std::make_unique<StoreFolderInfo>(nullptr, nullptr, LoadTree(table));
        root->BuildSubFolders(0, true, false);
        root->BuildSubFolders(1, true, false);
        // The deleted-items rows are counted before the next call switches the view back to all
        // items.
        deletedShown = CountShown(root.get());
        root->BuildSubFolders(0, true, false);
        shown = CountShown(root.get());
    }
    state.counters["folders"] = static_cast<double>(shown);
    state.counters["deletedView"] = static_cast<double>(deletedShown);
}
BENCHMARK(BM_StoreRowsBuildAndSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // Both names must match the registered benchmarks exactly, as the times are looked up by them.
    VelmoorBench::PrintTimeGoal(times, "BM_StoreRowsBuildAndSwitch", "BM_ViewCacheFolderTree", 2);
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of main.
    fs::remove(FolderTable::Get().path, ignored);
    return 0;
}
