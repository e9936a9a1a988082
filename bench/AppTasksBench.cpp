// The asset tasks' work database and a restore run:
// - expanding a folder of 100,000 items into the item list and marking each processed, against a
//   raw sqlite3 loop doing the same statements with the same pragmas (goal: at most 1.3x);
// - restoring 10,000 messages into EML files, against notmuch writing the same messages of a
//   Maildir as one mbox stream (goal: at least half its messages per second). Without notmuch
//   the comparison is skipped with a line saying so.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchCommands.h"
#include "bench/GeneratedMail.h"
#include "bench/NotmuchMaildir.h"
#include "core/types/StoreType.h"
#include "assets/StorageLocation.h"
#include "platform/HostPath.h"
#include "stores/localmail/LocalMailStores.h"
#include "streams/MimeLibrary.h"
#include "tasks/AssetIterator.h"
#include "tasks/AssetRestoreTask.h"
#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"

namespace {

using namespace VelmoorTaskTest;

// Both list benchmarks use this one count for the rows they create and for their rate, so their
// items/s can be compared directly.
constexpr int kExpandedItems = 100000;
// The notmuch benchmark receives this same count, which keeps the two messages/s figures about
// equal work.
constexpr int kRestoredMessages = 10000;

// Holds a fake agent, profile, view cache store and Inbox, wired together by the ids "agent-1",
// "profile-1" and "F1" that the folder lists below must repeat. `temp` is declared first, so it is
// destroyed after the other members.
struct Backup {
    VelmoorTest::TempDir temp;
    InstalledAgents installed;
    std::shared_ptr<FakeProfile> profile = std::make_shared<FakeProfile>("profile-1", u"Bench");
    std::shared_ptr<FakeViewCacheStore> viewCache = FakeViewCacheStore::Make();
    std::shared_ptr<FakeViewCacheFolder> inbox;

    Backup()
    {
        profile->AddStore(VMRAppCommon::TaskViewCacheStoreRole, viewCache);
        installed.agents->AddAgent("agent-1")->AddProfile(profile);
        inbox = FakeViewCacheFolder::Under(viewCache->Root(), u"Inbox", "F1");
    }

    // Gives each name its own folder under `temp` and returns the task already opened. Callers
    // that want a fresh task must pass a new name, as the restore loop does with its run number.
    std::shared_ptr<VMRAppCommon::AssetRestoreTask> Task(const std::string& name)
    {
        std::filesystem::create_directories(temp / name);
        auto task = std::make_shared<VMRAppCommon::AssetRestoreTask>(
            VMRAppCommon::kRestoreTaskClassId, "00000000-0000-4000-8000-000000000001", L"bench", nullptr, 0,
            DVPlatform::FromHostPath((temp / name).string()));
        task->Open();
        return task;
    }
};

// Drives the iterator directly on the task's database without performing the task, so only
// expansion and marking are timed.
void BM_ExpandAndMark100kItems(benchmark::State& state)
{
    Backup backup;
    // These items carry an empty path because no message is ever read here; only their track ids
    // matter.
    for (int i = 0; i < kExpandedItems; ++i)
        backup.inbox->AddItem("track-" + std::to_string(i), {}, "");
    auto task = backup.Task("expand");
    task->SetFolderList({{"agent-1", "profile-1", "F1", ""}}, true);
    sqlite3* db = task->GetWorkDatabase();
    for (auto _ : state) {
        // The list is emptied off the clock, so the second iteration has to expand the folder
        // again.
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM `AssetList`;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        AssetTaskLocal::AssetIterator iterator(db, {}, false, nullptr, -1);
        int marked = 0;
        // Each successful Next counts one item, including the call that moves past the last one:
        // three items give three zero results, then IsPositioned turns false with `marked` at 3. A
        // failed Initialize leaves `marked` at 0, which the check below reports as well.
        if (iterator.Initialize() == 0)
            while (iterator.IsPositioned() && iterator.Next() == 0)
                ++marked;
        if (marked != kExpandedItems)
            state.SkipWithError("not every item was marked");
    }
    // The library multiplies an iteration-invariant rate by the iterations before dividing by the
    // time: two iterations in 1 s in total show 200,000 items/s.
    state.counters["items/s"] = benchmark::Counter(kExpandedItems, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExpandAndMark100kItems)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same statements on the same schema, straight through sqlite3.
void BM_RawSQLiteExpandAndMark100kItems(benchmark::State& state)
{
    // A file on disk is needed because SQLite does not offer WAL for in-memory databases.
    VelmoorTest::TempDir temp;
    sqlite3* db = nullptr;
    sqlite3_open_v2((temp / "raw.task").string().c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The UNIQUE constraint also creates the index that finds duplicates on insert, can serve the
    // SELECT's order and locates the row for each UPDATE.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE `AssetList` (AGENTUID TEXT NOT NULL, PROFILEUID TEXT NOT NULL, FOLDERUID TEXT NOT "
                 "NULL, ASSETTRACKID TEXT NOT NULL, STATUS INTEGER, UNIQUE(AGENTUID, PROFILEUID, FOLDERUID, "
                 "ASSETTRACKID));",
                 nullptr, nullptr, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // If the rows stayed, the second iteration's INSERT OR IGNORE would skip all of them and,
        // with STATUS already 1, the SELECT would return nothing.
        sqlite3_exec(db, "DELETE FROM `AssetList`;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* insert = nullptr;
        // The inserts share one transaction. The updates further down run after COMMIT in
        // autocommit mode, so each of them is a transaction of its own.
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO `AssetList` VALUES(?1, ?2, ?3, ?4, 0);", -1, &insert, nullptr);
        for (int i = 0; i < kExpandedItems; ++i) {
            const std::string track = "track-" + std::to_string(i);
            // SQLite refuses new bindings on a statement that has been stepped and not reset; on
            // the first pass the reset does nothing.
            sqlite3_reset(insert);
            sqlite3_bind_text(insert, 1, "agent-1", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, "profile-1", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, "F1", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, track.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT AGENTUID,PROFILEUID,FOLDERUID,ASSETTRACKID FROM `AssetList` WHERE STATUS=0 "
                           "ORDER BY AGENTUID,PROFILEUID,FOLDERUID;",
                           -1, &select, nullptr);
        sqlite3_prepare_v2(db,
                           "UPDATE `AssetList` SET STATUS=1 WHERE AGENTUID=?1 AND PROFILEUID=?2 AND FOLDERUID=?3 "
                           "AND ASSETTRACKID=?4;",
                           -1, &update, nullptr);
        // Rows are updated while the SELECT is still open. That works because only STATUS changes,
        // which is not part of the index, and the row being marked is one the scan has already
        // reached.
        while (sqlite3_step(select) == SQLITE_ROW) {
            sqlite3_reset(update);
            // Result columns count from 0 and parameters from 1, so column 0 goes to ?1.
            // SQLITE_TRANSIENT copies the text, which is only valid until `select` steps again.
            for (int column = 0; column < 4; ++column)
                sqlite3_bind_text(update, column + 1, reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                                  -1, SQLITE_TRANSIENT);
            sqlite3_step(update);
        }
        // Both statements must be finalized before sqlite3_close, which refuses to close a
        // connection that still has any.
        sqlite3_finalize(select);
        sqlite3_finalize(update);
    }
    sqlite3_close(db);
    state.counters["items/s"] = benchmark::Counter(kExpandedItems, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawSQLiteExpandAndMark100kItems)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RestoreToEML10kMessages(benchmark::State& state)
{
    DraveneMIMEEngineCommon::InitMimeLibrary();
    DraveneMIMEEngineCommon::RegisterLocalMailStoreCreators();
    Backup backup;
    std::filesystem::create_directories(backup.temp / "messages");
    for (int i = 0; i < kRestoredMessages; ++i) {
        const auto file = backup.temp / "messages" / (std::to_string(i) + ".eml");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the inbox refers to it.
        std::ofstream(file, std::ios::binary) << VelmoorBench::GeneratedMessage(i);
        backup.inbox->AddItem("track-" + std::to_string(i), file, "");
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Numbered names give every iteration an empty target and a new task folder: the first run
        // uses "target-1" and "restore-1".
        const auto target = backup.temp / ("target-" + std::to_string(++run));
        std::filesystem::create_directories(target);
        auto task = backup.Task("restore-" + std::to_string(run));
        task->SetRestoreTarget(DraveneMIMEEngineCommon::StoreTypeEML,
                               {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
                                   DVPlatform::FromHostPath(target.string()), 0, 0, 0, "", 0)},
                               "", false);
        task->SetFolderList({{"agent-1", "profile-1", "F1", ""}}, true);
        state.ResumeTiming();
        // The mutex is recursive, so this thread can take it again inside PerformTask. `hold` is
        // declared after `task` and is therefore released before the task that owns the mutex can
        // go away.
        std::lock_guard<std::recursive_mutex> hold(task->GetRunLock());
        if (task->PerformTask(nullptr) != 0)
            state.SkipWithError("the restore failed");
    }
    state.counters["messages/s"] =
        benchmark::Counter(kRestoredMessages, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time, as notmuch's is measured: the waits for the disk are part of a restore's cost.
BENCHMARK(BM_RestoreToEML10kMessages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_NotmuchShowMbox10kMessages(benchmark::State& state)
{
    VelmoorBench::NotmuchShowMboxOfGeneratedMaildir(state, kRestoredMessages);
}
// With manual time the library reports what the helper sets for each iteration, not the time spent
// in this function.
BENCHMARK(BM_NotmuchShowMbox10kMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// The benchmarks are named by strings, so renaming one above needs the same change here and the
// compiler will not notice. With a raw loop of 1000 ms the first limit is 1300 ms; with notmuch at
// 10,000 messages/s the second is 5,000.
void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_ExpandAndMark100kItems", "BM_RawSQLiteExpandAndMark100kItems", 1.3);
    VelmoorBench::PrintRateGoal(t, "BM_RestoreToEML10kMessages", "BM_NotmuchShowMbox10kMessages", 0.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
