// Indexing of backed-up messages into the view cache: one transaction for all, the copy path's
// batches of 500 (one savepoint per item inside), and one commit per item; then the whole copy
// path (archive push plus rows) against its two parts done bare. The cache lives on the disk of
// the temporary folder, so commits cost their real sync.
//
// The Corpus benchmarks repeat the copy, its two bare parts and the indexing on the archive
// benchmarks' seeded corpus (bench/corpus/make_corpus.py: 2,000 messages of 2-200 KB, a fifth
// with an attachment, 5% byte-identical duplicates in other folders), beside `notmuch new` over
// the same messages as the generator's Maildir twin, each run into a fresh notmuch database.
// The copy, the bare parts and the indexing reuse their prepared statements, as the backup run
// does. Below the bare insert: the full-text rows alone and SQLite's "icu" tokenizer alone on the
// same texts, the floor no change of ours can go under; and batches of 500 against one
// transaction as alternating pairs on the same records.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/ArchiveBenchCorpus.h"
#include "bench/BenchCommands.h"

#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/sqlite/SQLiteStatementReuse.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "stores/viewcache/copy/ViewCacheCopyStatements.h"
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
        // As the backup run does for each folder: every statement parsed once.
        std::optional<ViewCacheCopyStatements> statements(world.cache);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            const auto result = world.inbox->UpdateAsset(items[i], nullptr, nullptr, nullptr, "src-" + std::to_string(i));
            bytes += static_cast<int64_t>(items[i]->GetContent()->size());
            benchmark::DoNotOptimize(result);
        }
        world.cache->CommitWriteBatch();
        state.PauseTiming();
        statements.reset();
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
        std::optional<DraveneCommon::SQLiteStatementReuse> statements(world.collection->GetDatabase());
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(ArchiveCollectionTest::PushTo(*world.collection, ViewCacheTest::CrashMail(i)));
        state.PauseTiming();
        statements.reset();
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

// Every corpus item through the copy path, the last batch committed.
void CopyCorpus(ViewCacheTest::CopyWorld& world, const std::vector<std::shared_ptr<EMLEmailAsset>>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        benchmark::DoNotOptimize(
            world.inbox->UpdateAsset(items[i], nullptr, nullptr, nullptr, "corpus-" + std::to_string(i)));
    world.cache->CommitWriteBatch();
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
        std::optional<ViewCacheCopyStatements> statements(world.cache);
        state.ResumeTiming();
        CopyCorpus(world, items);
        state.PauseTiming();
        statements.reset();
        world.Close();
        state.ResumeTiming();
    }
    ArchiveBench::SetCorpusCounters(state);
}

// The bare push, item by item (group size 0: each push written and synced on its own) or in push
// groups of a view-cache batch's size, as the copy path writes: one index write and sync per group.
void PushCorpus(ArchiveCollectionStore& collection, size_t groupSize)
{
    size_t inGroup = 0;
    for (const auto& message : SeededCorpus().messages) {
        if (groupSize != 0 && inGroup++ == 0)
            collection.BeginPushGroup();
        benchmark::DoNotOptimize(ArchiveCollectionTest::PushTo(collection, std::string(message.begin(), message.end())));
        if (groupSize != 0 && inGroup == groupSize) {
            collection.EndPushGroup();
            inGroup = 0;
        }
    }
    if (groupSize != 0)
        collection.EndPushGroup();
}

void BareArchivePush(benchmark::State& state, size_t groupSize)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        ViewCacheTest::CopyWorld world;
        if (!world.Open(folder.path)) {
            state.SkipWithError("the stores did not open");
            return;
        }
        std::optional<DraveneCommon::SQLiteStatementReuse> statements(world.collection->GetDatabase());
        state.ResumeTiming();
        PushCorpus(*world.collection, groupSize);
        state.PauseTiming();
        statements.reset();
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

// The records the copy path builds from the corpus messages, in corpus order.
const std::vector<ViewCacheEmailRecord>& CorpusRecords()
{
    static const std::vector<ViewCacheEmailRecord> records = [] {
        InitMimeLibrary();
        const auto items = CorpusItems();
        std::vector<ViewCacheEmailRecord> built;
        for (size_t i = 0; i < items.size(); ++i)
            built.push_back(BuildEmailRecord(items[i]->GetMessage().get(), items[i]->GetContent()->size(), 2,
                                             static_cast<uint32_t>(i), 0, "corpus-" + std::to_string(i), "bak", 1));
        return built;
    }();
    return records;
}

// Inserts the records as the copy path does (one savepoint per item, statements parsed once),
// either in one transaction or in the copy path's write batches. The seconds it took; `commits`
// receives the time spent in the batches' commits (their syncs included).
double InsertCorpusRecords(sqlite3* db, bool batched, double& commits, bool reuse = true)
{
    using Clock = std::chrono::steady_clock;
    const auto& records = CorpusRecords();
    commits = 0;
    std::optional<DraveneCommon::SQLiteStatementReuse> statements;
    if (reuse)
        statements.emplace(db);
    ViewCacheWriteBatch batch(db);
    const auto start = Clock::now();
    if (!batched)
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    for (const ViewCacheEmailRecord& record : records) {
        if (batched)
            batch.Begin();
        {
            DraveneCommon::SQLiteSavepoint item(db, "COPYSINGLEASSET", false);
            benchmark::DoNotOptimize(InsertEmailRecord(db, record, 0));
            item.Release();
        }
        if (batched) {
            const auto before = Clock::now();
            batch.ItemDone();
            commits += std::chrono::duration<double>(Clock::now() - before).count();
        }
    }
    const auto before = Clock::now();
    if (!batched)
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    batch.Commit();
    const auto end = Clock::now();
    commits += std::chrono::duration<double>(end - before).count();
    return std::chrono::duration<double>(end - start).count();
}

double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The spread of the per-round ratios of a paired benchmark: its median and both ends.
void RecordRatioSpread(benchmark::State& state, const std::vector<double>& ratios)
{
    if (ratios.empty())
        return;
    state.counters["ratio_median"] = MedianOf(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// The bare detail-plus-FTS insert of the same messages' records in one transaction.
void BM_CorpusIndexOneTransaction(benchmark::State& state)
{
    CorpusRecords();
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        sqlite3* db = FreshCache(folder);
        state.ResumeTiming();
        double commits = 0;
        InsertCorpusRecords(db, false, commits);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    ArchiveBench::SetCorpusCounters(state);
}

// Batches of 500 (or one second) against one transaction, measured as pairs on fresh caches with
// the same records in the same order, the order within a pair alternating, so that the machine's
// load changes hit both sides alike. Counters: the median, lowest and highest ratio of the
// batches' messages/s to one transaction's, each side's median seconds, and the batches' median
// time in their commits.
void BM_CorpusIndexBatchesAgainstOne(benchmark::State& state)
{
    CorpusRecords();
    const int pairs = static_cast<int>(state.range(0));
    std::vector<double> ratios;
    std::vector<double> oneTimes;
    std::vector<double> batchTimes;
    std::vector<double> commitTimes;
    for (auto _ : state) {
        for (int pair = 0; pair < pairs; ++pair) {
            double times[2] = {0, 0};
            for (int side = 0; side < 2; ++side) {
                const bool batched = (side == 0) == (pair % 2 == 0);
                BenchFolder folder;
                sqlite3* db = FreshCache(folder);
                double commits = 0;
                times[batched ? 1 : 0] = InsertCorpusRecords(db, batched, commits);
                if (batched)
                    commitTimes.push_back(commits);
                sqlite3_close(db);
            }
            oneTimes.push_back(times[0]);
            batchTimes.push_back(times[1]);
            ratios.push_back(times[0] / times[1]);
        }
    }
    RecordRatioSpread(state, ratios);
    state.counters["one_s"] = MedianOf(oneTimes);
    state.counters["batches_s"] = MedianOf(batchTimes);
    state.counters["batch_commits_s"] = MedianOf(commitTimes);
}

// The floor under the bare insert: only the full-text rows of the same texts (subject and body
// text into the two e-mail full-text tables, no detail, address or attachment rows, one
// transaction, no savepoints), and SQLite's "icu" tokenizer alone over the same texts through
// fts3tokenize. Neither can be faster than the tokenizer.
void BM_CorpusFullTextRowsOnly(benchmark::State& state)
{
    const auto& records = CorpusRecords();
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        sqlite3* db = FreshCache(folder);
        state.ResumeTiming();
        {
            DraveneCommon::SQLiteStatementReuse statements(db);
            sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
            int64_t rowId = 0;
            for (const ViewCacheEmailRecord& record : records) {
                ++rowId;
                DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
                    db, "INSERT INTO Conversation(ROWID, SUBJECT) VALUES(?1, ?2);", -1, rowId, record.Subject));
                if (!record.Text.empty())
                    DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
                        db, "INSERT INTO MessageContent(ROWID, TEXT) VALUES(?1, ?2);", -1, rowId, record.Text));
            }
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    ArchiveBench::SetCorpusCounters(state);
}

void BM_CorpusIcuTokenizerOnly(benchmark::State& state)
{
    const auto& records = CorpusRecords();
    BenchFolder folder;
    sqlite3* db = FreshCache(folder);
    if (sqlite3_exec(db, "CREATE VIRTUAL TABLE temp.WordsOf USING fts3tokenize(icu, standard);", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        state.SkipWithError("fts3tokenize with the icu tokenizer is not available");
        sqlite3_close(db);
        return;
    }
    int64_t tokens = 0;
    for (auto _ : state) {
        DraveneCommon::SQLiteStatementReuse statements(db);
        for (const ViewCacheEmailRecord& record : records) {
            for (const std::string* text : {&record.Subject, &record.Text}) {
                int64_t count = 0;
                DraveneCommon::SQLiteStepInt64(
                    DraveneCommon::SQLitePrepare(db, "SELECT count(*) FROM temp.WordsOf WHERE input = ?1;", -1, *text),
                    count);
                tokens += count;
            }
        }
    }
    sqlite3_close(db);
    state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
    ArchiveBench::SetCorpusCounters(state);
}

using PairClock = std::chrono::steady_clock;

// Wall and processor seconds of a measured stretch; negative wall seconds when it did not run.
struct Spent {
    double wall = -1;
    double cpu = 0;
};

struct Stopwatch {
    PairClock::time_point wall = PairClock::now();
    std::clock_t cpu = std::clock();
    Spent Read() const
    {
        return {std::chrono::duration<double>(PairClock::now() - wall).count(),
                static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC};
    }
};

// One whole copy of the corpus into fresh stores; seconds, or a negative value when they did not open.
Spent TimedCorpusCopy(bool reuse, bool itemLimitOnly, int64_t& commits)
{
    BenchFolder folder;
    ViewCacheTest::CopyWorld world;
    if (!world.Open(folder.path))
        return {};
    const auto batch = world.cache->GetWriteBatch();
    if (itemLimitOnly)
        batch->SetLimits(ViewCacheWriteBatch::kItemsPerBatch, std::chrono::hours(24));
    batch->SetCommitObserver([&commits](int64_t) { ++commits; });
    const auto items = CorpusItems();
    std::optional<ViewCacheCopyStatements> statements;
    if (reuse)
        statements.emplace(world.cache);
    const Stopwatch watch;
    CopyCorpus(world, items);
    const Spent seconds = watch.Read();
    statements.reset();
    world.Close();
    return seconds;
}

// The bare push of the corpus in groups of a write batch's size into a fresh collection.
Spent TimedCorpusGroupedPush(bool reuse)
{
    BenchFolder folder;
    ViewCacheTest::CopyWorld world;
    if (!world.Open(folder.path))
        return {};
    std::optional<DraveneCommon::SQLiteStatementReuse> statements;
    if (reuse)
        statements.emplace(world.collection->GetDatabase());
    const Stopwatch watch;
    PushCorpus(*world.collection, static_cast<size_t>(ViewCacheWriteBatch::kItemsPerBatch));
    const Spent seconds = watch.Read();
    statements.reset();
    world.Close();
    return seconds;
}

Spent TimedCorpusIndex(bool reuse)
{
    BenchFolder folder;
    sqlite3* db = FreshCache(folder);
    double commits = 0;
    const Stopwatch watch;
    InsertCorpusRecords(db, false, commits, reuse);
    const Spent seconds = watch.Read();
    sqlite3_close(db);
    return seconds;
}

// The copy against the sum of its two bare parts, measured in rounds on the same corpus: each
// round runs the copy, the grouped push and the insert once each, in an order that rotates from
// round to round, so that the machine's load changes hit all three alike. First argument: 0 runs
// every side with statements parsed per use, 1 with each statement parsed once (as the backup run
// does); second: 0 commits the copy's batches after 500 items or one second as the store does, 1
// after 500 items only, as the bare push groups. Counters: the median, lowest and highest of the
// rounds' copy ÷ (push + insert), the median of the same ratio in processor time (which leaves out
// waits for the disk and for the processor), each side's median wall and processor seconds, and
// the copy's median number of batch commits.
void BM_CorpusCopyAgainstParts(benchmark::State& state)
{
    InitMimeLibrary();
    CorpusRecords();
    const bool reuse = state.range(0) != 0;
    const bool itemLimitOnly = state.range(1) != 0;
    const int rounds = static_cast<int>(state.range(2));
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    std::vector<double> copies;
    std::vector<double> pushes;
    std::vector<double> inserts;
    std::vector<double> processor[3];
    std::vector<double> commitCounts;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            Spent spent[3];
            int64_t commits = 0;
            for (int step = 0; step < 3; ++step) {
                const int side = (round + step) % 3;
                spent[side] = side == 0 ? TimedCorpusCopy(reuse, itemLimitOnly, commits)
                              : side == 1 ? TimedCorpusGroupedPush(reuse)
                                          : TimedCorpusIndex(reuse);
                if (spent[side].wall < 0) {
                    state.SkipWithError("the stores did not open");
                    return;
                }
            }
            copies.push_back(spent[0].wall);
            pushes.push_back(spent[1].wall);
            inserts.push_back(spent[2].wall);
            ratios.push_back(spent[0].wall / (spent[1].wall + spent[2].wall));
            cpuRatios.push_back(spent[0].cpu / (spent[1].cpu + spent[2].cpu));
            for (int side = 0; side < 3; ++side)
                processor[side].push_back(spent[side].cpu);
            commitCounts.push_back(static_cast<double>(commits));
        }
    }
    RecordRatioSpread(state, ratios);
    state.counters["cpu_ratio_median"] = MedianOf(cpuRatios);
    state.counters["copy_s"] = MedianOf(copies);
    state.counters["push_s"] = MedianOf(pushes);
    state.counters["insert_s"] = MedianOf(inserts);
    state.counters["copy_cpu_s"] = MedianOf(processor[0]);
    state.counters["push_cpu_s"] = MedianOf(processor[1]);
    state.counters["insert_cpu_s"] = MedianOf(processor[2]);
    state.counters["copy_commits"] = MedianOf(commitCounts);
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
BENCHMARK(BM_CorpusCopyAgainstParts)
    ->Args({0, 0, 5})
    ->Args({1, 0, 5})
    ->Args({1, 1, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CorpusIndexBatchesAgainstOne)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorpusFullTextRowsOnly)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorpusIcuTokenizerOnly)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorpusNotmuchNew)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("indexing and the copy path beside their bare parts and notmuch new");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
