// The Mork engine's in-memory side: interning cell values and building rows (50,000 rows of 20
// cells, about the message headers of a large summary file), against an in-memory SQLite table
// taking the same cells through one prepared insert per row; and a long value through a spool,
// whose cost per byte must not grow with the value.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkStream.h"

namespace {

constexpr int kRows = 50000;
constexpr int kColumns = 20;

// A tenth of the values repeat, as senders, flags and dates do in a summary.
const std::vector<std::string>& CellValues()
{
    static const std::vector<std::string> values = [] {
        std::vector<std::string> all;
        all.reserve(static_cast<size_t>(kRows) * kColumns);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                all.push_back("value-" + std::to_string(column) + "-" + std::to_string(row % (kRows / 10)) +
                              (column % 4 == 0 ? "-" + std::to_string(row) : std::string()));
        return all;
    }();
    return values;
}

struct MorkSession {
    orkinHeap heap;
    morkEnv env{morkUsage_kMember, nullptr, nullptr, &heap};
    morkObject factory{morkUsage_kMember, nullptr, 0};
    morkStore* store = nullptr;

    MorkSession()
    {
        store = MorkNewNode<morkStore>(&env, &heap, &factory, &heap);
        store->AddRef();
        store->mStore_CanAutoAssignAtomIdentity = 1;
    }
    ~MorkSession() { store->Release(); }
};

mdbYarn YarnFor(const std::string& inValue)
{
    return mdbYarn{const_cast<char*>(inValue.data()), static_cast<mdb_fill>(inValue.size()),
                   static_cast<mdb_size>(inValue.size()), 0, 0, nullptr};
}

void BM_MorkInternValues(benchmark::State& state)
{
    const auto& values = CellValues();
    for (auto _ : state) {
        MorkSession session;
        for (const std::string& value : values) {
            mdbYarn yarn = YarnFor(value);
            benchmark::DoNotOptimize(session.store->ValueToAtom(&session.env, &yarn, true));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_MorkInternValues)->Unit(benchmark::kMillisecond);

void BM_MorkBuildRows(benchmark::State& state)
{
    const auto& values = CellValues();
    for (auto _ : state) {
        MorkSession session;
        morkEnv* ev = &session.env;
        morkRowSpace* space = session.store->RowSpaceForScope(ev, 0x80);
        mork_token columns[kColumns];
        for (int column = 0; column < kColumns; ++column)
            columns[column] = session.store->NameToToken(ev, ("column" + std::to_string(column)).c_str());
        size_t next = 0;
        for (int row = 0; row < kRows; ++row) {
            morkRow* record = space->CreateRow(ev);
            for (int column = 0; column < kColumns; ++column) {
                mdbYarn yarn = YarnFor(values[next++]);
                record->SetColumnValue(ev, columns[column], &yarn, session.store);
            }
        }
        if (ev->Bad())
            state.SkipWithError("the store reported an error");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_MorkBuildRows)->Unit(benchmark::kMillisecond);

void BM_SqliteInsertSameCells(benchmark::State& state)
{
    const auto& values = CellValues();
    std::string create = "CREATE TABLE cells(id INTEGER PRIMARY KEY";
    std::string insert = "INSERT INTO cells VALUES(NULL";
    for (int column = 0; column < kColumns; ++column) {
        create += ", c" + std::to_string(column) + " TEXT";
        insert += ", ?";
    }
    create += ")";
    insert += ")";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
        size_t next = 0;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const std::string& value = values[next++];
                sqlite3_bind_text(statement, column + 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            }
            if (sqlite3_step(statement) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_SqliteInsertSameCells)->Unit(benchmark::kMillisecond);

// The same cells as a table of cells: one prepared insert of (row, column, value) per cell, as a
// store of rows and cells would keep them in SQLite.
void BM_SqliteInsertCellPerRow(benchmark::State& state)
{
    const auto& values = CellValues();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE cells(row INTEGER, col INTEGER, value TEXT)", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO cells VALUES(?, ?, ?)", -1, &statement, nullptr);
        size_t next = 0;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const std::string& value = values[next++];
                sqlite3_bind_int(statement, 1, row);
                sqlite3_bind_int(statement, 2, column);
                sqlite3_bind_text(statement, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
                if (sqlite3_step(statement) != SQLITE_DONE)
                    state.SkipWithError("insert failed");
                sqlite3_reset(statement);
            }
        }
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_SqliteInsertCellPerRow)->Unit(benchmark::kMillisecond);

// Bytes per second stay level from 1 MB to 10 MB when the spool grows geometrically.
void BM_SpoolLongValue(benchmark::State& state)
{
    const auto length = static_cast<size_t>(state.range(0));
    orkinHeap heap;
    morkEnv env(morkUsage_kMember, nullptr, nullptr, &heap);
    for (auto _ : state) {
        morkCoil coil;
        coil.InitCoil(&env, &heap);
        morkSpool spool(&env, &coil);
        for (size_t i = 0; i < length; ++i)
            spool.Putc(&env, static_cast<mork_u1>(i));
        spool.SyncFill(&env);
        benchmark::DoNotOptimize(coil.mBuf_Fill);
        coil.CloseCoil(&env);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}
BENCHMARK(BM_SpoolLongValue)->Arg(1 << 20)->Arg(4 << 20)->Arg(10 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
