// A store loaded from outside bytes, rewritten whole by the writer and loaded again must read
// the same; then one row changed and committed as an appended group must reload with exactly
// that change.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/MorkFuzzWalk.h"
#include "sources/thunderbird/mork/MorkRowObject.h"
#include "sources/thunderbird/mork/MorkStore.h"

namespace {

// Uses its own environment and store, so the text reflects only what reached the disk. The length
// is measured again because a commit changes it. A failed load yields a marker text, which then
// fails the caller's comparison.
std::string Reload(const std::string& path)
{
    nsIMdbEnv* env = nullptr;
    MorkFuzz::Factory()->CreateEnvironment(nullptr, &env);
    env->SetAutoClear(1);
    FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    nsIMdbStore* store = MorkFuzz::LoadStore(env, path, static_cast<size_t>(size), true);
    std::string text = store ? MorkFuzz::StoreText(env, store) : "<reload failed>";
    if (store)
        store->Release();
    env->Release();
    return text;
}

// Drives a commit thumb to its end, holding a reference meanwhile. An error, a broken thumb or one
// unfinished after 100 steps counts as failure, and the caller then skips the comparison instead
// of aborting.
bool Commit(nsIMdbEnv* env, morkThumb* thumb)
{
    if (!thumb)
        return false;
    thumb->AddRef();
    mdb_bool done = 0, broken = 0;
    mdb_err err = 0;
    for (int steps = 0; steps < 100 && !err && !done && !broken; ++steps)
        err = thumb->DoStep(env, nullptr, nullptr, &done, &broken);
    thumb->Release();
    return !err && done && !broken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = MorkFuzz::WriteInput(data, size);
    nsIMdbEnv* env = nullptr;
    MorkFuzz::Factory()->CreateEnvironment(nullptr, &env);
    env->SetAutoClear(1);
    nsIMdbStore* store = MorkFuzz::LoadStore(env, path, size, false);
    if (store) {
        auto* ev = static_cast<morkEnv*>(env);
        auto* mork = static_cast<morkStore*>(store);
        // Must be taken before the rewrite, since it is the reference for the reloaded file.
        const std::string before = MorkFuzz::StoreText(env, store);
        // The incremental part is nested here so that its group is appended to a file the writer
        // has just produced.
        if (Commit(env, morkThumb::NewRewriteCommitThumb(ev, ev->mEnv_Heap, mork))) {
            if (Reload(path) != before)
                std::abort();
            // One new value in the first row of the first table, appended as a group.
            nsIMdbPortTableCursor* tables = nullptr;
            store->OpenTableCursor(env, 0, 0, &tables);
            nsIMdbTable* table = nullptr;
            if (tables) {
                tables->NextTableHandle(env, &table);
                tables->Release();
            }
            // Stays null when the store has no table or the table has no rows, and the second
            // check is then skipped.
            nsIMdbRow* row = nullptr;
            if (table) {
                nsIMdbTableRowCursor* rows = nullptr;
                // Starting at -1 places the cursor before the first row, so the next call yields
                // row 0.
                table->OpenRowCursor(env, -1, &rows);
                mdb_pos pos = -1;
                if (rows) {
                    rows->NextRowHandle(env, &row, &pos);
                    rows->Release();
                }
                table->Release();
            }
            if (row) {
                // A closing parenthesis would end a Mork value and a dollar sign starts an escape,
                // so this text survives a reload only if the writer escapes it.
                const std::string value = "fuzz)value\n$";
                mdbYarn yarn;
                yarn.mYarn_Buf = const_cast<char*>(value.data());
                yarn.mYarn_Fill = yarn.mYarn_Size = static_cast<mdb_fill>(value.size());
                row->SetColumnValue(env, 0x7A, &yarn);
                row->Release();
                // Read from the store in memory after the change; the reloaded file has to match
                // this text, not the earlier one.
                const std::string changed = MorkFuzz::StoreText(env, store);
                if (Commit(env, morkThumb::NewIncrementalCommitThumb(ev, ev->mEnv_Heap, mork)) &&
                    Reload(path) != changed)
                    std::abort();
            }
        }
        // The store goes before the environment it was opened with.
        store->Release();
    }
    env->Release();
    std::remove(path.c_str());
    return 0;
}
