#include "sources/thunderbird/mork/MorkCursors.h"

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowObject.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkTable.h"

namespace MorkCursorHelpers {

// The environment of a call, or null for anything that is not one.
morkEnv* CallEnv(nsIMdbEnv* mev)
{
    return morkEnv::FromMdbEnv(mev);
}

mdb_err ResultOf(morkEnv* ev)
{
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

}  // namespace MorkCursorHelpers

using namespace MorkCursorHelpers;

// ---- morkCursor

morkCursor::morkCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap) : morkObject(ev, inUsage, ioHeap, 0)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kCursor;
}

morkCursor::~morkCursor()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkCursor::CloseBody(morkEnv* ev)
{
    mCursor_Seed = 0;
    mCursor_Pos = -1;
    morkObject::CloseBody(ev);
}

void* morkCursor::ClassInterface(const mdbIID& inIID)
{
    return inIID == kIMdbCursorIID ? static_cast<nsIMdbCursor*>(this) : nullptr;
}

mdb_err morkCursor::CursorCount(nsIMdbEnv*, mdb_count*)
{
    return morkResult_kNotImplemented;
}
mdb_err morkCursor::CursorSeed(nsIMdbEnv*, mdb_seed*)
{
    return morkResult_kNotImplemented;
}
mdb_err morkCursor::SetPosition(nsIMdbEnv*, mdb_pos)
{
    return morkResult_kNotImplemented;
}
mdb_err morkCursor::Position(nsIMdbEnv*, mdb_pos*)
{
    return morkResult_kNotImplemented;
}
mdb_err morkCursor::SetFailOnSeedChange(nsIMdbEnv*, mdb_bool)
{
    return morkResult_kNotImplemented;
}
mdb_err morkCursor::FailsOnSeedChange(nsIMdbEnv*, mdb_bool*)
{
    return morkResult_kNotImplemented;
}

// ---- morkTableRowCursor

morkTableRowCursor::morkTableRowCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkTable* ioTable,
                                       mork_pos inPos)
    : morkCursor(ev, inUsage, ioHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioTable) {
        ev->NilPointerError();
        return;
    }
    mCursor_Pos = inPos;
    mCursor_Seed = ioTable->mTable_RowArray.mArray_Seed;
    AssignNodeRef<morkTable>(ev, ioTable, &mTableRowCursor_Table);
    if (ev->Good())
        mNode_Derived = morkDerived_kTableRowCursor;
}

morkTableRowCursor::~morkTableRowCursor()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkTableRowCursor::CloseBody(morkEnv* ev)
{
    AssignNodeRef<morkTable>(ev, nullptr, &mTableRowCursor_Table);
    morkCursor::CloseBody(ev);
}

void* morkTableRowCursor::ClassInterface(const mdbIID& inIID)
{
    if (inIID == kIMdbTableRowCursorIID)
        return static_cast<nsIMdbTableRowCursor*>(this);
    return morkCursor::ClassInterface(inIID);
}

mork_count morkTableRowCursor::RowsInTable() const
{
    return mTableRowCursor_Table ? mTableRowCursor_Table->GetRowCount() : 0;
}

morkRow* morkTableRowCursor::RowAtCandidate(morkEnv* ev, mork_pos inCandidate, mdbOid* outOid, mork_pos* outPos)
{
    *outOid = mdbOid{0, morkId_kMinusOne};
    morkTable* table = mTableRowCursor_Table;
    if (!table) {
        ev->NilPointerError();
        *outPos = -1;
        return nullptr;
    }
    if (!table->IsOpenNode()) {
        ev->NonOpenNodeError();
        *outPos = -1;
        return nullptr;
    }
    *outPos = inCandidate;
    if (inCandidate < 0 || static_cast<mork_count>(inCandidate) >= table->GetRowCount())
        return nullptr;
    mCursor_Pos = inCandidate;
    auto* row = static_cast<morkRow*>(table->mTable_RowArray.At(inCandidate));
    if (!row) {
        ev->NilPointerError();
        return nullptr;
    }
    if (!row->IsRow()) {
        ev->NewError("non morkRow");
        return nullptr;
    }
    *outOid = row->mRow_Oid;
    return row;
}

morkRow* morkTableRowCursor::ForwardRow(morkEnv* ev, mdbOid* outOid, mork_pos* outPos)
{
    return RowAtCandidate(ev, mCursor_Pos < 0 ? 0 : mCursor_Pos + 1, outOid, outPos);
}

morkRow* morkTableRowCursor::BackwardRow(morkEnv* ev, mdbOid* outOid, mork_pos* outPos)
{
    return RowAtCandidate(ev, mCursor_Pos - 1, outOid, outPos);
}

mdb_err morkTableRowCursor::CursorCount(nsIMdbEnv* mev, mdb_count* outCount)
{
    morkEnv* ev = CallEnv(mev);
    if (outCount)
        *outCount = ev ? RowsInTable() : 0;
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::SetPosition(nsIMdbEnv* mev, mdb_pos inPos)
{
    morkEnv* ev = CallEnv(mev);
    if (ev)
        mCursor_Pos = inPos;
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::Position(nsIMdbEnv* mev, mdb_pos* outPos)
{
    morkEnv* ev = CallEnv(mev);
    if (outPos)
        *outPos = ev ? mCursor_Pos : -1;
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::SetFailOnSeedChange(nsIMdbEnv* mev, mdb_bool inFail)
{
    morkEnv* ev = CallEnv(mev);
    if (ev)
        mCursor_DoFailOnSeedOutOfSync = inFail;
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::FailsOnSeedChange(nsIMdbEnv* mev, mdb_bool* outFail)
{
    if (!outFail)
        return morkResult_kInvalidArg;
    morkEnv* ev = CallEnv(mev);
    *outFail = ev ? mCursor_DoFailOnSeedOutOfSync : 0;
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::CursorTable(nsIMdbEnv* mev, nsIMdbTable** outTable)
{
    morkEnv* ev = CallEnv(mev);
    nsIMdbTable* table = nullptr;
    if (ev && mTableRowCursor_Table) {
        table = mTableRowCursor_Table->TableInterface();
        table->AddRef();
    }
    if (outTable)
        *outTable = table;
    else if (table)
        table->Release();
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::MayRepeatRows(nsIMdbEnv* mev, mdb_bool* outCanHaveDups)
{
    morkEnv* ev = CallEnv(mev);
    if (outCanHaveDups)
        *outCanHaveDups = 0;
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::UniqueCursor(nsIMdbEnv* mev, nsIMdbTableRowCursor** outCursor)
{
    morkEnv* ev = CallEnv(mev);
    nsIMdbTableRowCursor* cursor = nullptr;
    if (ev) {
        cursor = RowCursorInterface();
        cursor->AddRef();
    }
    if (outCursor)
        *outCursor = cursor;
    else if (cursor)
        cursor->Release();
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::RowIdStep(nsIMdbEnv* mev, bool inForward, mdbOid* outOid, mdb_pos* outRowPos)
{
    morkEnv* ev = CallEnv(mev);
    mork_pos pos = -1;
    if (ev) {
        if (!outOid) {
            ev->NilPointerError();
        } else if (inForward) {
            ForwardRow(ev, outOid, &pos);
        } else {
            BackwardRow(ev, outOid, &pos);
        }
    }
    if (outRowPos)
        *outRowPos = pos;
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::RowHandleStep(nsIMdbEnv* mev, bool inForward, nsIMdbRow** outRow, mdb_pos* outRowPos)
{
    morkEnv* ev = CallEnv(mev);
    mork_pos pos = -1;
    nsIMdbRow* handle = nullptr;
    if (ev) {
        mdbOid oid;
        morkRow* row = inForward ? ForwardRow(ev, &oid, &pos) : BackwardRow(ev, &oid, &pos);
        if (row && ev->Good()) {
            if (morkRowObject* object = morkRowObject::GetRowHandle(ev, row, row->OwningStore(ev)))
                handle = object->RowInterface();
        }
    }
    if (outRowPos)
        *outRowPos = pos;
    if (outRow)
        *outRow = handle;
    else if (handle)
        handle->Release();
    return ResultOf(ev);
}

mdb_err morkTableRowCursor::NextRowId(nsIMdbEnv* mev, mdbOid* outOid, mdb_pos* outRowPos)
{
    return RowIdStep(mev, true, outOid, outRowPos);
}

mdb_err morkTableRowCursor::NextRowHandle(nsIMdbEnv* mev, nsIMdbRow** outRow, mdb_pos* outRowPos)
{
    return RowHandleStep(mev, true, outRow, outRowPos);
}

mdb_err morkTableRowCursor::PrevRowId(nsIMdbEnv* mev, mdbOid* outOid, mdb_pos* outRowPos)
{
    return RowIdStep(mev, false, outOid, outRowPos);
}

mdb_err morkTableRowCursor::PrevRowHandle(nsIMdbEnv* mev, nsIMdbRow** outRow, mdb_pos* outRowPos)
{
    return RowHandleStep(mev, false, outRow, outRowPos);
}

// The table's slot that makes the cursor.
mdb_err morkTable::OpenRowCursor(nsIMdbEnv* mev, mdb_pos inPos, nsIMdbTableRowCursor** outCursor)
{
    morkEnv* ev = CallEnv(mev);
    nsIMdbTableRowCursor* result = nullptr;
    if (ev && mTable_Store) {
        auto* cursor = MorkNewNode<morkTableRowCursor>(ev, mTable_Store->mPort_Heap, this, inPos);
        if (cursor && ev->Bad()) {
            MorkDeleteNode(ev, cursor);
            cursor = nullptr;
        }
        if (cursor) {
            cursor->AddRef();
            result = cursor->RowCursorInterface();
        }
    } else if (ev) {
        ev->NilPointerError();
    }
    if (outCursor)
        *outCursor = result;
    else if (result)
        result->Release();
    return ResultOf(ev);
}

// ---- morkRowCellCursor

morkRowCellCursor::morkRowCellCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkRowObject* ioRowObject)
    : morkCursor(ev, inUsage, ioHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioRowObject) {
        ev->NilPointerError();
        return;
    }
    morkRow* row = ioRowObject->mRowObject_Row;
    if (!row) {
        ev->NewError("nil mRowObject_Row");
        return;
    }
    if (!MorkCheckRow(ev, row))
        return;
    mCursor_Seed = row->mRow_Seed;
    ioRowObject->AddRef();
    mRowCellCursor_RowObject = ioRowObject;
    mRowCellCursor_Col = 0;
    mNode_Derived = morkDerived_kRowCellCursor;
}

morkRowCellCursor::~morkRowCellCursor()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkRowCellCursor::CloseBody(morkEnv* ev)
{
    if (morkRowObject* handle = mRowCellCursor_RowObject) {
        mRowCellCursor_RowObject = nullptr;
        handle->Release();
    }
    morkCursor::CloseBody(ev);
}

void* morkRowCellCursor::ClassInterface(const mdbIID& inIID)
{
    if (inIID == kIMdbRowCellCursorIID)
        return static_cast<nsIMdbRowCellCursor*>(this);
    return morkCursor::ClassInterface(inIID);
}

morkRowCellCursor* morkRowCellCursor::OpenCellCursor(morkEnv* ev, morkRowObject* ioRowObject, mork_pos inPos)
{
    if (!MorkEnvGood(ev))
        return nullptr;
    auto* cursor = MorkNewNode<morkRowCellCursor>(ev, ev->mEnv_Heap, ioRowObject);
    if (!cursor)
        return nullptr;
    if (ev->Bad()) {
        MorkDeleteNode(ev, cursor);
        return nullptr;
    }
    cursor->mRowCellCursor_Col = inPos;
    cursor->AddRef();
    return cursor;
}

mdb_err morkRowCellCursor::AttachRow(nsIMdbEnv* mev, nsIMdbRow* ioRow)
{
    morkEnv* ev = CallEnv(mev);
    if (!ev)
        return morkResult_kFailure;
    auto* handle = ioRow ? dynamic_cast<morkRowObject*>(ioRow) : nullptr;
    morkRow* row = handle ? handle->mRowObject_Row : nullptr;
    morkStore* store = row ? row->OwningStore(ev) : nullptr;
    if (!store) {
        ev->NilPointerError();
        return ev->mEnv_ErrorCode;
    }
    morkRowObject* rowHandle = morkRowObject::GetRowHandle(ev, row, store);
    if (!rowHandle)
        return ev->mEnv_ErrorCode;
    if (morkRowObject* old = mRowCellCursor_RowObject)
        old->Release();
    mRowCellCursor_RowObject = rowHandle;
    mCursor_Seed = row->mRow_Seed;
    mork_pos pos = -1;
    if (!row->FindCell(ev, static_cast<mork_column>(mRowCellCursor_Col), &pos))
        pos = -1;
    mCursor_Pos = pos;
    return ev->mEnv_ErrorCode;
}

mdb_err morkRowCellCursor::CursorRowHandle(nsIMdbEnv* mev, nsIMdbRow** outRow)
{
    morkEnv* ev = CallEnv(mev);
    nsIMdbRow* row = nullptr;
    if (ev && mRowCellCursor_RowObject) {
        row = mRowCellCursor_RowObject->RowInterface();
        row->AddRef();
    }
    if (outRow)
        *outRow = row;
    else if (row)
        row->Release();
    return ResultOf(ev);
}

mdb_err morkRowCellCursor::CellAtCursor(nsIMdbEnv* mev, mdb_column* outColumn, mdb_pos* outPos, nsIMdbCell** outCell)
{
    morkEnv* ev = CallEnv(mev);
    mdb_column column = 0;
    nsIMdbCell* handle = nullptr;
    if (ev && mRowCellCursor_RowObject && mRowCellCursor_RowObject->mRowObject_Row) {
        morkRow* row = mRowCellCursor_RowObject->mRowObject_Row;
        if (morkCell* cell = row->CellAtPosition(ev, mCursor_Pos)) {
            column = cell->GetColumn();
            if (auto* object = morkCellObject::NewCellHandle(ev, row, cell, column, mCursor_Pos))
                handle = object->CellInterface();
        }
    }
    if (outColumn)
        *outColumn = column;
    if (outPos)
        *outPos = mCursor_Pos;
    if (outCell)
        *outCell = handle;
    else if (handle)
        handle->Release();
    return ResultOf(ev);
}

mdb_err morkRowCellCursor::NextCellHandle(nsIMdbEnv* mev, nsIMdbCell** outCell, mdb_column* outColumn,
                                          mdb_pos* outPos)
{
    morkEnv* ev = CallEnv(mev);
    mdb_column column = 0;
    mork_pos pos = -1;
    nsIMdbCell* handle = nullptr;
    if (ev && mRowCellCursor_RowObject && mRowCellCursor_RowObject->mRowObject_Row) {
        morkRow* row = mRowCellCursor_RowObject->mRowObject_Row;
        const mork_pos candidate = mRowCellCursor_Col < 0 ? 0 : mRowCellCursor_Col + 1;
        if (morkCell* cell = row->CellAtPosition(ev, candidate)) {
            column = cell->GetColumn();
            pos = candidate;
            if (auto* object = morkCellObject::NewCellHandle(ev, row, cell, column, candidate))
                handle = object->CellInterface();
        }
        mRowCellCursor_Col = pos;
    }
    if (outColumn)
        *outColumn = column;
    if (outPos)
        *outPos = pos;
    if (outCell)
        *outCell = handle;
    else if (handle)
        handle->Release();
    return ev ? morkResult_kOk : morkResult_kFailure;
}

// ---- morkPortTableCursor

morkPortTableCursor::morkPortTableCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStore* ioStore,
                                         mork_scope inScope, mork_kind inKind, nsIMdbHeap* ioSlotHeap)
    : morkCursor(ev, inUsage, ioHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioStore || !ioSlotHeap) {
        ev->NilPointerError();
        return;
    }
    AssignNodeRef<morkStore>(ev, ioStore, &mPortTableCursor_Store);
    if (StartScope(ev, inScope))
        StartKind(ev, inKind);
    if (ev->Good())
        mNode_Derived = morkDerived_kPortTableCursor;
}

morkPortTableCursor::~morkPortTableCursor()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkPortTableCursor::CloseBody(morkEnv* ev)
{
    mPortTableCursor_LastTable = nullptr;
    AssignNodeRef<morkStore>(ev, nullptr, &mPortTableCursor_Store);
    AssignNodeUse<morkRowSpace>(ev, nullptr, &mPortTableCursor_RowSpace);
    morkCursor::CloseBody(ev);
}

void* morkPortTableCursor::ClassInterface(const mdbIID& inIID)
{
    if (inIID == kIMdbPortTableCursorIID)
        return static_cast<nsIMdbPortTableCursor*>(this);
    return morkCursor::ClassInterface(inIID);
}

void morkPortTableCursor::StartTablesOfSpace(morkEnv* ev)
{
    mPortTableCursor_TableIter.InitMapIter(ev, &mPortTableCursor_RowSpace->mRowSpace_Tables);
    mPortTableCursor_TableRestart = 1;
    mPortTableCursor_TablesDidEnd = 0;
}

bool morkPortTableCursor::StartScope(morkEnv* ev, mork_scope inScope)
{
    mPortTableCursor_LastTable = nullptr;
    mPortTableCursor_RowScope = inScope;
    mPortTableCursor_TableIter = morkMapIter();
    mPortTableCursor_TablesDidEnd = 1;
    mPortTableCursor_SpacesDidEnd = 1;
    morkStore* store = mPortTableCursor_Store;
    if (!store) {
        ev->NewError("nil mPortTableCursor_Store");
        return false;
    }
    morkRowSpace* space = nullptr;
    if (inScope) {
        space = store->RowSpaceForScope(ev, inScope);
    } else {
        mPortTableCursor_SpaceIter.InitMapIter(ev, &store->mStore_RowSpaces);
        mork_u4 scope = 0;
        morkNode* node = nullptr;
        if (mPortTableCursor_SpaceIter.First(ev, &scope, &node)) {
            space = static_cast<morkRowSpace*>(node);
            mPortTableCursor_SpacesDidEnd = 0;
        }
    }
    AssignNodeUse<morkRowSpace>(ev, space, &mPortTableCursor_RowSpace);
    if (mPortTableCursor_RowSpace)
        StartTablesOfSpace(ev);
    return ev->Good();
}

void morkPortTableCursor::StartKind(morkEnv* ev, mork_kind inKind)
{
    mPortTableCursor_TableKind = inKind;
    mPortTableCursor_LastTable = nullptr;
    mPortTableCursor_TablesDidEnd = 1;
    if (!mPortTableCursor_RowSpace) {
        if (!mPortTableCursor_RowScope)
            StartScope(ev, 0);
        return;
    }
    StartTablesOfSpace(ev);
}

morkTable* morkPortTableCursor::AdvanceTable(morkEnv* ev)
{
    while (ev->Good()) {
        if (mPortTableCursor_TablesDidEnd) {
            mPortTableCursor_LastTable = nullptr;
            mPortTableCursor_TablesDidEnd = 1;
            mPortTableCursor_SpacesDidEnd = 1;
            if (!mPortTableCursor_RowScope) {
                if (!mPortTableCursor_Store) {
                    ev->NewError("nil mPortTableCursor_Store");
                    return nullptr;
                }
                mork_u4 scope = 0;
                morkNode* node = nullptr;
                if (mPortTableCursor_SpaceIter.Next(ev, &scope, &node)) {
                    AssignNodeUse<morkRowSpace>(ev, static_cast<morkRowSpace*>(node), &mPortTableCursor_RowSpace);
                    mPortTableCursor_SpacesDidEnd = 0;
                    StartTablesOfSpace(ev);
                }
            }
        }
        if (mPortTableCursor_RowSpace && !mPortTableCursor_TablesDidEnd) {
            morkTableMap& tables = mPortTableCursor_RowSpace->mRowSpace_Tables;
            morkBead* bead = mPortTableCursor_TableRestart ? tables.FirstBead(ev, &mPortTableCursor_TableIter)
                                                           : tables.NextBead(ev, &mPortTableCursor_TableIter);
            mPortTableCursor_TableRestart = 0;
            while (bead && ev->Good()) {
                auto* table = static_cast<morkTable*>(bead);
                if (!table->IsTable()) {
                    ev->NewWarning("non morkTable");
                } else if (!mPortTableCursor_TableKind || table->mTable_Kind == mPortTableCursor_TableKind) {
                    mPortTableCursor_LastTable = table;
                    return table;
                }
                bead = tables.NextBead(ev, &mPortTableCursor_TableIter);
            }
            mPortTableCursor_TablesDidEnd = 1;
            mPortTableCursor_LastTable = nullptr;
        }
        if (mPortTableCursor_SpacesDidEnd)
            break;
    }
    return nullptr;
}

morkEnv* morkPortTableCursor::CanUsePortCursor(nsIMdbEnv* mev)
{
    morkEnv* ev = CallEnv(mev);
    if (ev && !IsPortTableCursor()) {
        ev->NewError("non morkPortTableCursor");
        return nullptr;
    }
    return ev;
}

mdb_err morkPortTableCursor::OwnerPort(nsIMdbEnv* mev, nsIMdbStore** outStore)
{
    morkEnv* ev = CanUsePortCursor(mev);
    nsIMdbStore* store = nullptr;
    if (ev && mPortTableCursor_Store) {
        store = mPortTableCursor_Store->StoreInterface();
        store->AddRef();
    }
    if (outStore)
        *outStore = store;
    else if (store)
        store->Release();
    return ResultOf(CallEnv(mev));
}

mdb_err morkPortTableCursor::SelectScope(nsIMdbEnv* mev, mdb_scope inScope)
{
    morkEnv* ev = CanUsePortCursor(mev);
    if (ev) {
        mCursor_Pos = -1;
        StartScope(ev, inScope);
    }
    return ResultOf(CallEnv(mev));
}

mdb_err morkPortTableCursor::CursorScope(nsIMdbEnv* mev, mdb_scope* outScope)
{
    morkEnv* ev = CanUsePortCursor(mev);
    if (outScope)
        *outScope = (ev && ev == mObject_Env) ? mPortTableCursor_RowScope : 0;
    return ResultOf(CallEnv(mev));
}

mdb_err morkPortTableCursor::SelectKind(nsIMdbEnv* mev, mdb_kind inKind)
{
    morkEnv* ev = CanUsePortCursor(mev);
    if (ev) {
        mCursor_Pos = -1;
        StartKind(ev, inKind);
    }
    return ResultOf(CallEnv(mev));
}

mdb_err morkPortTableCursor::CursorKind(nsIMdbEnv* mev, mdb_kind* outKind)
{
    morkEnv* ev = CanUsePortCursor(mev);
    if (outKind)
        *outKind = (ev && ev == mObject_Env) ? mPortTableCursor_TableKind : 0;
    return ResultOf(CallEnv(mev));
}

mdb_err morkPortTableCursor::NextTableHandle(nsIMdbEnv* mev, nsIMdbTable** outTable)
{
    morkEnv* ev = CanUsePortCursor(mev);
    nsIMdbTable* table = nullptr;
    if (ev) {
        if (morkTable* next = AdvanceTable(ev)) {
            table = next->TableInterface();
            table->AddRef();
        }
    }
    if (outTable)
        *outTable = table;
    else if (table)
        table->Release();
    return ResultOf(CallEnv(mev));
}

// The store's slot that makes the cursor.
mdb_err morkStore::OpenTableCursor(nsIMdbEnv* mev, mdb_scope inRowScope, mdb_kind inTableKind,
                                   nsIMdbPortTableCursor** outCursor)
{
    morkEnv* ev = CallEnv(mev);
    nsIMdbPortTableCursor* result = nullptr;
    if (ev) {
        auto* cursor =
            MorkNewNode<morkPortTableCursor>(ev, mPort_Heap, this, inRowScope, inTableKind, mPort_Heap);
        if (cursor && ev->Bad()) {
            MorkDeleteNode(ev, cursor);
            cursor = nullptr;
        }
        if (cursor) {
            cursor->AddRef();
            result = cursor->PortCursorInterface();
        }
    }
    if (outCursor)
        *outCursor = result;
    else if (result)
        result->Release();
    return ResultOf(ev);
}
