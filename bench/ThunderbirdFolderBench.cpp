// A Thunderbird folder of 50,000 messages (an mbox of about 40 MB and its summary, written as the
// mail client lays them out): the first backup syncs the summary into an empty state database
// and walks every message incrementally, reading each one's bytes; then a run with nothing
// changed. Goals: the first run in at most a third of the time Python's mailbox module takes to
// read the same messages (the "python_seconds" counter, timed in the same process tree), with
// the bytes of all 50,000 equal to Python's; the no-change run under 50 ms. The first backup runs
// twice: with the state database in memory, and with it in a file as a real profile has it, where
// every commit waits for the disk. The floor under the first run's goal is measured beside it: the
// work the store's design prescribes on top of reading the messages, alone (BM_FirstBackupFloor).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/Goals.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "sources/thunderbird/folder/MorkAssetRowWriter.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/mork/TBMorkTables.h"
#include "sources/thunderbird/store/TBAssetStore.h"
#include "sources/thunderbird/store/TBStoreTables.h"
#include "streams/MimeLibrary.h"
#include "tests/sources/thunderbird/TBTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 50000;

struct Profile {
    VelmoorTest::TempDir dir;
    fs::path mbox;
    std::map<uint64_t, std::string> python;
    double pythonSeconds = 0;

    Profile()
    {
        InitMimeLibrary();
        mbox = dir / "Mail/Local Folders/Inbox";
        auto headers = TBTest::WriteMbox(mbox, kMessages, TBTest::MboxOptions{});
        TBTest::WriteBytes(dir / "Mail/Local Folders/Inbox.msf", TBTest::MorkSummary(headers));
        TBTest::SetFileTime(dir / "Mail/Local Folders/Inbox.msf", 1797000000);
        python = TBTest::PythonMailbox(mbox);
        pythonSeconds = TBTest::PythonMailboxSeconds(mbox);
    }
};

Profile& TheProfile()
{
    static Profile profile;
    return profile;
}

std::shared_ptr<TBMorkFolder> OpenInbox(const std::shared_ptr<TBAssetStore>& store)
{
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return nullptr;
    auto folder = store->GetRootFolder(0)->GetSubFolderByName(u"Mail");
    folder = folder ? folder->GetSubFolderByName(u"Local Folders") : nullptr;
    folder = folder ? folder->GetSubFolderByName(u"Inbox") : nullptr;
    return std::dynamic_pointer_cast<TBMorkFolder>(folder);
}

// Every message of a kind-1 walk. With `state`, the bytes read are kept and compared with
// Python's after the walk, with the timer paused: the number that differ.
size_t WalkAll(const std::shared_ptr<TBMorkFolder>& folder, benchmark::State* state, size_t& walked,
               double* syncSeconds = nullptr)
{
    const auto syncStart = std::chrono::steady_clock::now();
    folder->SyncWithSummary(nullptr);
    if (syncSeconds)
        *syncSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - syncStart).count();
    std::vector<std::pair<std::string, EMLEmailAsset::Content>> read;
    walked = 0;
    auto iterator = folder->GetAssetIterator(1, nullptr, nullptr, nullptr);
    iterator->Initialize();
    for (; iterator->IsValid(); iterator->Increment()) {
        auto result = iterator->Dereference();
        ++walked;
        if (!state)
            continue;
        auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(result->GetAsset());
        read.emplace_back(result->GetAssetId(), eml ? eml->GetContent() : nullptr);
    }
    if (!state)
        return 0;
    state->PauseTiming();
    std::map<std::string, uint64_t> starts;
    for (const auto& record : folder->LoadRecords(";"))
        starts[record.AssetId()] = std::stoull(record.storeToken);
    size_t different = 0;
    for (const auto& [assetId, content] : read) {
        const auto& expected = TheProfile().python[starts[assetId]];
        if (!content || std::string(content->begin(), content->end()) != expected)
            ++different;
    }
    state->ResumeTiming();
    return different;
}

void FirstBackup(benchmark::State& state, bool onDisk)
{
    Profile& profile = TheProfile();
    size_t different = 0;
    size_t walked = 0;
    bool compared = false;
    double syncSeconds = 0;
    VelmoorTest::TempDir stateDir;
    const fs::path database = stateDir / "tbstate.db";
    for (auto _ : state) {
        if (onDisk) {
            state.PauseTiming();
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                fs::remove(database.string() + suffix);
            state.ResumeTiming();
        }
        auto store = std::make_shared<TBAssetStore>(profile.dir.Path().u16string(), u"",
                                                    onDisk ? database.u16string() : u"", false, true);
        auto inbox = OpenInbox(store);
        if (!inbox) {
            state.SkipWithError("the profile did not open");
            return;
        }
        // The first run is also checked byte for byte (untimed); later runs are plain.
        const size_t off = WalkAll(inbox, compared ? nullptr : &state, walked, &syncSeconds);
        if (!compared)
            different = off;
        compared = true;
    }
    state.counters["messages"] = static_cast<double>(walked);
    state.counters["different_from_python"] = static_cast<double>(different);
    state.counters["python_seconds"] = profile.pythonSeconds;
    state.counters["sync_seconds"] = syncSeconds;
}

void BM_FirstBackupOfFiftyThousand(benchmark::State& state)
{
    FirstBackup(state, false);
}
BENCHMARK(BM_FirstBackupOfFiftyThousand)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same first backup with the state database in a file.
void BM_FirstBackupOfFiftyThousandOnDisk(benchmark::State& state)
{
    FirstBackup(state, true);
}
BENCHMARK(BM_FirstBackupOfFiftyThousandOnDisk)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: what the design prescribes beside reading the messages, each part in the cheapest
// form the design allows, on the same summary. The summary is read through the Mork engine (its
// format is the mail client's); every header becomes one row of the prescribed state table
// through its INSERT OR REPLACE (64 rows a statement, as the folder writes them); the walk loads
// the pending rows with its prescribed SELECT and writes each message's new state with its
// UPDATE (64 rows a statement, in one transaction). Left out, so that the floor stays below the
// product's path: reading the messages, identities, display dates and the pending index.
void BM_FirstBackupFloor(benchmark::State& state)
{
    using namespace DraveneMIMEEngineCommon::TBStoreTables;
    Profile& profile = TheProfile();
    const std::u16string summary = (profile.dir / "Mail/Local Folders/Inbox.msf").u16string();
    std::string updateSql = "UPDATE `TBStore.MorkAssetsV1` SET `QUERYSTATUS` = 1 WHERE `ROWID` IN (";
    for (size_t i = 0; i < MorkAssetRowWriter::kRowsPerStatement; ++i)
        updateSql += i == 0 ? "?" : ",?";
    updateSql += ");";
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
            sqlite3_exec(db, kCreateAssets, nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("the state table was not made");
            return;
        }
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        {
            TBMork::MorkDB mork(summary);
            TBMork::MessageHdrTable table(mork);
            MorkAssetRowWriter writer(db, 1);
            for (const auto& row : table.GetRows()) {
                MorkAssetRowValues values;
                values.messageKey = row->GetMessageKey();
                values.offset = static_cast<int64_t>(row->GetMsgOffset());
                values.actualSize = row->GetSize();
                values.diskSize = row->GetOfflineMsgSize();
                values.time = row->GetDate();
                values.flags = row->GetFlags();
                values.messageId = row->GetMessageId();
                values.displayDetail = "From: " + row->GetSender() + "\nSubject: " + row->GetSubject();
                values.storeToken = row->GetStoreToken();
                values.assetUid = values.messageKey;
                writer.Add(std::move(values));
            }
            writer.Finish();
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        std::vector<int64_t> rowIds;
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT * FROM `TBStore.MorkAssetsV1` WHERE `FOLDERID` = 1 AND `QUERYSTATUS` <> 1 AND "
                           "`QUERYSTATUS` <> 4;",
                           -1, &select, nullptr);
        size_t bytes = 0;
        while (select && sqlite3_step(select) == SQLITE_ROW) {
            rowIds.push_back(sqlite3_column_int64(select, 0));
            for (int c = 1; c < sqlite3_column_count(select); ++c)
                if (sqlite3_column_text(select, c))
                    bytes += static_cast<size_t>(sqlite3_column_bytes(select, c));
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(bytes);
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, updateSql.c_str(), -1, &update, nullptr);
        for (size_t first = 0; update && first < rowIds.size(); first += MorkAssetRowWriter::kRowsPerStatement) {
            sqlite3_reset(update);
            for (size_t i = 0; i < MorkAssetRowWriter::kRowsPerStatement; ++i)
                sqlite3_bind_int64(update, static_cast<int>(i) + 1,
                                   first + i < rowIds.size() ? rowIds[first + i] : int64_t{-1});
            sqlite3_step(update);
        }
        sqlite3_finalize(update);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        rows = rowIds.size();
    }
    state.counters["messages"] = static_cast<double>(rows);
    state.counters["python_seconds"] = profile.pythonSeconds;
}
BENCHMARK(BM_FirstBackupFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NoChangeRun(benchmark::State& state)
{
    Profile& profile = TheProfile();
    auto store = std::make_shared<TBAssetStore>(profile.dir.Path().u16string(), u"", u"", false, true);
    auto inbox = OpenInbox(store);
    size_t walked = 0;
    if (!inbox) {
        state.SkipWithError("the profile did not open");
        return;
    }
    WalkAll(inbox, nullptr, walked);
    for (auto _ : state) {
        WalkAll(inbox, nullptr, walked);
        if (walked != 0)
            state.SkipWithError("a run without changes listed messages");
    }
}
BENCHMARK(BM_NoChangeRun)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    double python = 0;
    const double first = t.Seconds("BM_FirstBackupOfFiftyThousand");
    if (t.Counter("BM_FirstBackupOfFiftyThousand", "python_seconds", python) && python > 0 && first > 0)
        std::printf("BM_FirstBackupOfFiftyThousand %.2f x Python's time (goal 0.33 or less: %s)\n", first / python,
                    first * 3 <= python ? "met" : "missed");
    else
        std::printf("BM_FirstBackupOfFiftyThousand against Python not measured (goal 0.33 x its time or less)\n");
    const double floor = t.Seconds("BM_FirstBackupFloor");
    if (python > 0 && floor > 0)
        std::printf("BM_FirstBackupOfFiftyThousand (floor: the prescribed summary read and state-table statements "
                    "alone, without reading a message, %.2f x Python's time)\n",
                    floor / python);
    VelmoorBench::PrintCounterGoal(t, "BM_FirstBackupOfFiftyThousand", "different_from_python", 0);
    VelmoorBench::PrintSecondsGoal(t, "BM_NoChangeRun", 0.05);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
