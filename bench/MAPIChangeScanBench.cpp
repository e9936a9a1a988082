// The change scan of an Outlook folder of 100,000 messages from the in-memory MAPI of the tests:
// the first scan (every message a new row) and an unchanged re-run (every row backed up before),
// beside the fake's own cost of handing out the contents table and a plain SQLite floor that
// looks up and inserts the same 100,000 rows in one transaction. Goals: the first scan within
// 2 x the floor; the unchanged re-run within the first scan's time, rewriting no row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/MAPIAssetFolder.h"
#include "sources/mapi/MAPIAssetStore.h"
#include "sources/mapi/MAPITags.h"
#include "tests/mapisim/SimOutlook.h"
#include "tests/mapisim/SimProvider.h"

namespace {

using namespace DraveneMIMEEngineCommon;

// The number of rows in the folder, and the factor behind each rows/s figure. Read in batches of
// 10,000 it makes ten full batches.
constexpr int kMessages = 100000;

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

// Holds row counts for the summary, kept apart from the times so that a name always stands for one
// unit.
std::map<std::string, double>& Counts()
{
    static std::map<std::string, double> counts;
    return counts;
}

// The directory is made once, on the first call, so both databases land in the same place and main
// can remove them together. mkdtemp writes the final name over the X's, which is why it is given a
// writable string.
std::filesystem::path TempFolder()
{
    static std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "mapiscan-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::filesystem::path(made ? made : pattern);
    }();
    return folder;
}

// One simulated mailbox with a large folder, and the asset store opened over it. The benchmarks
// share it together with its database, so each scan benchmark first brings the table to the state
// it needs.
struct Profile {
    mapisim::Provider provider;
    std::unique_ptr<mapisim::Outlook> outlook = std::make_unique<mapisim::Outlook>();
    // The entry ids of the messages, kept so that the SQLite floor can look up and insert the same
    // keys as the scan.
    std::vector<std::string> ids;
    std::shared_ptr<MAPIAssetStore> store;
    std::shared_ptr<MAPIAssetFolder> folder;

    Profile()
    {
        const size_t profile = outlook->AddProfile("Outlook", true, "\x42");
        const size_t mailbox = outlook->AddStore(profile, u"Mailbox");
        const std::string big = outlook->AddFolder(mailbox, "", u"Big", u"IPF.Note");
        ids.reserve(kMessages);
        // Subjects repeat every 26 messages (n = 27 gives "Message b" again), so it is the
        // returned id that tells messages apart.
        for (int n = 0; n < kMessages; ++n)
            ids.push_back(outlook->AddMessage(mailbox, big, u"Message " + std::u16string(1, char16_t(u'a' + n % 26))));
        // In the order the folder's contents table gives them, which the scan inserts in.
        std::sort(ids.begin(), ids.end());
        const std::u16string database = (TempFolder() / "store.db").u16string();
        store = std::make_shared<MAPIAssetStore>(u"x|42", u"", database);
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
            std::abort();
        // The cast gives null when the folder found is of another type. The run then aborts, as
        // there would be nothing to scan.
        folder = std::dynamic_pointer_cast<MAPIAssetFolder>(
            store->GetRootFolder(0)->GetSubFolderByName(u"Mailbox")->GetSubFolderByName(u"Big"));
        if (!folder)
            std::abort();
    }
    // Takes things down in the reverse of their dependence: the folder first, then the store that
    // handed it out, and the simulated Outlook only once the store is closed.
    ~Profile()
    {
        folder.reset();
        store->CloseStore(nullptr, nullptr);
        store.reset();
        outlook.reset();
    }
};

Profile& Shared()
{
    static Profile* profile = new Profile();
    return *profile;
}

// Creating and initializing the iterator is the whole of what is measured; no item is fetched from
// it. The iterator is destroyed on return, so its cleanup falls within the caller's timing too.
int Scan(Profile& profile)
{
    auto items = profile.folder->GetAssetIterator(AssetUpdates, nullptr, nullptr, nullptr);
    return items->Initialize();
}

// Takes the total over all iterations and stores the mean. The rate is worked out here and passed
// as a plain value: 3 iterations in 1.5 s give 200,000 rows/s. At least one iteration must have
// run.
void Record(benchmark::State& state, const char* name, double seconds, int iterations)
{
    Seconds()[name] = seconds / iterations;
    state.counters["rows/s"] = benchmark::Counter(double(kMessages) * iterations / seconds);
}

void BM_FirstScan(benchmark::State& state)
{
    Profile& profile = Shared();
    double seconds = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the second iteration would find the rows of the first and measure a re-run.
        // It is done with the library's timer paused and before the local clock starts, so neither
        // figure includes it.
        profile.store->ClearAssetHistory("");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (Scan(profile) != 0)
            state.SkipWithError("scan failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    Record(state, "first", seconds, iterations);
}

void BM_UnchangedRerun(benchmark::State& state)
{
    Profile& profile = Shared();
    // The store's own connection is needed here, because SQLite counts changes per connection and
    // another one would not see the scan's writes.
    sqlite3* db = profile.store->GetDatabase();
    // Clears and scans once outside the timing, so that the rows exist whichever benchmarks ran
    // before this one.
    profile.store->ClearAssetHistory("");
    Scan(profile);
    // As a backup that stepped past every item leaves them.
    sqlite3_exec(db, "UPDATE `MAPIAssetStore.MAPIAssets` SET `BACKEDUP`=1;", nullptr, nullptr, nullptr);
    double seconds = 0;
    int iterations = 0;
    int64_t rewritten = 0;
    for (auto _ : state) {
        const int64_t before = sqlite3_total_changes64(db);
        const auto start = std::chrono::steady_clock::now();
        if (Scan(profile) != 0)
            state.SkipWithError("scan failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The counter runs from the opening of the connection and takes in inserts, updates and
        // deletes, so the difference belongs to this scan alone. A scan that writes nothing adds
        // 0; one that updates each row adds 100,000.
        rewritten += sqlite3_total_changes64(db) - before;
        ++iterations;
    }
    Record(state, "rerun", seconds, iterations);
    state.counters["rows rewritten"] = benchmark::Counter(double(rewritten) / iterations);
    Counts()["rewritten"] = double(rewritten) / iterations;
}

// The fake's own share: the contents table opened and read in the scan's batches.
void BM_ContentsTableOnly(benchmark::State& state)
{
    Profile& profile = Shared();
    double seconds = 0;
    int iterations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        IMAPITable* table = nullptr;
        // A new table is opened for each iteration, since the previous one has been read to its
        // end. Opening and releasing it count towards the time.
        profile.folder->GetMAPIFolder()->GetContentsTable(MAPI_UNICODE, &table);
        const SizedPropTagArray<5> columns {5, {0x66700102, 0x30080040, 0x001A001F, 0x0E070003, 0x0FFF0102}};
        table->SetColumns(columns.get(), 0);
        for (;;) {
            // Declared inside the loop, so each batch is freed before the next is asked for. After
            // ten full batches an empty one ends the loop.
            DVPlatform::MAPIRowSetPtr rows;
            if (FAILED(table->QueryRows(10000, 0, rows.Receive())) || !rows || rows->cRows == 0)
                break;
        }
        table->Release();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    Record(state, "table", seconds, iterations);
}

// The floor: the same rows looked up and inserted with plain prepared statements in one
// transaction on a file of the same schema, opened the same way.
void BM_SQLiteFloor(benchmark::State& state)
{
    Profile& profile = Shared();
    sqlite3* db = nullptr;
    const std::string path = (TempFolder() / "floor.db").string();
    // Opened as the store opens its own database.
    DraveneCommon::SQLiteOpenDatabase(path, 0, &db);
    // The two UNIQUE constraints matter to the measurement: SQLite keeps an index for each, and
    // every insert has to update both.
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS `MAPIAssetStore.MAPIAssets` (`ROWID` INTEGER PRIMARY KEY AUTOINCREMENT "
                 "UNIQUE, `FOLDERUID` TEXT, `ENTRYID` TEXT UNIQUE, `LASTMODIFICATIONTIME` INTEGER, `BACKEDUP` "
                 "INTEGER, UNIQUE(`FOLDERUID`, `ENTRYID`));",
                 nullptr, nullptr, nullptr);
    const std::string folder = profile.folder->GetFolderId();
    double seconds = 0;
    int iterations = 0;
    for (auto _ : state) {
        // Empties the table before the local clock starts, so the recorded floor leaves the
        // deletion out. It also makes every lookup below a miss, as in a first scan.
        sqlite3_exec(db, "DELETE FROM `MAPIAssetStore.MAPIAssets`;", nullptr, nullptr, nullptr);
        const auto start = std::chrono::steady_clock::now();
        // Without an explicit transaction SQLite would commit after each insert, and the floor
        // would measure 100,000 commits.
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT `LASTMODIFICATIONTIME` FROM `MAPIAssetStore.MAPIAssets` WHERE `FOLDERUID`=?1 AND "
                           "`ENTRYID`=?2;",
                           -1, &select, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO `MAPIAssetStore.MAPIAssets` VALUES(NULL, ?1, ?2, ?3, 0);", -1, &insert,
                           nullptr);
        int64_t time = 1;
        for (const std::string& id : profile.ids) {
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(select);
            sqlite3_bind_text(select, 1, folder.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(select, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(select) == SQLITE_ROW)
                continue;
            sqlite3_reset(insert);
            sqlite3_bind_text(insert, 1, folder.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            // Incremented before use, so the rows get the distinct values 2 to 100,001.
            sqlite3_bind_int64(insert, 3, ++time);
            sqlite3_step(insert);
        }
        // Both statements have to be finalized before the connection is closed below, as
        // sqlite3_close refuses while any remain.
        sqlite3_finalize(select);
        sqlite3_finalize(insert);
        // Committed before the clock is read, since writing the transaction out is part of the
        // cost of the floor.
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    sqlite3_close(db);
    Record(state, "floor", seconds, iterations);
}

// UseRealTime makes the library report wall-clock time, the same measure the local steady clock
// takes.
BENCHMARK(BM_SQLiteFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ContentsTableOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnchangedRerun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    DraveneCommon::LogLevel = 1000;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = Seconds();
    // The fake's cost of handing out the table is not the scan's work, so it comes off before the
    // comparison with the floor: a first scan of 1.2 s, a table of 0.2 s and a floor of 0.6 s give
    // 1.67.
    const double firstLessTable = s["first"] - s["table"];
    const double rerunLessTable = s["rerun"] - s["table"];
    std::printf("%d messages: floor %.3f s, contents table alone %.3f s, first scan %.3f s (%.3f s without the table, "
                "%.2f x the floor), unchanged re-run %.3f s (%.3f s without the table, %.2f x the first scan), %.0f "
                "rows rewritten\n",
                kMessages, s["floor"], s["table"], s["first"], firstLessTable,
                s["floor"] > 0 ? firstLessTable / s["floor"] : 0.0, s["rerun"], rerunLessTable,
                s["first"] > 0 ? s["rerun"] / s["first"] : 0.0, Counts()["rewritten"]);
    const double overFloor = s["floor"] > 0 ? firstLessTable / s["floor"] : 0.0;
    // With no floor measured the ratio is set to zero, so the test for a positive floor is what
    // keeps that from counting as met.
    std::printf("first scan %.2f x the floor (goal 2 or less: %s)\n", overFloor,
                s["floor"] > 0 && overFloor <= 2 ? "met" : "missed");
    // This comparison uses the whole times of both scans, table included, since both read the same
    // table. A single rewritten row misses the goal, however fast the re-run was.
    std::printf("unchanged re-run %.2f x the first scan, %.0f rows rewritten (goal 1 or less, none rewritten: %s)\n",
                s["first"] > 0 ? s["rerun"] / s["first"] : 0.0, Counts()["rewritten"],
                s["first"] > 0 && s["rerun"] <= s["first"] && Counts()["rewritten"] == 0 ? "met" : "missed");
    // The overload with an error code does not throw, so a directory that cannot be removed leaves
    // the exit status at zero.
    std::error_code ignored;
    std::filesystem::remove_all(TempFolder(), ignored);
    return 0;
}
