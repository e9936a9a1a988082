// Storing a folder selection of 5,000 entries through the team profile (clear first, one
// savepoint) against the sqlite3 command-line tool running the same rows as one transaction on a
// database file of the same tables.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"
#include "profiles/team/ProfileDatabase.h"
#include "profiles/team/VMRTeamProfile.h"

using namespace VMRAppCommon;

namespace {

constexpr int kFolders = 5000;

// A folder per process, removed with all its content when the object goes. The library may call a
// benchmark function several times while it settles the iteration count, and each call then starts
// from a new database.
class BenchFolder {
public:
    BenchFolder()
    {
        path_ = std::filesystem::temp_directory_path() / ("velmoor-team-profile-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The number in each uid keeps all 5,000 different, so no row replaces another. Every third entry
// has status 0: 1,667 of them, against 3,333 with 1.
FolderQueryStatusList Selection()
{
    FolderQueryStatusList list;
    for (int i = 0; i < kFolders; ++i)
        list.emplace_back("folder-" + std::to_string(i) + "-00000000-0000-4000-8000-000000000000", i % 3 == 0 ? 0 : 1);
    return list;
}

// Both benchmarks get their tables from here, so they write to the same schema. The caller has to
// close the handle.
sqlite3* OpenDatabase(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(file.string(), 0, &db);
    CreateProfileDatabaseTables(db);
    DraveneCommon::WriteDBSchemaVersion(db);
    return db;
}

void BM_SetFolderQueryStatuses(benchmark::State& state)
{
    DraveneCommon::LogLevel = 100;
    BenchFolder folder;
    sqlite3* db = OpenDatabase(folder / "orvane.vmragent");
    // The agent and profile uids are the ones the tool's script uses for its rows.
    const int64_t rowId = InsertProfileRow(db, "agent", "profile", u"Bench", 0, 19, 0);
    {
        // The profile lives in a block of its own so that its pointer is released before the
        // database is closed; sqlite3_close refuses while statements are still open.
        auto profile = std::make_shared<VMRTeamProfile>(db, rowId, DVPlatform::FromHostPath(folder.Path().string()),
                                                        false);
        profile->Initialize();
        const FolderQueryStatusList selection = Selection();
        // The selection is built before the loop, so only storing it is timed.
        for (auto _ : state)
            if (profile->SetFolderQueryStatuses(selection, true) != 0)
                state.SkipWithError("the selection was not stored");
        profile->Terminate();
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kFolders);
}

void BM_Sqlite3ToolTransaction(benchmark::State& state)
{
    BenchFolder folder;
    // Opened only to create the tables and closed at once, as the tool opens the file itself.
    sqlite3_close(OpenDatabase(folder / "orvane.vmragent"));
    const std::filesystem::path script = folder / "selection.sql";
    {
        // The inner block closes the stream, so the script is completely on disk before the tool
        // reads it.
        std::ofstream out(script);
        // Clearing first gives each iteration the same work: delete the previous rows, then insert
        // 5,000.
        out << "BEGIN;\nDELETE FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE AGENTUID='agent' AND "
               "PROFILEUID='profile';\n";
        for (const auto& [uid, status] : Selection())
            out << "INSERT OR REPLACE INTO 'VMRTeamProfileManager.FolderQueryStatusV1' VALUES('agent','profile','"
                << uid << "'," << status << ");\n";
        out << "COMMIT;\n";
    }
    const std::string command =
        "/usr/bin/sqlite3 '" + (folder / "orvane.vmragent").string() + "' < '" + script.string() + "'";
    // The time includes starting a shell and the tool, not just the transaction.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * kFolders);
}

}  // namespace

// Wall time is needed here: the tool works in another process, whose CPU time would not be counted
// in this one. The profile's benchmark uses it too, so the two compare.
BENCHMARK(BM_SetFolderQueryStatuses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3ToolTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("a folder selection stored beside the sqlite3 tool running the same rows");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
