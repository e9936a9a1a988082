// The view-cache look-ups of the mirror check and the missing-item repair at 10,000 and 50,000
// items. An item's rows are found by the last 17 characters of its backup id with
// BACKUPASSETTRACKID LIKE '%...', which no index serves: each look-up reads the whole table, so a
// verification walk over n items that way costs n table scans. Beside them: the same rows by the
// whole id through the table's index, and the whole verification walk through the hash index the
// check reads once per table.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "profiles/engine/BackupTrackId.h"
#include "profiles/engine/ViewCacheHashIndex.h"
#include "profiles/engine/ViewCacheItemRecord.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace {

struct CacheDatabase {
    explicit CacheDatabase(int64_t items)
    {
        path = std::filesystem::temp_directory_path() /
               ("velmoor-mirror-bench-" + std::to_string(::getpid()) + "-" + std::to_string(items) + ".db");
        std::filesystem::remove(path);
        sqlite3_open(path.string().c_str(), &db);
        DraveneMIMEEngineCommon::CreateViewCacheTables(db);
        sqlite3_exec(db, "BEGIN; INSERT INTO FoldersV1 (ROWID, NAME, FOLDERUID) VALUES (2, 'Inbox', 'f-inbox');",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO MessageDetailsV1 (MESSAGEID, SIZE, FOLDERID, ASSETHASH, SOURCEASSETTRACKID, "
                           "BACKUPASSETTRACKID, SUBJECT) VALUES (?1, 1000, 2, ?2, ?3, ?4, 'subject');",
                           -1, &insert, nullptr);
        for (int64_t n = 1; n <= items; ++n) {
            const std::string id = "<m" + std::to_string(n) + "@bench>";
            const std::string source = "src-" + std::to_string(n);
            const std::string track = VMRAppCommon::BackupTrackIdText(static_cast<uint64_t>(n), 101);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, (n * 2654435761LL) & 0xFFFFFFFF);
            sqlite3_bind_text(insert, 3, source.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, track.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    ~CacheDatabase()
    {
        sqlite3_close(db);
        std::filesystem::remove(path);
    }
    sqlite3* db = nullptr;
    std::filesystem::path path;
};

CacheDatabase& Database(int64_t items)
{
    static std::map<int64_t, std::unique_ptr<CacheDatabase>> made;
    auto& slot = made[items];
    if (!slot)
        slot = std::make_unique<CacheDatabase>(items);
    return *slot;
}

void RunLookup(benchmark::State& state, const char* sql, bool wholeId)
{
    const int64_t items = state.range(0);
    sqlite3* db = Database(items).db;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    uint64_t n = 1;
    for (auto _ : state) {
        const std::string key = wholeId ? VMRAppCommon::BackupTrackIdText(n, 101) : VMRAppCommon::BackupTrackIdPattern(n);
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        int64_t hash = 0;
        if (sqlite3_step(statement) == SQLITE_ROW)
            hash = sqlite3_column_int64(statement, 0);
        benchmark::DoNotOptimize(hash);
        sqlite3_reset(statement);
        n = (n + 7919) % static_cast<uint64_t>(items) + 1;
    }
    sqlite3_finalize(statement);
    state.SetItemsProcessed(state.iterations());
}

// The mirror check's verification statement.
void BM_VerifySuffixLike(benchmark::State& state)
{
    RunLookup(state,
              "SELECT `ASSETHASH`, `BACKUPASSETTRACKID` FROM `MessageDetailsV1` WHERE `BACKUPASSETTRACKID` LIKE ?1;",
              false);
}

// The same rows by the whole id, through MessageDetailsV1BID_INDEX.
void BM_VerifyWholeIdIndexed(benchmark::State& state)
{
    RunLookup(state,
              "SELECT `ASSETHASH`, `BACKUPASSETTRACKID` FROM `MessageDetailsV1` WHERE `BACKUPASSETTRACKID` = ?1;",
              true);
}

// The repair's record look-up: the suffix in all six detail tables, the rows of the same hash and
// their folders.
void BM_RepairRecordLookup(benchmark::State& state)
{
    const int64_t items = state.range(0);
    sqlite3* db = Database(items).db;
    uint64_t n = 1;
    for (auto _ : state) {
        VMRAppCommon::ViewCacheItemRecord record;
        record.description = u"-";
        benchmark::DoNotOptimize(VMRAppCommon::FindItemRecordInViewCache(db, n, record));
        n = (n + 7919) % static_cast<uint64_t>(items) + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// The verification walk as the check makes it: every item of the store looked up once.
void BM_VerifyWalkThroughHashIndex(benchmark::State& state)
{
    const int64_t items = state.range(0);
    sqlite3* db = Database(items).db;
    for (auto _ : state) {
        VMRAppCommon::ViewCacheHashIndex index(db);
        int64_t sum = 0;
        for (uint64_t n = 1; n <= static_cast<uint64_t>(items); ++n)
            sum += index.Find(101, n).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace

BENCHMARK(BM_VerifyWalkThroughHashIndex)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifySuffixLike)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyWholeIdIndexed)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepairRecordLookup)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the mirror check's look-ups beside the indexed ones, at two sizes");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
