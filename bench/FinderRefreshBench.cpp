// The data finder's search run over 100,000 matching rows in three view caches side by side:
// `refreshAssetList` until the merged list is published (the queries, the merged order over the
// per-store runs, the hand-over to the GUI thread), timed in turns with the bare `QueryViewCacheRows`
// over the same stores and folders (goal: the refresh within 1.3 x the bare query). Then every row of
// the published list is read twice through the list's item getter, as a list scrolled to the end
// and back does, and the process's resident memory is reported after each pass (goal: the second
// pass within 10% of the first).
//
// The caches are made once under /dev/shm (or the temporary folder).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/threads/ThreadTargets.h"
#include "platform/HostPath.h"
#include "search/FinderRowQuery.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "ui/finder/DatabaseAssetDataHandler.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ItemObjectList.h"

namespace {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;

constexpr int kStores = 3;
constexpr int kMessages = 100000;
constexpr int kPeople = 5000;

fs::path Root()
{
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / "velmoor-finder-refresh-bench";
}

void Run(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "SQL failed: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
}

// Store `index` holds every third message of the 100,000, interleaved in date with the others, each
// with a sender, in one mail folder.
fs::path MakeCache(int index)
{
    const fs::path path = Root() / ("cache" + std::to_string(index) + ".db");
    const fs::path done = Root() / ("cache" + std::to_string(index) + ".done");
    if (fs::exists(done))
        return path;
    fs::create_directories(Root());
    fs::remove(path);
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path.string(), 0, &db);
    CreateViewCacheTables(db);
    DraveneCommon::WriteDBSchemaVersion(db);
    const std::string n = std::to_string(kMessages);
    const std::string i = std::to_string(index);
    Run(db, "PRAGMA synchronous=OFF; BEGIN; INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
            "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'inbox', 1, 4, 0, 0, 1, 2);"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kPeople) +
            ") INSERT INTO AddressEntities(ROWID, NAME, EMAIL) SELECT i, 'Person ' || i, 'p' || i || '@example.org' "
            "FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n + ") "
            "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SUBJECT, DATESENT, SIZE, FLAGS, DATECREATED, "
            "BACKUPASSETTRACKID) SELECT i, 2, 'subject ' || (i % 997), 1704067200 + i * 300, 1000 + i % 5000, 0, 100, "
            "'b' || i FROM k WHERE i % 3 = " + i + ";"
            "INSERT INTO MessageRecipients(MESSAGEID, RECIPIENTID, RECIPIENTTYPE) SELECT ROWID, 1 + (ROWID * 7919) % " +
            std::to_string(kPeople) + ", 0 FROM MessageDetailsV1;"
            "COMMIT; ANALYZE;");
    sqlite3_close(db);
    std::ofstream(done) << "1\n";
    return path;
}

int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// With `sleep`, the GUI thread sleeps until its next queued call, as the program's event loop does
// (a thread spinning here would take a core from the search worker it waits for); the condition
// must then change only in a queued call.
void PumpUntil(const std::function<bool()>& condition, bool sleep)
{
    while (!condition())
        QCoreApplication::processEvents(sleep ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                              : QEventLoop::AllEvents);
}

template <class Model>
std::shared_ptr<Model> MakeModel(bool collapse)
{
    return std::shared_ptr<Model>(new Model(collapse), [](Model* model) { DeleteQObjectSafely(model); });
}

void FinderRefresh(benchmark::State& state)
{
    std::vector<std::shared_ptr<DVViewCacheAssetStore>> stores;
    for (int i = 0; i < kStores; ++i) {
        auto store = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(MakeCache(i).string()),
                                                             u"Bench " + std::u16string(1, char16_t(u'A' + i)), u"",
                                                             u"");
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, {}, nullptr) != 0 || !store->GetOpenState()) {
            state.SkipWithError("a view cache did not open");
            return;
        }
        stores.push_back(store);
    }
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((Root() / "prefs.db").string()));
    auto finder = MakeModel<DatabaseFinderViewModel>(false);
    std::atomic<bool> added {false};
    std::thread adder([&] {
        for (int i = 0; i < kStores; ++i)
            finder->AddStore(stores[static_cast<size_t>(i)], "Bench " + std::string(1, char('A' + i)));
        added = true;
    });
    PumpUntil([&] { return added.load(); }, false);
    adder.join();
    int folders = 0;
    finder->IterateFoldersRecursive([&](StoreFolderInfo* entry) {
        const bool inbox = entry->GetName() == QStringLiteral("Inbox");
        entry->SetSelected(inbox);
        folders += inbox ? 1 : 0;
    });
    if (folders != kStores) {
        state.SkipWithError("the folder pane does not show the three inboxes");
        return;
    }

    // One refresh: from the call on the GUI thread until the list is published and the search ends.
    auto refresh = [&] {
        const auto start = std::chrono::steady_clock::now();
        finder->refreshAssetList();
        PumpUntil([&] { return !finder->IsSearching(); }, true);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // The bare row query over the same scope, collected as the finder collects it, on a worker as
    // the finder runs it.
    StoreFolderMap scope;
    for (const auto& store : stores)
        scope[store].insert(2);
    int64_t bareRows = 0;
    auto bare = [&] {
        const auto start = std::chrono::steady_clock::now();
        std::vector<DatabaseFinderRow> rows;
        FinderRunEnds ends;
        auto collector = std::make_shared<DatabaseAssetDataHandler>(&rows, &ends);
        collector->SetKind(4);
        std::thread worker([&] {
            SearchStopToken stop;
            QueryViewCacheRows(stop, scope, {}, {}, collector, 4, true, {{DatabaseColumns::Date, false}}, -1, {0, 0});
        });
        worker.join();
        bareRows = static_cast<int64_t>(rows.size());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };

    for (auto _ : state) {
        refresh();
        bare();
        std::vector<double> ours, theirs;
        for (int round = 0; round < 15; ++round) {
            ours.push_back(refresh());
            theirs.push_back(bare());
        }
        auto* list = finder->GetAssetList();
        const qint64 count = list->GetCount();
        const double p50 = Percentile(ours, 0.5);
        const double bareP50 = Percentile(theirs, 0.5);
        std::printf("\nrows published %lld, bare query rows %lld\n", static_cast<long long>(count),
                    static_cast<long long>(bareRows));
        std::printf("refreshAssetList to publication: p50 %.1f ms, p95 %.1f ms\n", p50, Percentile(ours, 0.95));
        std::printf("bare QueryViewCacheRows:         p50 %.1f ms, p95 %.1f ms\n", bareP50, Percentile(theirs, 0.95));
        const double ratio = bareP50 > 0 ? p50 / bareP50 : 0.0;
        std::printf("ratio %.3f (goal 1.3 or less: %s)\n", ratio, bareP50 > 0 && ratio <= 1.3 ? "met" : "missed");

        // Every row through the item getter, twice.
        const int64_t before = ResidentBytes();
        int64_t passes[2] = {0, 0};
        double passMs[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            const auto start = std::chrono::steady_clock::now();
            int64_t missing = 0;
            for (qint64 i = 0; i < count; ++i)
                missing += list->getObjectAtIndex(i) == nullptr ? 1 : 0;
            QCoreApplication::sendPostedEvents();
            passMs[pass] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            passes[pass] = ResidentBytes();
            if (missing != 0)
                std::printf("pass %d: %lld rows gave no object\n", pass + 1, static_cast<long long>(missing));
        }
        const double mb = 1024.0 * 1024.0;
        std::printf("RSS before reading %.1f MB, after pass 1 %.1f MB (%.0f ms), after pass 2 %.1f MB (%.0f ms)\n",
                    static_cast<double>(before) / mb, static_cast<double>(passes[0]) / mb, passMs[0],
                    static_cast<double>(passes[1]) / mb, passMs[1]);
        const double growth = static_cast<double>(passes[1]) / static_cast<double>(passes[0]);
        std::printf("pass 2 / pass 1 %.3f (goal 1.10 or less: %s)\n", growth, growth <= 1.10 ? "met" : "missed");
        std::fflush(stdout);
        state.counters["refresh_p50_ms"] = p50;
        state.counters["bare_p50_ms"] = bareP50;
        state.counters["ratio"] = bareP50 > 0 ? p50 / bareP50 : 0.0;
        state.counters["rss_pass1_MB"] = static_cast<double>(passes[0]) / mb;
        state.counters["rss_pass2_MB"] = static_cast<double>(passes[1]) / mb;
    }
    finder.reset();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DraveneCommon::GetAppPreferences()->Close();
    for (const auto& store : stores)
        store->CloseStore(nullptr, nullptr);
}
BENCHMARK(FinderRefresh)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QObject anchor;
    QThread notifications;
    notifications.start();
    notifications.moveToThread(&notifications);
    DraveneCommon::SetMainThreadObject(&anchor);
    DraveneCommon::SetNotificationThreadObject(&notifications);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DraveneCommon::SetNotificationThreadObject(nullptr);
    DraveneCommon::SetMainThreadObject(nullptr);
    notifications.quit();
    notifications.wait();
    return 0;
}
