// The Mork engine's in-memory side driven by outside bytes: the bytes are read back through a
// buffered read stream over a C stream (with put-backs, seeks and block reads, and must come back
// unchanged), and they also script a store: names, values, aliases, rows, cells, indexes and
// tables made, changed and removed in the order the input picks. The store is then closed and
// everything must have been given back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStdioFile.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkStream.h"
#include "sources/thunderbird/mork/MorkTable.h"

namespace {

// Turns the fuzz input into a stream of small choices for Script. It borrows the buffer, so the
// input must outlive it, and the read position only moves forward.
class ByteScript {
public:
    ByteScript(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    // Past the end this gives 0 instead of failing, so a step that starts on the last input byte
    // still gets all its operands.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Small() { return Byte() % 16; }
    // The first byte sets a length of 0 to 23 and the characters follow, fewer if the input runs
    // out: a length byte of 27 asks for 3. Zero bytes can occur inside the text.
    std::string Text()
    {
        const size_t length = Byte() % 24;
        std::string text;
        for (size_t i = 0; i < length && !Done(); ++i)
            text += static_cast<char>(Byte());
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The value of the byte just read picks the next operation, so the input steers its own reading. A
// byte that is put back and read again is added to seen only once, which keeps the final
// comparison exact.
void ReadBack(morkEnv* ev, orkinHeap* heap, const uint8_t* data, size_t size)
{
    // data[0] and data[size / 2] are read below, so an empty input has to leave here.
    if (size == 0)
        return;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream)
        return;
    auto* file = MorkNewNode<morkStdioFile>(ev, heap, heap, stream, "input", true);
    file->AddRef();
    // The first input byte sets a buffer of 512 to 2297 bytes (10 gives 582), which moves the
    // points where the buffer has to be refilled.
    auto* reader = MorkNewNode<morkStream>(ev, heap, static_cast<nsIMdbFile*>(file), 512u + data[0] * 7u, true);
    reader->AddRef();
    std::vector<uint8_t> seen;
    nsIMdbEnv* mev = ev->AsMdbEnv();
    for (int c = reader->Getc(ev); c != morkStream_kEof && ev->Good(); c = reader->Getc(ev)) {
        seen.push_back(static_cast<uint8_t>(c));
        if (c > 0 && c % 7 == 0) {
            reader->Ungetc(c);
            if (reader->Getc(ev) != c)
                std::abort();
        }
        // c is at most 255, so the request fits in block. Byte 58 asks for up to 58 bytes and 0
        // asks for none; 203, a multiple of both 7 and 29, reads a block straight after a
        // put-back. Near the end count may be less than what was asked for.
        if (c % 29 == 0) {
            uint8_t block[300];
            mdb_size count = 0;
            reader->Read(mev, block, c % 300, &count);
            seen.insert(seen.end(), block, block + count);
        }
    }
    // An error that ends the loop early leaves seen short, so it aborts here as well.
    if (seen.size() != size || std::memcmp(seen.data(), data, size) != 0)
        std::abort();
    mork_u4 pos = 0;
    reader->Seek(mev, static_cast<mork_u4>(size / 2), &pos);
    if (ev->Good() && reader->Getc(ev) != data[size / 2])
        std::abort();
    // This target lies beyond the end. The outcome is not checked, and an error it raises is
    // cleared on the next line.
    reader->Seek(mev, static_cast<mork_u4>(size + 1), &pos);
    ev->ClearMorkErrorsAndWarnings();
    // Torn down in reverse order of creation: the reader works on the file object, which works on
    // the C stream.
    reader->Release();
    file->Release();
    std::fclose(stream);
}

// Interprets the input as steps against one store. Each turn consumes at least the scope byte, so
// the loop ends with the input. Steps share the rows, tables and columns collected so far, which
// lets later ones act on objects made earlier.
void Script(morkEnv* ev, orkinHeap* heap, morkObject* factory, const uint8_t* data, size_t size)
{
    morkStore* store = MorkNewNode<morkStore>(ev, heap, factory, heap);
    store->AddRef();
    store->mStore_CanAutoAssignAtomIdentity = 1;
    ByteScript script(data, size);
    // Plain pointers without a reference of their own; they are used only while the store is open.
    std::vector<morkRow*> rows;
    std::vector<morkTable*> tables;
    // Starts non-empty and only grows, so pickColumn has no modulo by zero to guard against.
    std::vector<mork_token> columns{'a', 'b'};
    morkCoil coil;
    coil.InitCoil(ev, heap);
    morkSpool spool(ev, &coil);
    nsIMdbEnv* mev = ev->AsMdbEnv();
    // With no rows yet this returns null without consuming a byte, so callers test the result.
    auto pickRow = [&]() { return rows.empty() ? nullptr : rows[script.Byte() % rows.size()]; };
    auto pickColumn = [&]() { return columns[script.Byte() % columns.size()]; };
    while (!script.Done()) {
        // Three scopes, 0x80 to 0x82, keep collisions frequent. The byte is consumed even by steps
        // that ignore the scope.
        const mork_scope scope = 0x80 + script.Small() % 3;
        switch (script.Byte() % 16) {
        case 0: {
            const std::string name = script.Text();
            mdb_token token = 0;
            store->NameToToken(mev, name.c_str(), &token);
            // A zero token means no name was registered, so it must not become a column.
            if (token)
                columns.push_back(token);
            break;
        }
        case 1: {
            // A control byte below 8 adds 1100 characters, for a value of up to 1123 bytes. The
            // yarn points into value, which therefore has to live until the call returns.
            const std::string value = script.Text() + std::string(script.Byte() < 8 ? 1100 : 0, 'v');
            mdbYarn yarn{const_cast<char*>(value.data()), static_cast<mdb_fill>(value.size()),
                         static_cast<mdb_size>(value.size()), 0, script.Small() == 0 ? 1u : 0u, nullptr};
            store->ValueToAtom(ev, &yarn, true);
            break;
        }
        case 2: {
            const std::string value = script.Text();
            mdbYarn yarn{const_cast<char*>(value.data()), static_cast<mdb_fill>(value.size()),
                         static_cast<mdb_size>(value.size()), 0, 0, nullptr};
            morkMid mid;
            // Ids run from 0x80 to 0x17F, in either the 'v' scope or the one chosen for this step,
            // so the same alias can come up again with another value.
            mid.mMid_Oid = mdbOid{script.Byte() % 2 ? 'v' : scope, 0x80u + script.Byte()};
            mid.mMid_Buf = &yarn;
            store->InternAlias(ev, mid, 0);
            break;
        }
        case 3:
            if (morkRow* row = store->NewRowInScope(ev, scope))
                rows.push_back(row);
            break;
        case 4:
            // The added 1 gives ids 1 to 256, so zero is not requested. Repeating a scope and id
            // asks for a row that may already exist.
            if (morkRow* row = store->NewRowWithOidInternal(ev, mdbOid{scope, script.Byte() + 1u}))
                rows.push_back(row);
            break;
        case 5:
            if (morkRow* row = pickRow()) {
                const std::string value = script.Text();
                mdbYarn yarn{const_cast<char*>(value.data()), static_cast<mdb_fill>(value.size()),
                             static_cast<mdb_size>(value.size()), 0, 0, nullptr};
                row->SetColumnValue(ev, pickColumn(), &yarn, store);
            }
            break;
        case 6:
            if (morkRow* row = pickRow())
                row->RemoveColumn(ev, pickColumn());
            break;
        case 7:
            if (morkRow* row = pickRow())
                row->RemoveAllColumns(ev);
            break;
        case 8:
            if (morkRowSpace* space = store->RowSpaceForScope(ev, scope))
                if (morkTable* table = space->CreateTable(ev, 0x90 + script.Small(), script.Byte() % 2, nullptr))
                    tables.push_back(table);
            break;
        case 9:
            // The emptiness test must come before the modulo. Row and table are picked
            // independently, so their scopes may differ and the row may already be in the table.
            if (!tables.empty())
                if (morkRow* row = pickRow())
                    tables[script.Byte() % tables.size()]->InsertRow(ev, row);
            break;
        case 10:
            if (!tables.empty())
                if (morkRow* row = pickRow())
                    tables[script.Byte() % tables.size()]->RemoveRow(ev, row);
            break;
        case 11:
            // Both positions are 0 to 15 and are not limited to the table's length, and the row
            // need not belong to the table.
            if (!tables.empty())
                if (morkRow* row = pickRow())
                    tables[script.Byte() % tables.size()]->RelocateRow(ev, row, script.Small(), script.Small());
            break;
        case 12:
            if (morkRowSpace* space = store->RowSpaceForScope(ev, scope)) {
                const std::string value = script.Text();
                mdbYarn yarn{const_cast<char*>(value.data()), static_cast<mdb_fill>(value.size()),
                             static_cast<mdb_size>(value.size()), 0, 0, nullptr};
                space->RowByColumnValue(ev, pickColumn(), &yarn);
            }
            break;
        case 13: {
            // Names made by case 0 can have up to 23 characters, while this yarn has 8 bytes and
            // no grow function, so longer ones have to be cut.
            char buffer[8];
            mdbYarn yarn{buffer, 0, sizeof buffer, 0, 0, nullptr};
            store->TokenToYarn(ev, pickColumn(), &yarn);
            break;
        }
        case 14:
            if (!tables.empty()) {
                mdbOid oid;
                tables[script.Byte() % tables.size()]->MetaRow(ev, nullptr, &oid);
            }
            if (script.Byte() % 4 == 0) {
                store->mStore_CanDirty = store->mStore_CanDirty ? 0 : 1;
                store->SetCanDirtyEverywhere(ev, store->mStore_CanDirty);
            }
            break;
        default:
            // Reached only for 15. It writes up to 10200 bytes into a spool that persists between
            // steps; a count byte of 2 writes 80 bytes, valued 80 down to 1.
            for (uint32_t i = script.Byte() * 40u; i > 0; --i)
                spool.Putc(ev, static_cast<mork_u1>(i));
            // The position, 0 to 255, may lie beyond what has been written, and later steps carry
            // on from there.
            if (script.Byte() % 3 == 0)
                spool.SeekSpool(ev, script.Byte());
            break;
        }
        // A failed step leaves the environment bad; the next step starts clean, as the
        // wrapper's auto-clearing environment does.
        ev->ClearMorkErrorsAndWarnings();
    }
    coil.CloseCoil(ev);
    store->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declaration order matters: the environment uses the heap, so it has to be destroyed first.
    orkinHeap heap;
    morkEnv env(morkUsage_kMember, nullptr, nullptr, &heap);
    morkObject factory(morkUsage_kMember, nullptr, 0);
    ReadBack(&env, &heap, data, size);
    env.ClearMorkErrorsAndWarnings();
    Script(&env, &heap, &factory, data, size);
    return 0;
}
