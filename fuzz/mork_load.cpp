// A Mork file made of outside bytes, loaded as the database wrapper loads it: the factory's
// header check, an open thumb driven to its end, then every table of the store walked with every
// row and cell read, and the folder and message tables read through their typed accessors.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "sources/thunderbird/mork/MorkCursorInterfaces.h"
#include "sources/thunderbird/mork/MorkFactory.h"
#include "sources/thunderbird/mork/MorkThumb.h"
#include "sources/thunderbird/mork/TBMorkTables.h"

namespace {

std::string WriteInput(const uint8_t* data, size_t size)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_mork_load_XXXXXX";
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

void WalkRow(nsIMdbEnv* env, nsIMdbRow* row)
{
    mdbOid oid;
    row->ObjectId(env, &oid);
    nsIMdbRowCellCursor* cells = nullptr;
    row->OpenCellCursorAt(env, -1, &cells);
    if (!cells)
        return;
    for (;;) {
        nsIMdbCell* cell = nullptr;
        mdb_column column = 0;
        mdb_pos pos = -1;
        cells->NextCellHandle(env, &cell, &column, &pos);
        if (!cell)
            break;
        mdbYarn value;
        cell->ValueAlias(env, &value);
        volatile uint8_t sink = value.mYarn_Fill ? static_cast<const uint8_t*>(value.mYarn_Buf)[value.mYarn_Fill - 1] : 0;
        (void)sink;
        mdbOid child;
        mdb_bool isRow = 0;
        cell->ChildOid(env, &child, &isRow);
        cell->Release();
    }
    cells->Release();
}

void WalkStore(nsIMdbEnv* env, nsIMdbStore* store)
{
    nsIMdbPortTableCursor* tables = nullptr;
    store->OpenTableCursor(env, 0, 0, &tables);
    if (!tables)
        return;
    for (;;) {
        nsIMdbTable* table = nullptr;
        tables->NextTableHandle(env, &table);
        if (!table)
            break;
        nsIMdbTableRowCursor* rows = nullptr;
        table->OpenRowCursor(env, -1, &rows);
        for (; rows;) {
            nsIMdbRow* row = nullptr;
            mdb_pos pos = -1;
            rows->NextRowHandle(env, &row, &pos);
            if (!row)
                break;
            WalkRow(env, row);
            row->Release();
        }
        if (rows)
            rows->Release();
        table->Release();
    }
    tables->Release();
}

void LoadThroughFactory(const std::string& path, size_t size)
{
    static nsIMdbFactory* factory = [] {
        nsIMdbFactory* f = CreateFactory();
        f->AddRef();
        return f;
    }();
    nsIMdbEnv* env = nullptr;
    if (factory->CreateEnvironment(nullptr, &env) || !env)
        std::abort();
    env->SetAutoClear(1);
    nsIMdbFile* file = nullptr;
    factory->OpenExistingFile(env, nullptr, path.c_str(), 1, &file);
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
    if (thumb) {
        // Every step reads at least one byte, and a group start at most rescans to the end:
        // more steps than that is a parser that no longer moves.
        const size_t limit = 2 * size + 16;
        mdb_bool done = 0, broken = 0;
        mdb_err err = 0;
        size_t steps = 0;
        while (!err && !done && !broken) {
            if (++steps > limit)
                std::abort();
            err = thumb->DoStep(env, nullptr, nullptr, &done, &broken);
        }
        nsIMdbStore* store = nullptr;
        if (!err && done && !broken)
            factory->StoreFromThumb(env, thumb, &store);
        thumb->Release();
        if (store) {
            WalkStore(env, store);
            store->Release();
        }
    }
    env->Release();
}

void LoadThroughWrapper(const std::string& path)
{
    try {
        TBMork::MorkDB db(std::u16string(path.begin(), path.end()));
        TBMork::FolderTable folders(db);
        if (folders.HasTable())
            for (const auto& row : folders.GetRows())
                (void)(row->GetKey().size() + row->GetFolderName().size() + row->GetOnlineName().size() +
                       row->GetHierDelim() + row->GetFlags());
        TBMork::MessageHdrTable messages(db);
        if (messages.HasTable())
            for (const auto& row : messages.GetRows())
                (void)(row->GetSubject().size() + row->GetSender().size() + row->GetMessageId().size() +
                       row->GetDate() + row->GetSize() + row->GetFlags() + row->GetMsgOffset() +
                       row->GetOfflineMsgSize() + row->GetStoreToken().size() + row->GetMessageKey());
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WriteInput(data, size);
    LoadThroughFactory(path, size);
    LoadThroughWrapper(path);
    std::remove(path.c_str());
    return 0;
}
