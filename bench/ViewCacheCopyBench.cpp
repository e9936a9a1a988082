// Indexing of backed-up messages into the view cache: one transaction for all, the copy path's
// batches of 500 (one savepoint per item inside), and one commit per item; then the whole copy
// path (archive push plus rows) against its two parts done bare. The cache lives on the disk of
// the temporary folder, so commits cost their real sync.
//
// The Corpus benchmarks repeat the copy, its two bare parts and the indexing on the archive
// benchmarks' seeded corpus (bench/corpus/make_corpus.py: 2,000 messages of 2-200 KB, a fifth
// with an attachment, 5% byte-identical duplicates in other folders), beside `notmuch new` over
// the same messages as the generator's Maildir twin, each run into a fresh notmuch database.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ArchiveBenchCorpus.h"
#include "bench/BenchCommands.h"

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

// The seeded corpus; the scratch folder its loader makes for the archive benchmarks is not used here.
ArchiveBench::Corpus& SeededCorpus()
{
    static ArchiveBench::Corpus& corpus = [] () -> ArchiveBench::Corpus& {
        auto& loaded = ArchiveBench::Corpus::Get();
        std::error_code ignored;
        std::filesystem::remove_all(loaded.scratch, ignored);
        return loaded;
    }();
    return corpus;
}

// The corpus messages as the copy path receives them.
std::vector<std::shared_ptr<EMLEmailAsset>> CorpusItems()
{
    std::vector<std::shared_ptr<EMLEmailAsset>> items;
    for (const auto& message : SeededCorpus().messages)
        items.push_back(std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(message), 0));
    return items;
}

void BM_CorpusCopyEndToEnd(benchmark::State& state)
{
    InitMimeLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        ViewCacheTest::CopyWorld world;
        if (!world.Open(folder.path)) {
            state.SkipWithError("the stores did not open");
            return;
        }
        const auto items = CorpusItems();
        state.ResumeTiming();
        for (size_t i = 0; i < items.size(); ++i)
            benchmark::DoNotOptimize(
                world.inbox->UpdateAsset(items[i], nullptr, nullptr, nullptr, "corpus-" + std::to_string(i)));
        world.cache->CommitWriteBatch();
        state.PauseTiming();
        world.Close();
        state.ResumeTiming();
    }
    ArchiveBench::SetCorpusCounters(state);
}

// The bare push, item by item (group size 0: each push written and synced on its own) or in push
// groups of a view-cache batch's size, as the copy path writes: one index write and sync per group.
void BareArchivePush(benchmark::State& state, size_t groupSize)
{
    const auto& messages = SeededCorpus().messages;
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        ViewCacheTest::CopyWorld world;
        if (!world.Open(folder.path)) {
            state.SkipWithError("the stores did not open");
            return;
        }
        state.ResumeTiming();
        size_t inGroup = 0;
        for (const auto& message : messages) {
            if (groupSize != 0 && inGroup++ == 0)
                world.collection->BeginPushGroup();
            benchmark::DoNotOptimize(
                ArchiveCollectionTest::PushTo(*world.collection, std::string(message.begin(), message.end())));
            if (groupSize != 0 && inGroup == groupSize) {
                world.collection->EndPushGroup();
                inGroup = 0;
            }
        }
        if (groupSize != 0)
            world.collection->EndPushGroup();
        state.PauseTiming();
        world.Close();
        state.ResumeTiming();
    }
    ArchiveBench::SetCorpusCounters(state);
}

void BM_CorpusBareArchivePush(benchmark::State& state)
{
    BareArchivePush(state, 0);
}

void BM_CorpusBareArchivePushGrouped(benchmark::State& state)
{
    BareArchivePush(state, static_cast<size_t>(ViewCacheWriteBatch::kItemsPerBatch));
}

// The bare detail-plus-FTS insert of the same messages' records in one transaction.
void BM_CorpusIndexOneTransaction(benchmark::State& state)
{
    InitMimeLibrary();
    const auto items = CorpusItems();
    std::vector<ViewCacheEmailRecord> records;
    for (size_t i = 0; i < items.size(); ++i)
        records.push_back(BuildEmailRecord(items[i]->GetMessage().get(), items[i]->GetContent()->size(), 2,
                                           static_cast<uint32_t>(i), 0, "corpus-" + std::to_string(i), "bak", 1));
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        sqlite3* db = FreshCache(folder);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        for (const ViewCacheEmailRecord& record : records) {
            DraveneCommon::SQLiteSavepoint item(db, "COPYSINGLEASSET", false);
            benchmark::DoNotOptimize(InsertEmailRecord(db, record, 0));
            item.Release();
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    ArchiveBench::SetCorpusCounters(state);
}

// notmuch new over the generator's Maildir twin of the same messages, into a fresh database
// (mail_root keeps the database apart from the shared twin). notmuch files byte-identical
// duplicates, which share a Message-ID, as one message with several files.
void BM_CorpusNotmuchNew(benchmark::State& state)
{
    auto& corpus = SeededCorpus();
    const std::filesystem::path maildir = corpus.files.empty() ? std::filesystem::path()
                                                                : corpus.files.front().parent_path().parent_path().parent_path() / "maildir";
    if (std::system("command -v notmuch > /dev/null 2>&1") != 0 || !std::filesystem::is_directory(maildir)) {
        state.SkipWithError("notmuch (Debian package notmuch) or the corpus's Maildir twin is missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        const std::string config = (folder.path / "notmuch-config").string();
        std::ofstream(config) << "[database]\npath=" << (folder.path / "db").string() << "\nmail_root=" << maildir.string()
                              << "\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n";
        std::filesystem::create_directories(folder.path / "db");
        const std::string command = "NOTMUCH_CONFIG='" + config + "' notmuch new --quiet > /dev/null 2>&1";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("notmuch new failed");
            return;
        }
    }
    ArchiveBench::SetCorpusCounters(state);
}

BENCHMARK(BM_CorpusCopyEndToEnd)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorpusBareArchivePush)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorpusBareArchivePushGrouped)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorpusIndexOneTransaction)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorpusNotmuchNew)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
