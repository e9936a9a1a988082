// The Mork engine's in-memory side: interning cell values and building rows (50,000 rows of 20
// cells, about the message headers of a large summary file), against an in-memory SQLite table
// taking the same cells through one prepared insert per row; and a long value through a spool,
// whose cost per byte must not grow with the value.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/thunderbird/mork/MorkAtom.h"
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

// An in-memory database with one table, one prepared insert, all inserts in one transaction.
struct SqliteSession {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;

    SqliteSession(const std::string& inCreate, const std::string& inInsert)
    {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, inCreate.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, inInsert.c_str(), -1, &statement, nullptr);
    }
    ~SqliteSession()
    {
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// Times one pass over all cells per iteration. Opening and closing the store or the database,
// preparing the statement and making the column tokens stay outside the timed region. One untimed
// pass first leaves the process heap holding what a pass needs, for either side: otherwise the
// side that runs later reuses pages that the earlier one had the kernel fault in.
template <class Session, class Pass>
void TimePasses(benchmark::State& state, const std::function<std::unique_ptr<Session>()>& inOpen, Pass inPass)
{
    {
        auto warm = inOpen();
        inPass(*warm);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto session = inOpen();
        state.ResumeTiming();
        const bool ok = inPass(*session);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("the store or the database reported an error");
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(CellValues().size()));
}

void BM_MorkInternValues(benchmark::State& state)
{
    const auto& values = CellValues();
    TimePasses<MorkSession>(state, [] { return std::make_unique<MorkSession>(); }, [&](MorkSession& session) {
        for (const std::string& value : values) {
            mdbYarn yarn = YarnFor(value);
            benchmark::DoNotOptimize(session.store->ValueToAtom(&session.env, &yarn, true));
        }
        return session.env.Good();
    });
}
BENCHMARK(BM_MorkInternValues)->Unit(benchmark::kMillisecond);

struct MorkRowSession : MorkSession {
    morkRowSpace* space = nullptr;
    mork_token columns[kColumns] = {};

    MorkRowSession()
    {
        space = store->RowSpaceForScope(&env, 0x80);
        for (int column = 0; column < kColumns; ++column)
            columns[column] = store->NameToToken(&env, ("column" + std::to_string(column)).c_str());
    }
};

void BM_MorkBuildRows(benchmark::State& state)
{
    const auto& values = CellValues();
    TimePasses<MorkRowSession>(state, [] { return std::make_unique<MorkRowSession>(); }, [&](MorkRowSession& session) {
        morkEnv* ev = &session.env;
        size_t next = 0;
        for (int row = 0; row < kRows; ++row) {
            morkRow* record = session.space->CreateRow(ev);
            if (!record)
                return false;
            for (int column = 0; column < kColumns; ++column) {
                mdbYarn yarn = YarnFor(values[next++]);
                record->SetColumnValue(ev, session.columns[column], &yarn, session.store);
            }
        }
        return ev->Good();
    });
}
BENCHMARK(BM_MorkBuildRows)->Unit(benchmark::kMillisecond);

// The same cells through one prepared insert per row of a 20-column table.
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
    TimePasses<SqliteSession>(state, [&] { return std::make_unique<SqliteSession>(create, insert); }, [&](SqliteSession& session) {
        size_t next = 0;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const std::string& value = values[next++];
                sqlite3_bind_text(session.statement, column + 1, value.data(), static_cast<int>(value.size()),
                                  SQLITE_STATIC);
            }
            if (sqlite3_step(session.statement) != SQLITE_DONE)
                return false;
            sqlite3_reset(session.statement);
        }
        return true;
    });
}
BENCHMARK(BM_SqliteInsertSameCells)->Unit(benchmark::kMillisecond);

// The same cells as a table of cells: one prepared insert of (row, column, value) per cell, as a
// store of rows and cells would keep them in SQLite.
void BM_SqliteInsertCellPerRow(benchmark::State& state)
{
    const auto& values = CellValues();
    TimePasses<SqliteSession>(
        state,
        [] {
            return std::make_unique<SqliteSession>("CREATE TABLE cells(row INTEGER, col INTEGER, value TEXT)",
                                                   "INSERT INTO cells VALUES(?, ?, ?)");
        },
        [&](SqliteSession& session) {
            size_t next = 0;
            for (int row = 0; row < kRows; ++row) {
                for (int column = 0; column < kColumns; ++column) {
                    const std::string& value = values[next++];
                    sqlite3_bind_int(session.statement, 1, row);
                    sqlite3_bind_int(session.statement, 2, column);
                    sqlite3_bind_text(session.statement, 3, value.data(), static_cast<int>(value.size()),
                                      SQLITE_STATIC);
                    if (sqlite3_step(session.statement) != SQLITE_DONE)
                        return false;
                    sqlite3_reset(session.statement);
                }
            }
            return true;
        });
}
BENCHMARK(BM_SqliteInsertCellPerRow)->Unit(benchmark::kMillisecond);

// What interning these cells costs at least on this machine: the plainest interner there is (an
// open-addressing table of 16-byte slots, three quarters full at most, values copied into one
// arena, the store's own hash), without anything the store keeps besides (ids, uses, spaces).
// Most of its time is the one cache miss per value on a table of some megabytes; the store's
// interning cannot go below it, so this bounds what the ratio to SQLite can reach.
void BM_BareInternFloor(benchmark::State& state)
{
    struct Slot {
        mork_u4 hash;
        const mork_u1* body;  // the value's size in the 4 bytes before it
    };
    const auto& values = CellValues();
    std::vector<mork_u1> arena(64u << 20);
    for (auto _ : state) {
        size_t used = 0;
        mork_u4 mask = 31;
        mork_u4 count = 0;
        std::vector<Slot> slots(mask + 1);
        for (const std::string& value : values) {
            const auto size = static_cast<mork_u4>(value.size());
            const mork_u4 hash = MorkBodyMapHashBytes(reinterpret_cast<const mork_u1*>(value.data()), size);
            mork_u4 i = hash & mask;
            for (;; i = (i + 1) & mask) {
                const Slot& slot = slots[i];
                if (!slot.body)
                    break;
                mork_u4 stored = 0;
                std::memcpy(&stored, slot.body - 4, 4);
                if (slot.hash == hash && stored == size && std::memcmp(slot.body, value.data(), size) == 0)
                    break;
            }
            if (slots[i].body)
                continue;
            if ((count + 1ull) * 4 > (mask + 1ull) * 3) {
                std::vector<Slot> grown((mask + 1ull) * 2);
                const mork_u4 grownMask = static_cast<mork_u4>(grown.size() - 1);
                for (const Slot& slot : slots) {
                    if (!slot.body)
                        continue;
                    mork_u4 j = slot.hash & grownMask;
                    while (grown[j].body)
                        j = (j + 1) & grownMask;
                    grown[j] = slot;
                }
                slots.swap(grown);
                mask = grownMask;
                for (i = hash & mask; slots[i].body;)
                    i = (i + 1) & mask;
            }
            if (used + 4 + size > arena.size()) {
                state.SkipWithError("arena full");
                return;
            }
            std::memcpy(arena.data() + used, &size, 4);
            std::memcpy(arena.data() + used + 4, value.data(), size);
            slots[i] = Slot{hash, arena.data() + used + 4};
            used = (used + 4 + size + 7) & ~size_t{7};
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_BareInternFloor)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Freed blocks stay with the process instead of going back to the kernel, so each benchmark
    // (and each iteration) finds the heap as warm as the ones before it did.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintNoGoal("the interning and rows beside SQLite taking the same cells, and the spool's "
                              "cost per byte");
    return 0;
}
