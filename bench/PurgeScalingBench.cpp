// The purge of a plain collection's cache into its members at 20,000 and 100,000 items, as after
// a first backup of that size: the cost per item must not grow with the cache. Each size's cache
// is pushed once, outside the timing, from small generated messages (about 1.5 KB each, so that
// the work per item is bookkeeping rather than bytes); the purge's CPU time of the whole process
// is the measure, as it is what the purge thread costs beside a backup, the least of three runs.
// Goal: the per-item cost at 100,000 items at most 1.2 times that at 20,000.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/LifecycleCollection.h"
#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/ContainerData.h"

namespace fs = std::filesystem;
using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

namespace {

using namespace ArchiveBench;

constexpr int kSmall = 20000;
constexpr int kLarge = 100000;

fs::path Scratch()
{
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    static const fs::path path = base / ("velmoor-purge-scaling-" + std::to_string(::getpid()));
    return path;
}

double ProcessCPUSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::vector<uint8_t> Message(int n)
{
    std::string text = "From: Sender " + std::to_string(n % 97) + " <sender" + std::to_string(n % 97) +
                       "@example.org>\r\nTo: reader@example.org\r\nSubject: Report " + std::to_string(n) +
                       "\r\nMessage-ID: <" + std::to_string(n) + "@bench.example.org>\r\nDate: Mon, 4 Jan 2027 "
                       "10:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    while (text.size() < 1500)
        text += "Line " + std::to_string(text.size() * 7 + n) + " of the weekly figures, kept for the record.\r\n";
    return {text.begin(), text.end()};
}

// The cache of `items` messages, pushed once and kept as the template each run copies.
const fs::path& Template(int items)
{
    static std::map<int, fs::path> made;
    auto found = made.find(items);
    if (found != made.end())
        return found->second;
    const fs::path folder = Scratch() / ("template-" + std::to_string(items));
    {
        LifecycleCollection collection(folder, nullptr, nullptr, true);
        for (int n = 0; n < items; ++n) {
            ArchiveItemAddress out;
            collection.store->PushItem(out, std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(Message(n))),
                                       {}, Email, ContentItem, kRootFolderAddress, 0);
            if (out.IsNull())
                std::abort();
        }
    }
    return made[items] = folder;
}

std::map<int, double>& CPUPerItem()
{
    static std::map<int, double> perItem;
    return perItem;
}

void BM_Purge(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    const int items = static_cast<int>(state.range(0));
    const fs::path& from = Template(items);
    const fs::path work = Scratch() / "work";
    // The least of the runs: the load of a shared machine only ever adds to a run's time.
    double least = 0;
    for (auto _ : state) {
        fs::remove_all(work);
        fs::copy(from, work, fs::copy_options::recursive);
        LifecycleCollection collection(work, nullptr, nullptr, false);
        const auto start = std::chrono::steady_clock::now();
        const double begun = ProcessCPUSeconds();
        uint64_t moved = 0;
        const int result = collection.store->DoPurge(nullptr, moved);
        const double cpu = ProcessCPUSeconds() - begun;
        least = least == 0 ? cpu : std::min(least, cpu);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Every row re-pointed to its member: none left naming the cache or "tmp".
        if (result != 0 || moved != static_cast<uint64_t>(items) || collection.store->CountCachedItems() != 0) {
            state.SkipWithError("the purge failed");
            break;
        }
    }
    fs::remove_all(work);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
    state.counters["cpu_us_per_item"] = least / items * 1e6;
    CPUPerItem()[items] = least / items;
}
BENCHMARK(BM_Purge)->Arg(kSmall)->Arg(kLarge)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

std::map<int, double>& FloorPerItem()
{
    static std::map<int, double> perItem;
    return perItem;
}

// The floor under the purge's growth: its one statement per item, the UPDATE that re-points an
// item's row from the cache to its member, run alone over a copy of the same database (every row,
// one transaction, nothing read from an archive). What SQLite's own b-tree look-ups and index
// updates cost per row at each size is the least the purge's per-item cost can grow by. As in the
// purge, the connection keeps up to 64 MiB of pages and the rows of 20 member archives of 500
// items each are committed together.
void BM_RowUpdatesAlone(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    const fs::path& from = Template(items);
    const fs::path work = Scratch() / "floor";
    double least = 0;
    for (auto _ : state) {
        fs::remove_all(work);
        fs::copy(from, work, fs::copy_options::recursive);
        sqlite3* db = nullptr;
        sqlite3_stmt* select = nullptr;
        sqlite3_stmt* update = nullptr;
        std::vector<int64_t> ids;
        if (sqlite3_open((work / "c.db").string().c_str(), &db) != SQLITE_OK ||
            // As the purge first marks the cache's rows as moved to its temporary folder.
            sqlite3_exec(db, "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = '01' WHERE `LocationID` = '00';",
                         nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT `ItemID` FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = '01';",
                               -1, &select, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("the collection database could not be read");
            break;
        }
        while (sqlite3_step(select) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(select, 0));
        sqlite3_finalize(select);
        const auto start = std::chrono::steady_clock::now();
        const double begun = ProcessCPUSeconds();
        sqlite3_exec(db, "PRAGMA cache_size = -65536; BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = ?1, `ItemUUID` = ?2 WHERE "
                           "`LocationID` = '01' AND `ItemID` = ?3;",
                           -1, &update, nullptr);
        int changed = 0;
        int done = 0;
        for (const int64_t id : ids) {
            const std::string itemId = std::to_string(id);
            const std::string address = "1:" + std::to_string(id / 1000) + ":" + std::to_string(id % 1000);
            sqlite3_bind_text(update, 1, "4f1c2d3e-5a6b-4c7d-8e9f-0a1b2c3d4e5f", -1, SQLITE_STATIC);
            sqlite3_bind_text(update, 2, address.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 3, itemId.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(update) == SQLITE_DONE)
                changed += sqlite3_changes(db);
            sqlite3_reset(update);
            if (++done % 10000 == 0)
                sqlite3_exec(db, "COMMIT; BEGIN;", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(update);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        const double cpu = ProcessCPUSeconds() - begun;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        sqlite3_close(db);
        if (changed != items) {
            state.SkipWithError("the updates did not find every row");
            break;
        }
        least = least == 0 ? cpu : std::min(least, cpu);
    }
    fs::remove_all(work);
    state.counters["cpu_us_per_item"] = least / items * 1e6;
    FloorPerItem()[items] = least / items;
}
BENCHMARK(BM_RowUpdatesAlone)->Arg(kSmall)->Arg(kLarge)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Scratch());
    auto& perItem = CPUPerItem();
    if (perItem.count(kSmall) && perItem.count(kLarge) && perItem[kSmall] > 0) {
        const double ratio = perItem[kLarge] / perItem[kSmall];
        std::printf("Purge CPU per item at 100,000 items: %.2f of that at 20,000 (%.1f us against %.1f us; goal 1.2 or "
                    "less: %s)\n",
                    ratio, perItem[kLarge] * 1e6, perItem[kSmall] * 1e6, ratio <= 1.2 ? "met" : "missed");
    }
    auto& floor = FloorPerItem();
    if (floor.count(kSmall) && floor.count(kLarge) && floor[kSmall] > 0)
        std::printf("Floor: the purge's row update alone costs %.2f times as much per item at 100,000 items as at "
                    "20,000 (%.1f us against %.1f us)\n",
                    floor[kLarge] / floor[kSmall], floor[kLarge] * 1e6, floor[kSmall] * 1e6);
    return 0;
}
