// Loads Mork text through the factory and an open thumb, as the database wrapper does, and
// prints a loaded store's tables and rows in a stable text form.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sources/thunderbird/mork/MorkCursorInterfaces.h"
#include "sources/thunderbird/mork/MorkFactory.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkThumb.h"
#include "tests/sources/thunderbird/mork/MorkTestSupport.h"
#include "tests/support/TempDir.h"

namespace MorkTest {

inline const std::string kHeader = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";

// A factory, an environment with a recording hook, and at most one loaded store.
class Loader {
public:
    nsIMdbFactory* factory = CreateFactory();
    nsIMdbEnv* env = nullptr;
    RecordingHook hook;
    nsIMdbStore* store = nullptr;
    VelmoorTest::TempDir dir;

    Loader()
    {
        factory->AddRef();
        factory->CreateEnvironment(nullptr, &env);
        env->SetErrorHook(&hook);
        // As the database wrapper does: every call starts with a clean error count.
        env->SetAutoClear(1);
    }
    ~Loader()
    {
        if (store)
            store->Release();
        env->Release();
        factory->Release();
    }
    morkEnv* ev() { return static_cast<morkEnv*>(env); }
    morkStore* Store() { return static_cast<morkStore*>(store); }

    nsIMdbFile* OpenFile(const std::string& inBytes, const char* inName = "t.mork")
    {
        const auto path = dir.WriteFile(inName, inBytes);
        nsIMdbFile* file = nullptr;
        factory->OpenExistingFile(env, nullptr, path.string().c_str(), 1, &file);
        return file;
    }

    // Loads the text (the header is put in front); true when the load ended done, not broken.
    bool Load(const std::string& inBody, bool inWithHeader = true)
    {
        return LoadFile(OpenFile((inWithHeader ? kHeader : std::string()) + inBody));
    }

    // Loads a file that stays open for writing, so the store can be committed to it.
    bool LoadWritable(const std::filesystem::path& inPath)
    {
        nsIMdbFile* file = nullptr;
        factory->OpenExistingFile(env, nullptr, inPath.string().c_str(), 0, &file);
        return LoadFile(file);
    }

    // Drives a commit thumb to its end; true when it finished unbroken.
    bool Commit(morkThumb* ioThumb)
    {
        if (!ioThumb)
            return false;
        ioThumb->AddRef();
        mdb_bool done = 0, broken = 0;
        mdb_err err = 0;
        for (int steps = 0; steps < 100 && !err && !done && !broken; ++steps)
            err = ioThumb->DoStep(env, nullptr, nullptr, &done, &broken);
        ioThumb->Release();
        return !err && done && !broken;
    }

    bool LoadFile(nsIMdbFile* file)
    {
        if (!file)
            return false;
        const mdbOpenPolicy policy;
        nsIMdbThumb* thumb = nullptr;
        factory->OpenStoreFromFile(env, nullptr, file, &policy, &thumb);
        file->Release();
        if (!thumb)
            return false;
        mdb_bool done = 0, broken = 0;
        mdb_err err = 0;
        // Every step reads one item; a bound keeps a fault from looping forever.
        for (int steps = 0; steps < 100000 && !err && !done && !broken; ++steps)
            err = thumb->DoStep(env, nullptr, nullptr, &done, &broken);
        if (!err && done && !broken)
            err = factory->StoreFromThumb(env, thumb, &store);
        thumb->Release();
        return !err && done && !broken && store;
    }

    bool HasError(const std::string& inText) const
    {
        return std::find(hook.errors.begin(), hook.errors.end(), inText) != hook.errors.end();
    }
    bool HasWarning(const std::string& inText) const
    {
        return std::find(hook.warnings.begin(), hook.warnings.end(), inText) != hook.warnings.end();
    }

    std::string TokenName(mdb_token inToken)
    {
        char buffer[256];
        mdbYarn yarn;
        yarn.mYarn_Buf = buffer;
        yarn.mYarn_Size = sizeof buffer;
        store->TokenToName(env, inToken, &yarn);
        return std::string(buffer, yarn.mYarn_Fill);
    }

    // "row id:scope name=value ..." with cells in row order, read through a cell cursor.
    std::string RowText(nsIMdbRow* ioRow)
    {
        mdbOid oid;
        ioRow->ObjectId(env, &oid);
        std::string text = "[" + Hex(oid.mOid_Id) + ":" + TokenName(oid.mOid_Scope);
        nsIMdbRowCellCursor* cells = nullptr;
        ioRow->OpenCellCursorAt(env, -1, &cells);
        for (;;) {
            nsIMdbCell* cell = nullptr;
            mdb_column column = 0;
            mdb_pos pos = -1;
            cells->NextCellHandle(env, &cell, &column, &pos);
            if (!cell)
                break;
            mdbYarn value;
            cell->ValueAlias(env, &value);
            text += " " + TokenName(column) + "=" + TextOf(value);
            cell->Release();
        }
        cells->Release();
        return text + "]";
    }

    // One line per table, "{id:scope kind} rows...", sorted, so map order does not matter.
    std::string Dump()
    {
        if (!store)
            return "<no store>";
        std::vector<std::string> tables;
        nsIMdbPortTableCursor* cursor = nullptr;
        store->OpenTableCursor(env, 0, 0, &cursor);
        for (;;) {
            nsIMdbTable* table = nullptr;
            cursor->NextTableHandle(env, &table);
            if (!table)
                break;
            mdbOid oid;
            mdb_kind kind = 0;
            table->ObjectId(env, &oid);
            table->Kind(env, &kind);
            std::string text = "{" + Hex(oid.mOid_Id) + ":" + TokenName(oid.mOid_Scope) + " " + TokenName(kind) + "}";
            nsIMdbTableRowCursor* rows = nullptr;
            table->OpenRowCursor(env, -1, &rows);
            for (;;) {
                nsIMdbRow* row = nullptr;
                mdb_pos pos = -1;
                rows->NextRowHandle(env, &row, &pos);
                if (!row)
                    break;
                text += " " + RowText(row);
                row->Release();
            }
            rows->Release();
            table->Release();
            tables.push_back(text);
        }
        cursor->Release();
        std::sort(tables.begin(), tables.end());
        std::string all;
        for (const auto& t : tables)
            all += (all.empty() ? "" : "\n") + t;
        return all;
    }

    static std::string Hex(mork_u4 inValue)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X", inValue);
        return buffer;
    }
};

}  // namespace MorkTest
