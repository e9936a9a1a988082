// Preference reads and writes through AppPreferences (which prepares every statement afresh)
// side by side with raw SQLite on a cached prepared statement, on the same kind of connection.

#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <filesystem>
#include <string>
#include <unistd.h>

#include <sqlite3.h>

#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/SQLiteConnection.h"

using DraveneCommon::AppPreferences;

namespace {

// Each benchmark builds its own BenchDatabase, which opens a connection, lets AppPreferences open
// on it and fills the keys. The AppPreferences side calls GetString or SetString, while the raw
// side prepares one statement on the same connection and resets, binds and steps it per iteration.
// Both sides walk the keys in the same order and build the key text inside the timed loop, so that
// cost falls on both.
constexpr int kKeys = 64;

std::string Key(int i)
{
    return "com.orvane.bench.key" + std::to_string(i);
}

// One connection with a filled preference table: in memory, or a file on disk (every write then
// pays for its journal and sync, as the ".preferences" file does).
class BenchDatabase {
public:
    explicit BenchDatabase(bool onDisk)
    {
        if (onDisk) {
            // path_ stays empty for the in-memory case, and the destructor uses that to know
            // whether there are files to delete.
            path_ = std::filesystem::temp_directory_path() /
                    ("velmoor-prefs-bench-" + std::to_string(::getpid()) + ".db");
            std::filesystem::remove(path_);
        }
        DraveneCommon::SQLiteOpenDatabase(onDisk ? path_.string() : ":memory:", 0, &db_);
        preferences_.Open(db_, "");
        // Every key the read benchmarks ask for exists before timing starts, so a missing row
        // counts as an error there.
        for (int i = 0; i < kKeys; ++i)
            preferences_.SetString(Key(i), "value " + std::to_string(i));
    }
    ~BenchDatabase()
    {
        // sqlite3_close refuses to close while a prepared statement is still open on the
        // connection. The preferences are closed first, and the raw benchmarks finalize their
        // statement before this destructor runs.
        preferences_.Close();
        sqlite3_close(db_);
        if (!path_.empty()) {
            std::filesystem::remove(path_);
            std::filesystem::remove(path_.string() + "-journal");
        }
    }
    // The connection stays owned by BenchDatabase; callers must not close it.
    sqlite3* Db() const { return db_; }
    AppPreferences& Preferences() { return preferences_; }

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    AppPreferences preferences_;
};

void BM_AppPreferencesGet(benchmark::State& state)
{
    BenchDatabase db(false);
    std::string value;
    int i = 0;
    for (auto _ : state) {
        // i counts on while the key wraps: iteration 63 reads key63, iteration 64 reads key0
        // again.
        if (db.Preferences().GetString(Key(i++ % kKeys), value) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RawSQLiteGet(benchmark::State& state)
{
    BenchDatabase db(false);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.Db(), "SELECT VALUE FROM `AppPreferences` WHERE KEY=?1;", -1, &statement, nullptr);
    std::string value;
    int i = 0;
    for (auto _ : state) {
        const std::string key = Key(i++ % kKeys);
        // A statement that has been stepped must be reset before SQLite accepts new bindings.
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_ROW)
            state.SkipWithError("read failed");
        // The column's memory is valid only until the statement is next stepped, reset or
        // finalized, so the value is copied out, as GetString also leaves its result in a string.
        value.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                     static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        benchmark::DoNotOptimize(value.data());
    }
    sqlite3_finalize(statement);
    state.SetItemsProcessed(state.iterations());
}

void BM_AppPreferencesSet(benchmark::State& state)
{
    BenchDatabase db(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        // The value is the running count, not the key's number: iteration 70 writes "70" to key6.
        if (db.Preferences().SetString(Key(i % kKeys), std::to_string(i)) != 0)
            state.SkipWithError("write failed");
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RawSQLiteSet(benchmark::State& state)
{
    BenchDatabase db(state.range(0) != 0);
    sqlite3_stmt* statement = nullptr;
    // Without a column list the values fill the table's columns in order: NULL, then the key, then
    // the value.
    sqlite3_prepare_v2(db.Db(), "INSERT OR REPLACE INTO `AppPreferences` VALUES(NULL, ?1, ?2)", -1, &statement,
                       nullptr);
    int i = 0;
    for (auto _ : state) {
        const std::string key = Key(i % kKeys);
        const std::string value = std::to_string(i);
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(statement, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        // No transaction is opened around the loop, so the cost of committing falls on the single
        // write.
        if (sqlite3_step(statement) != SQLITE_DONE)
            state.SkipWithError("write failed");
        ++i;
    }
    sqlite3_finalize(statement);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_AppPreferencesGet);
BENCHMARK(BM_RawSQLiteGet);
// Argument: 0 in memory, 1 on disk.
BENCHMARK(BM_AppPreferencesSet)->Arg(0)->Arg(1);
BENCHMARK(BM_RawSQLiteSet)->Arg(0)->Arg(1);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("preference reads and writes beside raw SQLite on a prepared statement");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
