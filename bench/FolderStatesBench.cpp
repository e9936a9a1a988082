// Saving and comparing the folder-state snapshot of a 5,000-folder tree through the store base,
// side by side with the same rows written by raw SQLite inserts in one transaction, both on a
// database file (so every commit pays for its journal and sync).

#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <filesystem>
#include <string>
#include <unistd.h>

#include <sqlite3.h>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Measures how long a store takes to save and compare the state of its folder tree, and how long
// bare SQLite takes to write as many rows. The store side builds its tree once and repeats only
// the snapshot calls; the raw side empties and refills the same kind of table in every iteration.
// Both count 50 x (99 + 1) = 5,000 items per iteration, so their item rates can be set side by
// side. Each works on its own temporary database, which is deleted at the end.
constexpr int kTopFolders = 50;
constexpr int kFoldersEach = 99;  // with the tops: 5,000 folders

// Exists to set folderType, which the base class constructor is not given here.
class BenchFolder : public AssetFolderBase {
public:
    BenchFolder(const std::u16string& name, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, u"", std::move(store), std::move(parent), false) {}
    void SetType(int type) { folderType = type; }
};

// BuildTree calls shared_from_this, so the store must already be owned by a shared_ptr; the tree
// cannot be built from the constructor.
class BenchStore : public AssetStoreBase {
public:
    explicit BenchStore(const std::u16string& databasePath) : AssetStoreBase(u"", u"Bench", 7, databasePath) {}
    bool SupportsContentType(int) override { return true; }

    // A root with kTopFolders mail folders of kFoldersEach sub-folders each.
    void BuildTree()
    {
        // Folders get their store and parent as weak pointers, so these links form no ownership
        // cycle. The local pointer keeps the root alive until SetRootFolder receives it.
        auto root = std::make_shared<BenchFolder>(u"", shared_from_this(), std::weak_ptr<AssetFolderBase>());
        for (int top = 0; top < kTopFolders; ++top) {
            auto folder = std::make_shared<BenchFolder>(u"Top " + Number(top), shared_from_this(), root);
            folder->SetType(FolderTypeMail);
            root->AddSubFolder(folder);
            for (int sub = 0; sub < kFoldersEach; ++sub) {
                auto child = std::make_shared<BenchFolder>(u"Sub " + Number(sub), shared_from_this(), folder);
                child->SetType(FolderTypeMail);
                folder->AddSubFolder(child);
            }
        }
        SetRootFolder(root);
    }

private:
    static std::u16string Number(int n)
    {
        const std::string text = std::to_string(n);
        // Widening char by char is right here because a number's text is plain ASCII.
        return std::u16string(text.begin(), text.end());
    }
};

std::filesystem::path BenchFile(const char* name)
{
    // The process id keeps runs at the same time apart, and a file left under the same name is
    // removed first. Removing a missing file is no error.
    auto path = std::filesystem::temp_directory_path() /
                (std::string("velmoor-") + name + "-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    return path;
}

void RemoveDatabase(const std::filesystem::path& path)
{
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-journal");
}

void BM_ResetAndUpdateFolderStates(benchmark::State& state)
{
    const auto path = BenchFile("folderstates-bench");
    {
        // The inner scope releases this function's hold on the store before the database file is
        // removed.
        auto store = std::make_shared<BenchStore>(DVPlatform::FromHostPath(path.string()));
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        store->BuildTree();
        for (auto _ : state) {
            // Nothing changes the tree between the two calls, so the update compares the snapshot
            // with the folders it was just taken from.
            benchmark::DoNotOptimize(store->ResetFolderStates(store));
            benchmark::DoNotOptimize(store->UpdateFolderStates());
        }
        state.SetItemsProcessed(state.iterations() * kTopFolders * (kFoldersEach + 1));
    }
    RemoveDatabase(path);
}
BENCHMARK(BM_ResetAndUpdateFolderStates)->Unit(benchmark::kMillisecond);

void BM_RawFolderStateInsertsInOneTransaction(benchmark::State& state)
{
    const auto path = BenchFile("folderstates-raw-bench");
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path.string(), 0, &db);
    sqlite3_exec(db, kCreateFolderStateTableSQL, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        // The delete shares the transaction with the inserts, so one commit pays for both and
        // every iteration starts with an empty table.
        sqlite3_exec(db, "BEGIN; DELETE FROM `AssetStoreBase.FolderStateV1`;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO `AssetStoreBase.FolderStateV1` "
                           "(`NAME`,`FOLDERID`,`PARENTFOLDERID`,`DEFAULTTYPE`) VALUES(?1,?2,?3,?4)",
                           -1, &insert, nullptr);
        for (int top = 0; top < kTopFolders; ++top) {
            const std::string topId = "%5CTop%20" + std::to_string(top);
            // Turn -1 writes the top folder itself, under the root id "%5C"; the other 99 write
            // its children. For top 3, sub 7 the id is "%5CTop%203%5CSub%207" and the parent
            // "%5CTop%203".
            for (int sub = -1; sub < kFoldersEach; ++sub) {
                const std::string id = sub < 0 ? topId : topId + "%5CSub%20" + std::to_string(sub);
                const std::string parent = sub < 0 ? std::string("%5C") : topId;
                sqlite3_reset(insert);
                sqlite3_bind_text(insert, 1, "name", -1, SQLITE_STATIC);
                // The id strings end with the turn, so SQLite must copy them; the literal name
                // lives as long as the program and needs no copy.
                sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 3, parent.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 4, 4);
                sqlite3_step(insert);
            }
        }
        // The statement is prepared anew in each iteration, so it is released in each one too.
        // sqlite3_close would refuse to close with a statement still alive.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kTopFolders * (kFoldersEach + 1));
    sqlite3_close(db);
    RemoveDatabase(path);
}
BENCHMARK(BM_RawFolderStateInsertsInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the folder-state snapshot beside raw SQLite inserts, for comparison");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
