// Indexing of backed-up messages into the view cache: one transaction for all, the copy path's
// batches of 500 (one savepoint per item inside), and one commit per item; then the whole copy
// path (archive push plus rows) against its two parts done bare. The cache lives on the disk of
// the temporary folder, so commits cost their real sync.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "stores/viewcache/copy/ViewCacheWriteBatch.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "streams/MimeLibrary.h"
#include "tests/stores/viewcache/records/CopyCrashSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::vector<ViewCacheEmailRecord> Records(int count)
{
    std::vector<ViewCacheEmailRecord> records;
    for (int i = 0; i < count; ++i) {
        auto item = ViewCacheTest::CrashItem(i);
        records.push_back(BuildEmailRecord(item->GetMessage().get(), ViewCacheTest::CrashMail(i).size(), 2,
                                           static_cast<uint32_t>(i), 0, "src-" + std::to_string(i), "bak", 1));
    }
    return records;
}

struct BenchFolder {
    std::filesystem::path path;
    BenchFolder()
    {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() / ("velmoor-vcbench-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
};

sqlite3* FreshCache(const BenchFolder& folder)
{
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase((folder.path / "cache.db").string(), 0, &db);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    CreateViewCacheTables(db);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    return db;
}

enum class Mode { OneTransaction, Batches, Autocommit };

void IndexMessages(benchmark::State& state, Mode mode)
{
    InitMimeLibrary();
    const auto records = Records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        sqlite3* db = FreshCache(folder);
        ViewCacheWriteBatch batch(db);
        state.ResumeTiming();
        if (mode == Mode::OneTransaction)
            sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        for (const ViewCacheEmailRecord& record : records) {
            if (mode == Mode::Batches)
                batch.Begin();
            {
                DraveneCommon::SQLiteSavepoint item(db, "COPYSINGLEASSET", false);
                benchmark::DoNotOptimize(InsertEmailRecord(db, record, 0));
                item.Release();
            }
            if (mode == Mode::Batches)
                batch.ItemDone();
        }
        if (mode == Mode::OneTransaction)
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        batch.Commit();
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}

void BM_IndexOneTransaction(benchmark::State& state) { IndexMessages(state, Mode::OneTransaction); }
void BM_IndexBatchesOf500(benchmark::State& state) { IndexMessages(state, Mode::Batches); }
void BM_IndexAutocommit(benchmark::State& state) { IndexMessages(state, Mode::Autocommit); }

BENCHMARK(BM_IndexOneTransaction)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexBatchesOf500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexAutocommit)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole copy path: conversion, hash, duplicate look-ups, archive push and rows, batched.
void BM_CopyEndToEnd(benchmark::State& state)
{
    InitMimeLibrary();
    const int count = static_cast<int>(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        ViewCacheTest::CopyWorld world;
        if (!world.Open(folder.path)) {
            state.SkipWithError("the stores did not open");
            return;
        }
        std::vector<std::shared_ptr<EMLEmailAsset>> items;
        for (int i = 0; i < count; ++i)
            items.push_back(ViewCacheTest::CrashItem(i));
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            const auto result = world.inbox->UpdateAsset(items[i], nullptr, nullptr, nullptr, "src-" + std::to_string(i));
            bytes += static_cast<int64_t>(items[i]->GetContent()->size());
            benchmark::DoNotOptimize(result);
        }
        world.cache->CommitWriteBatch();
        state.PauseTiming();
        world.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CopyEndToEnd)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its two parts done bare: the archive push of the same bytes, and the rows in one transaction.
void BM_BareArchivePush(benchmark::State& state)
{
    InitMimeLibrary();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        ViewCacheTest::CopyWorld world;
        if (!world.Open(folder.path)) {
            state.SkipWithError("the stores did not open");
            return;
        }
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(ArchiveCollectionTest::PushTo(*world.collection, ViewCacheTest::CrashMail(i)));
        state.PauseTiming();
        world.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BareArchivePush)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
