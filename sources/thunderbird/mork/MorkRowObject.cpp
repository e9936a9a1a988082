/*
 * Gives callers counted handles on rows and cells while the records themselves stay with the
 * store. A typical slot call turns its nsIMdbEnv into a morkEnv, checks the handle through
 * CanUseRow or CanUseCell, passes the work to the morkRow or morkCell, and returns the
 * environment's error code. A row points back at its handle without counting it, so GetRowHandle
 * can hand the same one out again, while a cell handle holds a counted reference on the row
 * handle. Cell handles also keep a column and a row seed, with which ResolveCell notices a changed
 * row and looks the cell up afresh.
 */
#include "sources/thunderbird/mork/MorkRowObject.h"

#include "sources/thunderbird/mork/MorkCursors.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStore.h"

namespace MorkRowObjectText {
constexpr char kZeroColumn[] = " zero mork_column";
}

// Reports failure through ev, so whoever constructs a handle must test the environment afterwards.
// The kind is set last: a handle that stopped early lacks it and is refused by CanUseRow.
morkRowObject::morkRowObject(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkRow* ioRow,
                             morkStore* ioStore)
    : morkObject(ev, inUsage, ioHeap, 0)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioRow || !ioStore) {
        ev->NilPointerError();
        return;
    }
    mRowObject_Row = ioRow;
    mRowObject_Store = ioStore;
    mNode_Derived = morkDerived_kRowObject;
}

// Closing has to start here, because once this destructor ends a virtual CloseBody call no longer
// reaches the override of this class.
morkRowObject::~morkRowObject()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

// Breaks the link in both directions. The row pointer is kept in a local because the member is
// cleared before the base class closes, which makes CanUseRow refuse the handle from then on.
void morkRowObject::CloseBody(morkEnv* ev)
{
    morkRow* row = mRowObject_Row;
    mRowObject_Row = nullptr;
    morkObject::CloseBody(ev);
    // The row may already point at a newer handle, since GetRowHandle replaces one that is no
    // longer open. Clearing the field without this test would cut off that newer handle.
    if (row && row->mRow_Object == this) {
        row->mRow_Object = nullptr;
        mRowObject_Store = nullptr;
    }
}

// The cast matters: with two base classes the nsIMdbRow part can sit at another address than the
// object, and a void pointer can't be adjusted later.
void* morkRowObject::ClassInterface(const mdbIID& inIID)
{
    return inIID == kIMdbRowIID ? static_cast<nsIMdbRow*>(this) : nullptr;
}

// Every non-null result carries a reference that the caller must release. An existing open handle
// is returned even when ev already holds an error; making a new one needs a good environment.
morkRowObject* morkRowObject::GetRowHandle(morkEnv* ev, morkRow* ioRow, morkStore* ioStore)
{
    if (!ioRow || !ioStore) {
        MorkNodeError(ev, "nil pointer");
        return nullptr;
    }
    // The open test keeps a handle that is being closed from being given out again through the
    // row's uncounted pointer.
    if (auto* handle = static_cast<morkRowObject*>(ioRow->mRow_Object); handle && handle->IsOpenNode()) {
        handle->AddRef();
        return handle;
    }
    if (!MorkEnvGood(ev))
        return nullptr;
    auto* handle = MorkNewNode<morkRowObject>(ev, ev->mEnv_Heap, ioRow, ioStore);
    if (!handle)
        return nullptr;
    // The constructor can't return a failure, so an error in ev is the sign that the new handle is
    // unusable.
    if (ev->Bad()) {
        MorkDeleteNode(ev, handle);
        return nullptr;
    }
    handle->AddRef();
    // Stored after the error test, so the row never points at a handle deleted above.
    ioRow->mRow_Object = handle;
    return handle;
}

// Null has two meanings: no environment could be had from mev, in which case nothing is recorded,
// or the handle has lost its row or kind, in which case the error is in ev. The slots of the row
// handle answer both with morkResult_kFailure.
morkEnv* morkRowObject::CanUseRow(nsIMdbEnv* mev)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return nullptr;
    if (!IsRowObject() || !mRowObject_Row) {
        ev->NewError("non morkRowObject");
        return nullptr;
    }
    return ev;
}

// The seed is the value cell handles compare to detect a changed row. A failed check gives 0,
// which a row's seed may also be, so callers must look at the result code.
mdb_err morkRowObject::ChangeSeed(nsIMdbEnv* mev, mdb_seed* outSeed)
{
    morkEnv* ev = CanUseRow(mev);
    if (outSeed)
        *outSeed = ev ? mRowObject_Row->mRow_Seed : 0;
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

mdb_err morkRowObject::CellCount(nsIMdbEnv* mev, mdb_count* outCount)
{
    morkEnv* ev = CanUseRow(mev);
    if (outCount)
        *outCount = ev ? mRowObject_Row->mRow_Length : 0;
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

mdb_err morkRowObject::OwnerPort(nsIMdbEnv* mev, nsIMdbStore** outStore)
{
    morkEnv* ev = CanUseRow(mev);
    nsIMdbStore* store = nullptr;
    if (ev) {
        morkStore* owner = mRowObject_Row->OwningStore(ev);
        if (owner) {
            store = owner->StoreInterface();
            store->AddRef();
        } else {
            // A row without an owning store is an error here, so a null store comes with a failure
            // recorded in ev.
            ev->NilPointerError();
        }
    }
    if (outStore)
        *outStore = store;
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

mdb_err morkRowObject::OpenCursor(nsIMdbEnv* mev, mdb_pos inPos, nsIMdbRowCellCursor** outCursor)
{
    return OpenCellCursorAt(mev, inPos, outCursor);
}

// Besides a usable row this demands the very environment the handle was made with. A call from
// another one gets a default mdbOid and morkResult_kFailure, with no error recorded for the
// mismatch.
mdb_err morkRowObject::ObjectId(nsIMdbEnv* mev, mdbOid* outOid)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev || ev != mObject_Env) {
        if (outOid)
            *outOid = mdbOid();
        return morkResult_kFailure;
    }
    if (outOid)
        *outOid = mRowObject_Row->mRow_Oid;
    return ev->mEnv_ErrorCode;
}

mdb_err morkRowObject::OpenCellCursorAt(nsIMdbEnv* mev, mdb_pos inPos, nsIMdbRowCellCursor** outCursor)
{
    morkEnv* ev = CanUseRow(mev);
    nsIMdbRowCellCursor* result = nullptr;
    if (ev) {
        morkRowCellCursor* cursor = morkRowCellCursor::OpenCellCursor(ev, this, inPos);
        if (cursor) {
            cursor->mCursor_Seed = static_cast<mork_seed>(inPos);
            result = cursor->CellCursorInterface();
        }
    }
    // Without an out parameter nobody could release the cursor, so its reference is dropped here.
    if (outCursor)
        *outCursor = result;
    else if (result)
        result->Release();
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

// Writes are accepted from the handle's own environment alone. Without a store there is nowhere to
// make the value's atom, so the row stays as it is.
mdb_err morkRowObject::SetColumnValue(nsIMdbEnv* mev, mdb_column inColumn, const mdbYarn* inYarn)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev || ev != mObject_Env)
        return morkResult_kFailure;
    if (mRowObject_Store)
        mRowObject_Row->SetColumnValue(ev, inColumn, inYarn, mRowObject_Store);
    return ev->mEnv_ErrorCode;
}

mdb_err morkRowObject::RemoveColumn(nsIMdbEnv* mev, mdb_column inColumn)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev || ev != mObject_Env)
        return morkResult_kFailure;
    mRowObject_Row->RemoveColumn(ev, inColumn);
    return ev->mEnv_ErrorCode;
}

mdb_err morkRowObject::RemoveAllColumns(nsIMdbEnv* mev)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    mRowObject_Row->RemoveAllColumns(ev);
    return ev->mEnv_ErrorCode;
}

// A column the row lacks is no error in itself: the caller gets a null cell, and ForceCell relies
// on telling that apart from a failure. Column zero is reported as an error.
mdb_err morkRowObject::CellHandle(nsIMdbEnv* mev, mdb_column inColumn, nsIMdbCell** outCell)
{
    morkEnv* ev = CanUseRow(mev);
    nsIMdbCell* result = nullptr;
    if (ev) {
        if (!inColumn) {
            ev->NewError(MorkRowObjectText::kZeroColumn);
        } else {
            mork_pos pos = -1;
            if (morkCell* cell = mRowObject_Row->FindCell(ev, inColumn, &pos)) {
                // The new handle arrives with one reference, which passes to the caller through
                // outCell.
                if (auto* handle = morkCellObject::NewCellHandle(ev, mRowObject_Row, cell, inColumn, pos))
                    result = handle->CellInterface();
            }
        }
    }
    if (outCell)
        *outCell = result;
    else if (result)
        result->Release();
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

// Looks the column up, and adds it with an empty value if it is missing.
mdb_err morkRowObject::ForceCell(nsIMdbEnv* mev, mdb_column inColumn, nsIMdbCell** outCell)
{
    nsIMdbCell* cell = nullptr;
    mdb_err err = CellHandle(mev, inColumn, &cell);
    // A null cell without an error means the column is absent. Any error, such as the one for
    // column zero, stops here and leaves the row unchanged.
    if (!cell && !err && mRowObject_Store) {
        const mdbYarn empty;
        err = SetColumnValue(mev, inColumn, &empty);
        // Looked up again because SetColumnValue returns no cell, and adding one may have moved
        // the row's cell array.
        if (!err)
            err = CellHandle(mev, inColumn, &cell);
    }
    if (outCell)
        *outCell = cell;
    else if (cell)
        cell->Release();
    return err;
}

// Carries the value across as a yarn, since the source atom belongs to the source row's store;
// SetColumnValue then sets it up in this row's store.
mdb_err morkRowObject::CopyCell(nsIMdbEnv* mev, const nsIMdbCell* inCell)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    const auto* source = inCell ? dynamic_cast<const morkCellObject*>(inCell) : nullptr;
    if (!source || !source->mCellObject_Cell || !source->mCellObject_Row) {
        ev->NilPointerError();
        return ev->mEnv_ErrorCode;
    }
    // The source cell already belongs to this row, so there is nothing to copy.
    if (source->mCellObject_Row == mRowObject_Row)
        return ev->mEnv_ErrorCode;
    mork_column column = source->mCellObject_Cell->GetColumn();
    morkStore* sourceStore = source->mCellObject_Row->OwningStore(ev);
    // Column tokens have meaning within one store. Between two stores the token is translated
    // first, or the value would land under an unrelated column.
    if (sourceStore && mRowObject_Store && sourceStore != mRowObject_Store)
        column = mRowObject_Store->TranslateToken(ev, column, sourceStore);
    mdbYarn yarn;
    morkAtom::AtomAsYarn(source->mCellObject_Cell->mCell_Atom, &yarn);
    if (ev->Good() && mRowObject_Store)
        mRowObject_Row->SetColumnValue(ev, column, &yarn, mRowObject_Store);
    return ev->mEnv_ErrorCode;
}

// The dynamic_cast turns a null argument and an nsIMdbRow of some other implementation into the
// same nil pointer error, as it does in ReplaceRowFrom.
mdb_err morkRowObject::CopyRowFrom(nsIMdbEnv* mev, nsIMdbRow* ioSourceRow)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    auto* source = ioSourceRow ? dynamic_cast<morkRowObject*>(ioSourceRow) : nullptr;
    if (!source || !source->mRowObject_Row)
        ev->NilPointerError();
    else
        mRowObject_Row->CopyRowFrom(ev, source->mRowObject_Row);
    return ev->mEnv_ErrorCode;
}

// Differs from CopyRowFrom in the row method it calls: CopyRowCells goes straight to the cells.
mdb_err morkRowObject::ReplaceRowFrom(nsIMdbEnv* mev, nsIMdbRow* ioSourceRow)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    auto* source = ioSourceRow ? dynamic_cast<morkRowObject*>(ioSourceRow) : nullptr;
    if (!source || !source->mRowObject_Row)
        ev->NilPointerError();
    else
        mRowObject_Row->CopyRowCells(ev, source->mRowObject_Row);
    return ev->mEnv_ErrorCode;
}

// The store is tested before the environment, so a handle without a store answers morkResult_kOk
// even for a call that SetColumnValue would refuse.
mdb_err morkRowObject::SetColumnYarn(nsIMdbEnv* mev, mdb_column inColumn, const mdbYarn* inYarn)
{
    if (!mRowObject_Store)
        return morkResult_kOk;
    return SetColumnValue(mev, inColumn, inYarn);
}

// Copies into the yarn the caller supplies. When CopyAtomToYarn returns false the fill is set to
// 0, so that old content of the yarn isn't taken for the column's value.
mdb_err morkRowObject::ColumnValue(nsIMdbEnv* mev, mdb_column inColumn, mdbYarn* outYarn)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    if (outYarn && mRowObject_Store) {
        if (!morkAtom::CopyAtomToYarn(mRowObject_Row->ColumnAtom(ev, inColumn), outYarn))
            outYarn->mYarn_Fill = 0;
    }
    return ev->mEnv_ErrorCode;
}

// Goes through AtomAsYarn instead of copying, so the yarn should be treated as a view of the atom
// and not kept across changes to the row.
mdb_err morkRowObject::ColumnValueAlias(nsIMdbEnv* mev, mdb_column inColumn, mdbYarn* outYarn)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    if (outYarn && mRowObject_Store)
        morkAtom::AtomAsYarn(mRowObject_Row->ColumnAtom(ev, inColumn), outYarn);
    return ev->mEnv_ErrorCode;
}

mdb_err morkRowObject::ColumnAfter(nsIMdbEnv* mev, mdb_column* ioColumn, mdbYarn* outYarn)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    mRowObject_Row->ColumnAfter(ev, ioColumn, outYarn);
    return ev->mEnv_ErrorCode;
}

mdb_err morkRowObject::ColumnAtPosition(nsIMdbEnv* mev, mdb_pos inPos, mdb_column* outColumn, mdbYarn* outYarn)
{
    morkEnv* ev = CanUseRow(mev);
    if (!ev)
        return morkResult_kFailure;
    mRowObject_Row->ColumnAtPosition(ev, inPos, outColumn, outYarn);
    return ev->mEnv_ErrorCode;
}

// ---- cell handles

morkCellObject::morkCellObject(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkRow* ioRow,
                               morkCell* ioCell, mork_column inColumn, mork_pos inPos)
    : morkObject(ev, inUsage, ioHeap, 0)
{
    // Each early return leaves the members null and the kind unset; NewCellHandle then finds the
    // error in ev and deletes the object.
    if (!MorkEnvGood(ev))
        return;
    if (!ioRow || !ioCell) {
        ev->NilPointerError();
        return;
    }
    // The tag is checked before the row is asked for its store, because ioRow is a bare pointer
    // that could lead to something other than a row.
    if (!MorkCheckRow(ev, ioRow))
        return;
    morkStore* store = ioRow->OwningStore(ev);
    morkRowObject* handle = store ? morkRowObject::GetRowHandle(ev, ioRow, store) : nullptr;
    if (!handle) {
        // A missing store may leave ev without an error. One is added so that NewCellHandle
        // doesn't return a handle lacking its row object.
        if (ev->Good())
            ev->NilPointerError();
        return;
    }
    mCellObject_RowObject = handle;  // keeps the reference GetRowHandle added
    mCellObject_Row = ioRow;
    mCellObject_Cell = ioCell;
    mCellObject_Col = inColumn;
    // Taken together with the cell pointer: the pointer is trusted for as long as the row still
    // shows this seed.
    mCellObject_RowSeed = ioRow->mRow_Seed;
    // A row's length is itself a mork_u2, so the position of an existing cell fits.
    mCellObject_Pos = static_cast<mork_u2>(inPos);
    mNode_Derived = morkDerived_kCellObject;
}

morkCellObject::~morkCellObject()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkCellObject::CloseBody(morkEnv* ev)
{
    // The member is cleared before Release, which may destroy the row handle, so no stale pointer
    // to it is left behind.
    if (morkRowObject* handle = mCellObject_RowObject) {
        mCellObject_RowObject = nullptr;
        handle->Release();
    }
    mCellObject_Row = nullptr;
    mCellObject_Cell = nullptr;
    mCellObject_RowSeed = 0;
    morkObject::CloseBody(ev);
}

void* morkCellObject::ClassInterface(const mdbIID& inIID)
{
    return inIID == kIMdbCellIID ? static_cast<nsIMdbCell*>(this) : nullptr;
}

// Counterpart of GetRowHandle without reuse: two calls for the same cell give two separate
// handles.
morkCellObject* morkCellObject::NewCellHandle(morkEnv* ev, morkRow* ioRow, morkCell* ioCell, mork_column inColumn,
                                              mork_pos inPos)
{
    auto* handle = MorkNewNode<morkCellObject>(ev, ev->mEnv_Heap, ioRow, ioCell, inColumn, inPos);
    if (!handle)
        return nullptr;
    if (ev->Bad()) {
        MorkDeleteNode(ev, handle);
        return nullptr;
    }
    handle->AddRef();
    return handle;
}

// Must succeed before mCellObject_Cell is followed, since that pointer may refer to a cell array
// the row has given up. Each failed check leaves an error in ev.
bool morkCellObject::ResolveCell(morkEnv* ev)
{
    if (!IsCellObject()) {
        ev->NewError("non morkCellObject");
        return false;
    }
    if (IsFrozenNode()) {
        ev->NonMutableNodeError();
        return false;
    }
    if (!mCellObject_RowObject) {
        ev->NewError("nil mCellObject_RowObject");
        return false;
    }
    morkRow* row = mCellObject_Row;
    if (!row) {
        ev->NewError("nil mCellObject_Row");
        return false;
    }
    // Closing the row handle sets its row to null, so this also catches a cell handle that
    // outlived the link between row and handle.
    if (row != mCellObject_RowObject->mRowObject_Row) {
        ev->NewError("mCellObject_Row != mCellObject_RowObject->mRowObject_Row");
        return false;
    }
    // Suppose the handle was made at seed 4 and the row is now at 5: the column is searched again,
    // pointer and position are replaced, and 5 is remembered, so the next call skips the search.
    if (row->mRow_Seed != mCellObject_RowSeed) {
        mork_pos pos = -1;
        if (morkCell* cell = row->FindCell(ev, mCellObject_Col, &pos)) {
            mCellObject_Cell = cell;
            mCellObject_Pos = static_cast<mork_u2>(pos);
            mCellObject_RowSeed = row->mRow_Seed;
        } else {
            // The remembered seed stays old on purpose of the next call: it searches again, and
            // succeeds if the column has come back.
            mCellObject_Cell = nullptr;
            ev->NewError("mCellObject_Col not in mCellObject_Row");
            return false;
        }
    }
    if (!mCellObject_Cell) {
        ev->NewError("nil mCellObject_Cell");
        return false;
    }
    // An error already in ev before the call makes the result false as well, even if the cell was
    // found.
    return ev->Good();
}

morkEnv* morkCellObject::CanUseCell(nsIMdbEnv* mev)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return nullptr;
    return ResolveCell(ev) ? ev : nullptr;
}

namespace {
// CanUseCell returns null both for a missing environment and for a failed check. This recovers the
// environment from mev to tell them apart, giving its error code where there is one.
mdb_err MorkCellSlotResult(nsIMdbEnv* mev)
{
    auto* ev = mev ? dynamic_cast<morkEnv*>(mev) : nullptr;
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}
}  // namespace

// Changes the cell in place, bypassing the row's SetColumnValue, so marking the row dirty is left
// to this method.
mdb_err morkCellObject::SetValue(nsIMdbEnv* mev, const mdbYarn* inYarn)
{
    morkEnv* ev = CanUseCell(mev);
    if (!ev)
        return MorkCellSlotResult(mev);
    morkStore* store = mCellObject_Row->OwningStore(ev);
    if (!store) {
        ev->NilPointerError();
        return ev->mEnv_ErrorCode;
    }
    mCellObject_Cell->SetCellValue(ev, inYarn, store);
    // Skipped for a row that is already dirty and for a store that isn't tracking changes.
    if (!mCellObject_Row->IsRowDirty() && store->mStore_CanDirty)
        mCellObject_Row->DirtyRowIfAllowed(ev);
    return ev->mEnv_ErrorCode;
}

mdb_err morkCellObject::Value(nsIMdbEnv* mev, mdbYarn* outYarn)
{
    morkEnv* ev = CanUseCell(mev);
    if (!ev)
        return MorkCellSlotResult(mev);
    if (outYarn && !morkAtom::CopyAtomToYarn(mCellObject_Cell->mCell_Atom, outYarn))
        outYarn->mYarn_Fill = 0;
    return ev->mEnv_ErrorCode;
}

mdb_err morkCellObject::ValueAlias(nsIMdbEnv* mev, mdbYarn* outYarn)
{
    morkEnv* ev = CanUseCell(mev);
    if (!ev)
        return MorkCellSlotResult(mev);
    if (outYarn)
        morkAtom::AtomAsYarn(mCellObject_Cell->mCell_Atom, outYarn);
    return ev->mEnv_ErrorCode;
}

// Answers from the remembered column, yet still resolves the cell, so a column since removed from
// the row gives 0 and an error.
mdb_err morkCellObject::Column(nsIMdbEnv* mev, mdb_column* outColumn)
{
    morkEnv* ev = CanUseCell(mev);
    if (outColumn)
        *outColumn = ev ? mCellObject_Col : 0;
    return ev ? ev->mEnv_ErrorCode : MorkCellSlotResult(mev);
}

mdb_err morkCellObject::RowHandle(nsIMdbEnv* mev, nsIMdbRow** outRow)
{
    morkEnv* ev = CanUseCell(mev);
    nsIMdbRow* row = nullptr;
    if (ev) {
        // The cell handle keeps its own reference, so the caller needs another one.
        row = mCellObject_RowObject->RowInterface();
        row->AddRef();
    }
    if (outRow)
        *outRow = row;
    else if (row)
        row->Release();
    return ev ? ev->mEnv_ErrorCode : MorkCellSlotResult(mev);
}

mdb_err morkCellObject::OwnerPort(nsIMdbEnv* mev, nsIMdbStore** outStore)
{
    morkEnv* ev = CanUseCell(mev);
    nsIMdbStore* store = nullptr;
    if (ev) {
        if (morkStore* owner = mCellObject_Row->OwningStore(ev)) {
            store = owner->StoreInterface();
            store->AddRef();
        }
    }
    if (outStore)
        *outStore = store;
    else if (store)
        store->Release();
    return ev ? ev->mEnv_ErrorCode : MorkCellSlotResult(mev);
}

// Reads a cell whose value refers to a row or table. For anything else the id stays
// morkId_kMinusOne, which is how a caller tells "no child" from a table, as outIsRow is 0 for
// both.
mdb_err morkCellObject::ChildOid(nsIMdbEnv* mev, mdbOid* outOid, mdb_bool* outIsRow)
{
    mdbOid oid{0, morkId_kMinusOne};
    mdb_bool isRow = 0;
    morkEnv* ev = CanUseCell(mev);
    if (ev) {
        const morkAtom* atom = mCellObject_Cell->mCell_Atom;
        if (atom && (atom->IsRowOid() || atom->IsTableOid())) {
            // The cast holds because the test above admits just the two atom kinds that carry an
            // oid.
            oid = static_cast<const morkOidAtom*>(atom)->mOidAtom_Oid;
            isRow = atom->IsRowOid();
        }
    }
    if (outOid)
        *outOid = oid;
    if (outIsRow)
        *outIsRow = isRow;
    return ev ? ev->mEnv_ErrorCode : MorkCellSlotResult(mev);
}
