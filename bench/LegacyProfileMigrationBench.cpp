// The start-up move of 20 legacy profiles into team profiles (rows written, data folders copied,
// legacy files deleted after the commit) against `cp -a` of the same profile folders (goal: at
// most twice cp's time). The legacy files come from the independent Python writer once and are
// copied into place before each iteration, outside the timed part.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"
#include "platform/LocalFileOps.h"
#include "profiles/legacy/LegacyProfileMigration.h"
#include "profiles/team/ProfileDatabase.h"
#include "profiles/team/ProfileSpaces.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "tests/profiles/legacy/LegacyLocalSpace.h"
#include "tests/profiles/team/FixedAgent.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLegacyProfiles = 20;
// Backed-up data in each profile folder besides what the writer puts there.
constexpr int kDataFilesPerProfile = 4;
constexpr size_t kDataFileBytes = 512 * 1024;

class LegacyBenchData {
public:
    LegacyBenchData()
    {
        root_ = fs::temp_directory_path() / ("velmoor-legacy-migration-bench-" + std::to_string(::getpid()));
        fs::create_directories(Pristine());
        fs::create_directories(root_ / "locations");
        const std::string command = std::string("python3 '") + VELMOOR_LEGACY_PROFILE_SCRIPT + "' manager '" +
                                    Pristine().string() + "' " + std::to_string(kLegacyProfiles) + " '" +
                                    (root_ / "locations").string() + "'";
        ok_ = std::system(command.c_str()) == 0;
        std::mt19937 random(3);
        std::vector<char> block(kDataFileBytes);
        for (const auto& entry : fs::directory_iterator(Pristine())) {
            if (!entry.is_directory())
                continue;
            ++folders_;
            for (int i = 0; i < kDataFilesPerProfile; ++i) {
                for (char& byte : block)
                    byte = static_cast<char>(random());
                std::ofstream(entry.path() / ("data-" + std::to_string(i) + ".orv"), std::ios::binary)
                    .write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
    }
    ~LegacyBenchData() { fs::remove_all(root_); }
    fs::path Pristine() const { return root_ / "pristine"; }
    fs::path Work() const { return root_ / "work"; }
    bool Ok() const { return ok_ && folders_ == kLegacyProfiles; }

    // A fresh copy of the legacy files and an empty agent folder. The legacy files of a real start
    // have long been on disk: written just now, their writing would compete with every timed
    // flush and commit.
    void Stage() const
    {
        fs::remove_all(Work());
        fs::create_directories(Work() / "agent");
        fs::copy(Pristine(), Work() / "appdata", fs::copy_options::recursive);
        std::error_code error;
        DVPlatform::FlushFolderTree(Work().string(), error);
    }

    // The staged legacy profile folders.
    std::vector<fs::path> StagedProfileFolders() const
    {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(Work() / "appdata"))
            if (entry.is_directory())
                folders.push_back(entry.path());
        return folders;
    }

private:
    fs::path root_;
    bool ok_ = false;
    int folders_ = 0;
};

// The staged legacy profiles, or null with the benchmark skipped when they could not be written.
LegacyBenchData* ReadyLegacyData(benchmark::State& state)
{
    static LegacyBenchData data;
    if (data.Ok())
        return &data;
    state.SkipWithError("the legacy profiles could not be written (python3 with sqlite3 needed)");
    return nullptr;
}

void BM_MigrateTwentyLegacyProfiles(benchmark::State& state)
{
    DraveneCommon::LogLevel.store(DraveneCommon::LogError);
    LegacyBenchData* staged = ReadyLegacyData(state);
    if (!staged)
        return;
    auto& data = *staged;
    // Legacy disk locations move into the local-disk space, which the agent publishes at start-up.
    VMRAppCommon::SetProfileSpaces(std::make_shared<LegacyMigrationTest::LegacyLocalSpace>());
    for (auto _ : state) {
        state.PauseTiming();
        data.Stage();
        sqlite3* db = nullptr;
        DraveneCommon::SQLiteOpenDatabase((data.Work() / "orvane.vmragent").string(), 0, &db);
        VMRAppCommon::CreateProfileDatabaseTables(db);
        DraveneCommon::WriteDBSchemaVersion(db);
        auto team = std::make_shared<VMRAppCommon::VMRTeamProfileManager>(
            db, std::make_shared<TeamProfileTest::FixedAgent>("agent"),
            DVPlatform::FromHostPath((data.Work() / "agent").string()));
        team->Initialize();
        VMRAppCommon::LegacyMigrationContext context;
        context.agentDatabase = db;
        context.teamManager = team;
        context.agentUID = "agent";
        context.applicationDataFolder = DVPlatform::FromHostPath((data.Work() / "appdata").string());
        context.setManagerUID = [](const std::string&) {};
        context.addProfileConfiguration = [](const VMRAppCommon::USBConfigInfo&) {};
        state.ResumeTiming();
        const int result = VMRAppCommon::MigrateLegacyProfiles(context);
        state.PauseTiming();
        const bool complete = result == 0 && !fs::exists(data.Work() / "appdata" / "orvane.profile.mgr.legacy");
        team->Terminate();
        team.reset();
        sqlite3_close(db);
        // A skipped run may not resume its timer.
        if (!complete) {
            state.SkipWithError("the migration did not complete");
            break;
        }
        state.ResumeTiming();
    }
    VMRAppCommon::SetProfileSpaces(nullptr);
}

// How the copies are put on disk after cp -a, inside the timed part.
enum class CopyFlush {
    None,
    // coreutils `sync` with names flushes each copied file and folder, one after the other.
    SyncEach,
    // The migration's own flush of all copies at once.
    Together,
};

void CopyTwentyProfileFolders(benchmark::State& state, CopyFlush flush)
{
    LegacyBenchData* staged = ReadyLegacyData(state);
    if (!staged)
        return;
    auto& data = *staged;
    for (auto _ : state) {
        data.Stage();
        std::string command = "cp -a";
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(data.Work() / "appdata"))
            if (entry.is_directory()) {
                command += " '" + entry.path().string() + "'";
                copies.push_back((data.Work() / "agent" / entry.path().filename()).string());
            }
        command += " '" + (data.Work() / "agent").string() + "'";
        if (flush == CopyFlush::SyncEach)
            command += " && find '" + (data.Work() / "agent").string() + "' -exec sync {} +";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("cp -a failed: " + command).c_str());
            return;
        }
        std::error_code error;
        if (flush == CopyFlush::Together && !DVPlatform::FlushFolderTrees(copies, error)) {
            state.SkipWithError(("flush failed: " + error.message()).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_CopyTwentyProfileFoldersWithCpA(benchmark::State& state)
{
    CopyTwentyProfileFolders(state, CopyFlush::None);
}

// The migration puts its copies on disk before it deletes the legacy folders; cp -a does not.
// This one does: each copied file and folder flushed once, as the migration flushes them.
void BM_CopyTwentyProfileFoldersWithCpAThenSync(benchmark::State& state)
{
    CopyTwentyProfileFolders(state, CopyFlush::SyncEach);
}

// A floor of the migration: cp -a, then the copies put on disk the way the migration puts them
// before it may delete the legacy folders (all files started, then waited for together).
void BM_CopyTwentyProfileFoldersWithCpAThenFlushTogether(benchmark::State& state)
{
    CopyTwentyProfileFolders(state, CopyFlush::Together);
}

// Another floor: the least a legacy profile's load writes, one commit of one new table into each
// of the 20 legacy databases (opened and closed as the load does), with SQLite's default
// rollback journal and full sync. The real load commits its tables exactly once per database.
// threads > 1: the databases are committed side by side, as the loads could be if they ran at once.
void CommitOncePerLegacyDatabase(benchmark::State& state, size_t threads)
{
    LegacyBenchData* staged = ReadyLegacyData(state);
    if (!staged)
        return;
    auto& data = *staged;
    for (auto _ : state) {
        data.Stage();
        std::vector<std::string> files;
        for (const fs::path& folder : data.StagedProfileFolders())
            files.push_back((folder / "orvane.profile").string());
        std::atomic<size_t> next {0};
        std::atomic<bool> failed {false};
        auto commit = [&] {
            for (size_t index = next++; index < files.size(); index = next++) {
                sqlite3* db = nullptr;
                if (DraveneCommon::SQLiteOpenDatabase(files[index], 0, &db) != SQLITE_OK ||
                    sqlite3_exec(db, "SAVEPOINT floor; CREATE TABLE IF NOT EXISTS 'floor' (x); RELEASE floor;",
                                 nullptr, nullptr, nullptr) != SQLITE_OK)
                    failed = true;
                sqlite3_close(db);
            }
        };
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < threads; ++i)
            helpers.emplace_back(commit);
        commit();
        for (std::thread& helper : helpers)
            helper.join();
        if (failed) {
            state.SkipWithError("a commit failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_FloorOneCommitPerLegacyDatabase(benchmark::State& state)
{
    CommitOncePerLegacyDatabase(state, 1);
}

void BM_FloorOneCommitPerLegacyDatabaseEightAtOnce(benchmark::State& state)
{
    CommitOncePerLegacyDatabase(state, 8);
}

// A third floor: the legacy profile folders removed after the commit, as the migration must.
void BM_FloorRemoveLegacyProfileFolders(benchmark::State& state)
{
    LegacyBenchData* staged = ReadyLegacyData(state);
    if (!staged)
        return;
    auto& data = *staged;
    for (auto _ : state) {
        data.Stage();
        const std::vector<fs::path> folders = data.StagedProfileFolders();
        const auto start = std::chrono::steady_clock::now();
        std::error_code error;
        for (const fs::path& folder : folders)
            if (fs::remove_all(folder, error) == static_cast<std::uintmax_t>(-1) || error) {
                state.SkipWithError(("removal failed: " + error.message()).c_str());
                return;
            }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

BENCHMARK(BM_MigrateTwentyLegacyProfiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CopyTwentyProfileFoldersWithCpA)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_CopyTwentyProfileFoldersWithCpAThenSync)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_CopyTwentyProfileFoldersWithCpAThenFlushTogether)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
BENCHMARK(BM_FloorOneCommitPerLegacyDatabase)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_FloorOneCommitPerLegacyDatabaseEightAtOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
BENCHMARK(BM_FloorRemoveLegacyProfileFolders)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
namespace {

// The floor beside cp -a's time: the copies flushed together, one commit per legacy database (one
// after the other as the loads run, or side by side as at best they could) and the legacy folders
// removed.
std::string FloorBesideCp(const VelmoorBench::RunTimesReporter& t)
{
    const double cp = t.Seconds("BM_CopyTwentyProfileFoldersWithCpA");
    const double copies = t.Seconds("BM_CopyTwentyProfileFoldersWithCpAThenFlushTogether");
    const double commits = t.Seconds("BM_FloorOneCommitPerLegacyDatabase");
    const double together = t.Seconds("BM_FloorOneCommitPerLegacyDatabaseEightAtOnce");
    const double removal = t.Seconds("BM_FloorRemoveLegacyProfileFolders");
    if (cp <= 0 || copies <= 0 || commits <= 0 || together <= 0 || removal <= 0)
        return {};
    char text[240];
    std::snprintf(text, sizeof text,
                  " (floor: copies flushed together, one commit per legacy database and the old folders removed "
                  "%.2f x its time, %.2f with the commits side by side)",
                  (copies + commits + removal) / cp, (copies + together + removal) / cp);
    return text;
}

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_MigrateTwentyLegacyProfiles", "BM_CopyTwentyProfileFoldersWithCpA", 2,
                                FloorBesideCp(t));
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
