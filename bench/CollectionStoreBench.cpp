// The collection store beside what it is made of, side by side on the same disk (/dev/shm when it
// exists): a collection push (id, cache push, read-back, row) against a bare ArchiveStore push
// plus a bare SQLite insert of one row per item; and GetItemByID at 100,000 rows against a bare
// SELECT by primary key plus ArchiveStore::GetItem, with p50 and p99 latencies as counters.
// Goals: push time at most 1.1 times the sum; look-up at most 1.2 times. And the check a backup
// run makes of an intact collection of 20,000 items for what its archives lost, against reading
// every row and opening each archive once (what it is made of): at most 1.5 times.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "bench/ArchiveBenchCorpus.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/ContainerData.h"

namespace fs = std::filesystem;
using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

namespace {

using namespace ArchiveBench;

constexpr char kLocationId[] = "5e0c4b1a-0000-4000-8000-0000000000cb";
// This is the highest row id, inclusive: with 2,000 real items, FillFiller adds ids 2,001 to
// 100,000, which is 98,000 rows.
constexpr int kRows = 100000;
constexpr int kLookups = 20000;

// Wipes root first, so rows and archives left from an earlier run or iteration cannot deepen the
// new store. The caller has to call CloseStore on the result.
std::shared_ptr<ArchiveCollectionStore> FreshCollection(const fs::path& root)
{
    fs::remove_all(root);
    fs::create_directories(root);
    auto store = std::make_shared<ArchiveCollectionStore>(UUIDBytes {}, std::vector<std::shared_ptr<StorageLocation>>(),
                                                          u"cache", DVPlatform::FromHostPath((root / "c.db").string()));
    // BareParts opens its store with the same arguments, which keeps the two sides comparable. A
    // failed opening ends the process, since timings taken after it would mean nothing.
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        std::abort();
    return store;
}

// A plain store and a database with the collection's item table, as the collection uses them.
struct BareParts {
    std::shared_ptr<ArchiveStore> store;
    sqlite3* database = nullptr;

    explicit BareParts(const fs::path& root)
    {
        fs::remove_all(root);
        fs::create_directories(root);
        auto location = MakeLocalStorageLocation(DVPlatform::FromHostPath(root.string()), 0, 0, 2, kLocationId, 0);
        store = std::make_shared<ArchiveStore>(UUIDBytes {}, location, 10000000, 500,
                                               DVPlatform::FromHostPath((root / "s.db").string()), 18);
        if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
            std::abort();
        sqlite3_open((root / "rows.db").c_str(), &database);
        // The UNIQUE pair gives the table a second index that each insert has to keep up, so the
        // bare insert pays for it too. ItemID is SQLite's rowid, which lets a look-up by id go
        // straight down the table's own tree.
        sqlite3_exec(database,
                     "CREATE TABLE `ArchiveCollectionStore.ItemRecords` (`ItemID` INTEGER PRIMARY KEY AUTOINCREMENT "
                     "UNIQUE,`ItemType` INTEGER,`ItemHash` INTEGER,`LocationID` TEXT,`ItemUUID` TEXT, "
                     "UNIQUE(`LocationID`, `ItemUUID`));",
                     nullptr, nullptr, nullptr);
    }
    ~BareParts()
    {
        store->CloseStore(nullptr, nullptr);
        // sqlite3_close refuses while statements are still open, so code that prepares one on this
        // handle has to finalize it, as InsertRow, SelectRow and FillFiller do.
        sqlite3_close(database);
    }
    // Prepares and finalizes the statement on each call and runs outside a transaction, so the
    // measured cost per row includes parsing the SQL and one commit.
    void InsertRow(uint64_t id, const ArchiveItemAddress& address)
    {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database,
                           "INSERT OR REPLACE INTO `ArchiveCollectionStore.ItemRecords` (`ItemID`, `ItemType`, "
                           "`LocationID`, `ItemHash`, `ItemUUID`) VALUES (?, 101, '00', 0, ?);",
                           -1, &insert, nullptr);
        sqlite3_bind_int64(insert, 1, static_cast<int64_t>(id));
        const std::string text = AddressText(address);
        sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        sqlite3_finalize(insert);
    }
    // Returns a default-constructed address when the id has no row; the caller notices through the
    // GetItem that follows.
    ArchiveItemAddress SelectRow(uint64_t id)
    {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(database, "SELECT * FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` = ?;", -1,
                           &select, nullptr);
        sqlite3_bind_int64(select, 1, static_cast<int64_t>(id));
        ArchiveItemAddress address;
        // Column 4 is ItemUUID because SELECT * follows the order of CREATE TABLE: ItemID 0,
        // ItemType 1, ItemHash 2, LocationID 3, ItemUUID 4. Moving a column there breaks this
        // index. The text belongs to the statement, so it is parsed before the finalize.
        if (sqlite3_step(select) == SQLITE_ROW)
            ParseAddressText(reinterpret_cast<const char*>(sqlite3_column_text(select, 4)), address);
        sqlite3_finalize(select);
        return address;
    }
};

// Copies the message into a buffer of its own, leaving the corpus untouched. Both push benchmarks
// make this copy with the clock running, so it weighs equally on each side.
std::shared_ptr<DVByteVectorData> MessageStream(const Bytes& message)
{
    return std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(message));
}

void BM_CollectionPush(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = FreshCollection(corpus.scratch / "collection-push");
        state.ResumeTiming();
        for (const Bytes& message : corpus.messages) {
            ArchiveItemAddress out;
            store->PushItem(out, MessageStream(message), {}, Email, ContentItem, kRootFolderAddress, 0);
            if (out.IsNull())
                std::abort();
        }
        // Closing stays out of the measured time, as it does on the bare side. The clock is
        // started again afterwards because the next pass of the loop expects it to be running.
        state.PauseTiming();
        store->CloseStore(nullptr, nullptr);
        state.ResumeTiming();
    }
    SetCorpusCounters(state);
}
// Wall time is what counts here: a push that waits for the disk uses little processor time.
BENCHMARK(BM_CollectionPush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareStorePushPlusRowInsert(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto parts = std::make_unique<BareParts>(corpus.scratch / "bare-push");
        state.ResumeTiming();
        uint64_t id = 0;
        for (const Bytes& message : corpus.messages) {
            ArchiveItemAddress out;
            // The id is raised before use, so the first message gets 1, and InsertRow below stores
            // the address under the same id.
            parts->store->PushItem(out, MessageStream(message), {}, Email, ContentItem, kRootFolderAddress, ++id);
            if (out.IsNull())
                std::abort();
            parts->InsertRow(id, out);
        }
        state.PauseTiming();
        // The parts are held by pointer so that their destructor, which closes the store and the
        // database, can run here while the clock is stopped and not at the end of the loop body.
        parts.reset();
        state.ResumeTiming();
    }
    SetCorpusCounters(state);
}
BENCHMARK(BM_BareStorePushPlusRowInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// Small items, then rows pointing nowhere up to kRows: the look-ups hit the items, the table has
// its full depth.
constexpr int kItems = 2000;

// Adds rows from the given id up to kRows. The given id must lie above those in use, as a plain
// INSERT does not replace a row. The location 'filler' with the id as text keeps the UNIQUE pair
// distinct.
void FillFiller(sqlite3* database, int from)
{
    // One transaction around the whole loop avoids a commit for each of the 98,000 rows.
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO `ArchiveCollectionStore.ItemRecords` (`ItemID`, `ItemType`, `ItemHash`, "
                       "`LocationID`, `ItemUUID`) VALUES (?, 101, 0, 'filler', ?);",
                       -1, &insert, nullptr);
    for (int id = from; id <= kRows; ++id) {
        sqlite3_bind_int64(insert, 1, id);
        const std::string text = std::to_string(id);
        sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
}

// Sorts the samples in place and picks by position. With 20,000 samples, p50 is element 10,000 and
// p99 is element 19,800. An empty list returns early, as there would be no element to read.
void ReportLatencies(benchmark::State& state, std::vector<double>& nanos)
{
    if (nanos.empty())
        return;
    std::sort(nanos.begin(), nanos.end());
    state.counters["p50_ns"] = nanos[nanos.size() / 2];
    state.counters["p99_ns"] = nanos[nanos.size() * 99 / 100];
    state.SetItemsProcessed(static_cast<int64_t>(nanos.size()));
}

template <typename Lookup>
void TimeLookups(benchmark::State& state, Lookup lookup)
{
    // The fixed seed makes both look-up benchmarks ask for the same ids in the same order.
    std::mt19937 random(17);
    std::vector<double> nanos;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            // Stays within the real items, 1 to 2,000: a random 4,001 leaves remainder 1 and asks
            // for id 2. A filler id would lead to no archive.
            const uint64_t id = 1 + random() % kItems;
            const auto start = std::chrono::steady_clock::now();
            lookup(id);
            // The end time is taken before push_back runs, so growing the vector does not enter
            // the sample. It does enter the time of the whole iteration, on both sides alike.
            nanos.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
        }
    }
    ReportLatencies(state, nanos);
}

void BM_CollectionGetItemByID(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    auto store = FreshCollection(corpus.scratch / "collection-get");
    // The look-ups below ask for ids 1 to kItems, so this relies on the collection numbering its
    // pushes from 1 without gaps; a miss aborts the run.
    for (int i = 0; i < kItems; ++i) {
        ArchiveItemAddress out;
        store->PushItem(out, MessageStream(Bytes(64, 'a' + i % 26)), {}, Email, ContentItem, kRootFolderAddress, 0);
    }
    FillFiller(store->GetDatabase(), kItems + 1);
    TimeLookups(state, [&](uint64_t id) {
        if (!store->GetItemByID(id))
            std::abort();
    });
    store->CloseStore(nullptr, nullptr);
}
// A fixed count of one keeps the library from calling the function again with more iterations,
// which would rebuild the whole table each time. One iteration already holds 20,000 look-ups.
BENCHMARK(BM_CollectionGetItemByID)->Iterations(1)->UseRealTime();

void BM_BareSelectPlusStoreGetItem(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    BareParts parts(corpus.scratch / "bare-get");
    // Counts from 1, unlike the collection's loop, because i is also the item's id here and
    // TimeLookups draws from 1.
    for (int i = 1; i <= kItems; ++i) {
        ArchiveItemAddress out;
        parts.store->PushItem(out, MessageStream(Bytes(64, 'a' + i % 26)), {}, Email, ContentItem, kRootFolderAddress,
                              static_cast<uint64_t>(i));
        parts.InsertRow(static_cast<uint64_t>(i), out);
    }
    FillFiller(parts.database, kItems + 1);
    TimeLookups(state, [&](uint64_t id) {
        if (!parts.store->GetItem(parts.SelectRow(id)))
            std::abort();
    });
}
BENCHMARK(BM_BareSelectPlusStoreGetItem)->Iterations(1)->UseRealTime();

// 20,000 small items in 40 archives of 500, opened afresh for every check as a run opens them.
constexpr int kCheckedItems = 20000;

// Built once per benchmark run, before the timed loop, since the checks read the collection and
// leave its items in place.
std::shared_ptr<ArchiveCollectionStore> FilledCollection(const fs::path& root)
{
    auto store = FreshCollection(root);
    for (int i = 0; i < kCheckedItems; ++i) {
        ArchiveItemAddress out;
        store->PushItem(out, MessageStream(Bytes(64, 'a' + i % 26)), {}, Email, ContentItem, kRootFolderAddress, 0);
        if (out.IsNull())
            std::abort();
    }
    return store;
}

void BM_CollectionFindLostItems(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    auto store = FilledCollection(corpus.scratch / "collection-lost");
    std::vector<LostItem> lost;
    uint64_t unjudged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Drops what the previous iteration left in the cache; otherwise later iterations would
        // find archives already open and measure less work.
        store->ClearArchiveCache();
        state.ResumeTiming();
        // The collection is intact, so a reported loss is as much a failure as a check that did
        // not finish.
        if (!store->FindLostItems(lost, unjudged) || !lost.empty())
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kCheckedItems);
    store->CloseStore(nullptr, nullptr);
}
BENCHMARK(BM_CollectionFindLostItems)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RowsPlusOneOpeningPerArchive(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    auto store = FilledCollection(corpus.scratch / "collection-rows");
    for (auto _ : state) {
        state.PauseTiming();
        store->ClearArchiveCache();
        state.ResumeTiming();
        // The set reduces 20,000 rows to the distinct archive ids, so each archive is opened once.
        // Building it is timed, as part of what the bare way costs.
        std::set<uint64_t> archives;
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(store->GetDatabase(), "SELECT `ItemUUID` FROM `ArchiveCollectionStore.ItemRecords`;", -1,
                           &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            ArchiveItemAddress address;
            ParseAddressText(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), address);
            archives.insert(address.ArchiveID);
        }
        sqlite3_finalize(select);
        for (uint64_t id : archives)
            if (!store->OpenArchive(Email, id))
                std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kCheckedItems);
    store->CloseStore(nullptr, nullptr);
}
BENCHMARK(BM_RowsPlusOneOpeningPerArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The strings must match the names of the benchmark functions above, so a renamed benchmark has to
// be renamed here too. The last figure is the highest ratio of first to second: with 100 ms for
// the bare push, the collection may take 110 ms.
void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_CollectionPush", "BM_BareStorePushPlusRowInsert", 1.1);
    VelmoorBench::PrintTimeGoal(t, "BM_CollectionGetItemByID", "BM_BareSelectPlusStoreGetItem", 1.2);
    VelmoorBench::PrintTimeGoal(t, "BM_CollectionFindLostItems", "BM_RowsPlusOneOpeningPerArchive", 1.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
