// Shared by the Mork fuzz targets: bytes written to a temporary file, a store loaded from it as
// the database wrapper loads one, and every table, row and cell of a store read into text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "sources/thunderbird/mork/MorkCursorInterfaces.h"
#include "sources/thunderbird/mork/MorkFactory.h"
#include "sources/thunderbird/mork/MorkThumb.h"

namespace MorkFuzz {

inline std::string WriteInput(const uint8_t* data, size_t size)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_mork_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        std::abort();
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            std::abort();
        written += static_cast<size_t>(n);
    }
    close(fd);
    return path;
}

inline nsIMdbFactory* Factory()
{
    static nsIMdbFactory* factory = [] {
        nsIMdbFactory* f = CreateFactory();
        f->AddRef();
        return f;
    }();
    return factory;
}

// Loads the file into a store (null when it is no Mork file or the load fails). A parser that
// takes more steps than bytes can move it along has stopped moving: that is a finding.
inline nsIMdbStore* LoadStore(nsIMdbEnv* env, const std::string& path, size_t size, bool frozen)
{
    nsIMdbFactory* factory = Factory();
    nsIMdbFile* file = nullptr;
    factory->OpenExistingFile(env, nullptr, path.c_str(), frozen ? 1 : 0, &file);
    mdb_bool canOpen = 0;
    if (file)
        factory->CanOpenAsPort(env, file, &canOpen, nullptr);
    nsIMdbThumb* thumb = nullptr;
    if (canOpen) {
        const mdbOpenPolicy policy;
        factory->OpenStoreFromFile(env, nullptr, file, &policy, &thumb);
    }
    if (file)
        file->Release();
    nsIMdbStore* store = nullptr;
    if (!thumb)
        return store;
    const size_t limit = 2 * size + 16;
    mdb_bool done = 0, broken = 0;
    mdb_err err = 0;
    for (size_t steps = 0; !err && !done && !broken; ++steps) {
        if (steps > limit)
            std::abort();
        err = thumb->DoStep(env, nullptr, nullptr, &done, &broken);
    }
    if (!err && done && !broken)
        factory->StoreFromThumb(env, thumb, &store);
    thumb->Release();
    return store;
}

inline std::string RowText(nsIMdbEnv* env, nsIMdbRow* row)
{
    mdbOid oid;
    row->ObjectId(env, &oid);
    std::string text = "[" + std::to_string(oid.mOid_Id) + ":" + std::to_string(oid.mOid_Scope);
    nsIMdbRowCellCursor* cells = nullptr;
    row->OpenCellCursorAt(env, -1, &cells);
    for (; cells;) {
        nsIMdbCell* cell = nullptr;
        mdb_column column = 0;
        mdb_pos pos = -1;
        cells->NextCellHandle(env, &cell, &column, &pos);
        if (!cell)
            break;
        mdbYarn value;
        cell->ValueAlias(env, &value);
        text += " " + std::to_string(column) + "=" +
                std::string(static_cast<const char*>(value.mYarn_Buf ? value.mYarn_Buf : ""), value.mYarn_Fill);
        mdbOid child;
        mdb_bool isRow = 0;
        cell->ChildOid(env, &child, &isRow);
        cell->Release();
    }
    if (cells)
        cells->Release();
    return text + "]";
}

// Every table with its kind and rows, sorted so that map order does not matter.
inline std::string StoreText(nsIMdbEnv* env, nsIMdbStore* store)
{
    std::vector<std::string> tables;
    nsIMdbPortTableCursor* cursor = nullptr;
    store->OpenTableCursor(env, 0, 0, &cursor);
    for (; cursor;) {
        nsIMdbTable* table = nullptr;
        cursor->NextTableHandle(env, &table);
        if (!table)
            break;
        mdbOid oid;
        mdb_kind kind = 0;
        table->ObjectId(env, &oid);
        table->Kind(env, &kind);
        std::string text = "{" + std::to_string(oid.mOid_Id) + ":" + std::to_string(oid.mOid_Scope) + " " +
                           std::to_string(kind) + "}";
        nsIMdbTableRowCursor* rows = nullptr;
        table->OpenRowCursor(env, -1, &rows);
        for (; rows;) {
            nsIMdbRow* row = nullptr;
            mdb_pos pos = -1;
            rows->NextRowHandle(env, &row, &pos);
            if (!row)
                break;
            text += " " + RowText(env, row);
            row->Release();
        }
        if (rows)
            rows->Release();
        table->Release();
        tables.push_back(text);
    }
    if (cursor)
        cursor->Release();
    std::sort(tables.begin(), tables.end());
    std::string all;
    for (const auto& t : tables)
        all += t + "\n";
    return all;
}

}  // namespace MorkFuzz
