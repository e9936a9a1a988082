/*
 * Keeps an ordered set of rows for a Mork table, together with a list of the changes made since
 * the table was last marked written. The row array holds the order; once the table is large enough
 * a row map mirrors its membership, so both must change together. Edits first mark the table, its
 * row space and, where allowed, the store dirty, then change the rows, then append a change record
 * or give up on records and set the rewrite bit. The interface methods at the end turn the
 * caller's environment and row handles into internal ones, call the internal methods and hand back
 * the environment's error code.
 */
#include "sources/thunderbird/mork/MorkTable.h"

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkPointerMaps.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowObject.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStore.h"

morkTable::morkTable(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStore* ioStore, nsIMdbHeap* ioSlotHeap,
                     morkRowSpace* ioRowSpace, const mdbOid* inOptionalMetaRowOid, mork_tid inTid, mork_kind inKind,
                     bool inMustBeUnique)
    : morkObject(ev, inUsage, ioHeap, inTid),
      mTable_RowArray(ev, morkUsage_kMember, nullptr, morkTable_kStartRowArraySize, ioSlotHeap),
      mTable_Kind(inKind)
{
    // Each early return leaves mNode_Derived unset, so that tag marks a table whose construction
    // ran to the end without error.
    if (!MorkEnvGood(ev))
        return;
    if (!inKind) {
        ev->NewError("zero table kind");
        return;
    }
    if (!ioStore || !ioSlotHeap || !ioRowSpace) {
        ev->NilPointerError();
        return;
    }
    if (inMustBeUnique)
        mTable_Flags |= morkTable_kUniqueBit;
    // Store and row space must be in place before DirtyTableIfAllowed, which reads both and
    // refuses without a row space.
    mTable_Store = ioStore;
    mTable_RowSpace = ioRowSpace;
    if (inOptionalMetaRowOid)
        mTable_MetaRowOid = *inOptionalMetaRowOid;
    // The row array is still empty here, so the change limit becomes 0. The rewrite bit makes
    // RecordChange drop single records for the new table until MarkTableWritten clears the flags.
    if (DirtyTableIfAllowed(ev))
        mTable_Flags |= morkTable_kRewriteBit;
    if (ev->Good())
        mNode_Derived = morkDerived_kTable;
}

// The close has to start here: once this destructor has finished, a virtual call from a base
// destructor no longer reaches this class's CloseBody. The check keeps a table that was closed
// earlier from being closed twice.
morkTable::~morkTable()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkTable::CloseBody(morkEnv* ev)
{
    // The member is cleared before the use is cut, so nothing that runs during the release can
    // reach the map through this table.
    if (mTable_RowMap) {
        morkRowMap* map = mTable_RowMap;
        mTable_RowMap = nullptr;
        map->CutUse(ev);
    }
    mTable_RowArray.CloseNode(ev);
    // The change records are the table's own memory: nothing else would give them back.
    FreeChanges(ev);
    mTable_Store = nullptr;
    mTable_RowSpace = nullptr;
    morkObject::CloseBody(ev);
}

// The cast comes before the conversion to void*, because the caller will treat the result as an
// nsIMdbTable pointer and a base subobject may lie at another address than the object itself.
void* morkTable::ClassInterface(const mdbIID& inIID)
{
    if (inIID == kIMdbTableIID)
        return static_cast<nsIMdbTable*>(this);
    return nullptr;
}

// Node uses and interface references share one count: AddUse and CutUse forward to AddRef and
// Release, so a holder of either kind keeps the table alive.
mork_uses morkTable::AddUse(morkEnv*)
{
    return static_cast<mork_uses>(AddRef());
}

// This may drop the last reference, so a caller should not touch the table afterwards unless it
// holds another one.
mork_refs morkTable::CutUse(morkEnv*)
{
    return static_cast<mork_refs>(Release());
}

// Marks the table and its space dirty if the store or the space permits it, and returns whether it
// did. Callers use the result to decide whether a change is worth recording.
bool morkTable::DirtyTableIfAllowed(morkEnv* ev)
{
    morkRowSpace* space = mTable_RowSpace;
    if (!space)
        return false;
    morkStore* store = mTable_Store;
    // A store that may be dirtied passes the permission on to the space. The space's flag is only
    // switched on here, so a space that already has it can be dirtied even when the store's flag
    // is off.
    if (store && store->mStore_CanDirty) {
        store->SetStoreDirty();
        space->mSpace_CanDirty = 1;
    }
    if (!space->mSpace_CanDirty)
        return false;
    // The limit is set only when the table goes from clean to dirty, at a quarter of the rows it
    // has then: 100 rows allow 25 records, 3 rows allow none. Up to 0x1FFFF rows the shift gives
    // at most 32767, which fits mork_u2; larger tables take the fixed limit. Rows added later do
    // not raise it while the table stays dirty.
    if (!IsTableDirty()) {
        const mork_fill count = GetRowCount();
        mTable_ChangesMax = count > 0x1FFFF ? morkTable_kMaxChangeLimit : static_cast<mork_u2>(count >> 2);
    }
    SetNodeDirty();
    space->SetSpaceDirty();
    (void)ev;
    return true;
}

// Call this before changing the row array: on a clean table it sets the change limit from the
// current row count.
bool morkTable::ShouldRecordChange(morkEnv* ev)
{
    return IsTableDirty() || DirtyTableIfAllowed(ev);
}

// Empties the change list without touching the flags or the limit. The members are reset before
// the walk, so the table no longer points at records being freed. A null ev is accepted.
void morkTable::FreeChanges(morkEnv* ev)
{
    // The table's own heap is the store's, and stays known while the store closes.
    nsIMdbHeap* heap = mNode_Heap;
    morkTableChange* change = mTable_ChangesHead;
    mTable_ChangesHead = nullptr;
    mTable_ChangesTail = nullptr;
    mTable_ChangesCount = 0;
    while (change) {
        // The link is read first because the record's memory is gone after Free.
        morkTableChange* next = change->mTableChange_Next;
        if (heap)
            heap->Free(ev ? ev->AsMdbEnv() : nullptr, change);
        change = next;
    }
}

// An incomplete list would misstate the table's history, so the records go as a whole and the
// rewrite bit stands in for them.
void morkTable::AbandonChanges(morkEnv* ev)
{
    FreeChanges(ev);
    mTable_Flags |= morkTable_kRewriteBit;
}

// Adds one record at the tail, keeping the order in which the changes happened. inPos is either
// the add or cut marker or, for a move, the row's new position. The record keeps a plain row
// pointer and takes no table use on the row.
void morkTable::AppendChange(morkEnv* ev, morkRow* ioRow, mork_pos inPos)
{
    nsIMdbHeap* heap = mNode_Heap;
    void* block = NewFromHeap(sizeof(morkTableChange), heap, ev);
    if (!block) {
        AbandonChanges(ev);
        return;
    }
    auto* change = new (block) morkTableChange();
    change->mTableChange_Row = ioRow;
    change->mTableChange_Pos = inPos;
    if (!ioRow)
        ev->NilPointerError();
    else if (!ioRow->IsRow())
        ev->NewError("non morkRow");
    // This also catches an error that was in ev before the call. The record is not linked yet, so
    // it is freed on its own before the list is abandoned.
    if (ev->Bad()) {
        heap->Free(ev->AsMdbEnv(), change);
        AbandonChanges(ev);
        return;
    }
    if (mTable_ChangesTail)
        mTable_ChangesTail->mTableChange_Next = change;
    else
        mTable_ChangesHead = change;
    mTable_ChangesTail = change;
    ++mTable_ChangesCount;
}

void morkTable::RecordChange(morkEnv* ev, mork_change inChange, morkRow* ioRow)
{
    // Once the rewrite bit is set, single records serve no purpose. With a limit of 25, the 26th
    // change lands here and discards the 25 before it; with a limit of 0 the first change does.
    if (IsTableRewrite() || mTable_ChangesCount >= mTable_ChangesMax) {
        AbandonChanges(ev);
        return;
    }
    if (inChange != morkChange_kAdd && inChange != morkChange_kCut) {
        ev->NewError("mTableChange_Pos neither kAdd nor kCut");
        AbandonChanges(ev);
        return;
    }
    AppendChange(ev, ioRow, inChange == morkChange_kAdd ? morkTableChange_kAdd : morkTableChange_kCut);
}

// Compares row pointers in the array, or asks the map when there is one. InsertRow relies on this
// to keep a row from entering the table twice.
bool morkTable::FindRow(morkEnv* ev, morkRow* ioRow)
{
    if (mTable_RowMap)
        return mTable_RowMap->LookupRow(ev, ioRow) != nullptr;
    for (mork_fill i = 0; i < mTable_RowArray.mArray_Fill; ++i)
        if (mTable_RowArray.At(static_cast<mork_pos>(i)) == ioRow)
            return true;
    return false;
}

// Builds the map from the whole array, so a row appended just before the call is already included
// and InsertRow need not put it in again.
void morkTable::BuildRowMap(morkEnv* ev)
{
    nsIMdbHeap* heap = mTable_Store->mPort_Heap;
    // The 3 extra slots leave a little room for the rows that follow.
    auto* map = MorkNewNode<morkRowMap>(ev, heap, heap, GetRowCount() + 3);
    if (!map)
        return;
    for (mork_fill i = 0; i < mTable_RowArray.mArray_Fill && ev->Good(); ++i) {
        auto* row = static_cast<morkRow*>(mTable_RowArray.At(static_cast<mork_pos>(i)));
        if (MorkCheckRow(ev, row))
            map->PutRow(ev, row);
    }
    // A partly filled map would report rows as absent, so it is released and mTable_RowMap stays
    // null, which leaves FindRow on the array scan.
    if (ev->Bad()) {
        map->CutUse(ev);
        return;
    }
    mTable_RowMap = map;
}

// Appends the row at the end and takes a table use on it. A row that is already present is left
// where it is, and counts as success if ev is good.
bool morkTable::InsertRow(morkEnv* ev, morkRow* ioRow)
{
    if (!MorkEnvGood(ev) || !MorkCheckRow(ev, ioRow) || !mTable_Store)
        return false;
    if (FindRow(ev, ioRow))
        return ev->Good();
    // Asked before the append, so a clean table of 8 rows gets its limit of 2 from those 8 rows
    // and not from 9.
    const bool record = ShouldRecordChange(ev);
    const mork_pos pos = mTable_RowArray.AppendSlot(ev, ioRow);
    if (pos < 0)
        return false;
    ioRow->AddTableUse(ev);
    if (!mTable_RowMap) {
        if (GetRowCount() >= morkTable_kMakeRowMapThreshold)
            BuildRowMap(ev);
    } else if (!mTable_RowMap->PutRow(ev, ioRow)) {
        // The map refused the row, so the append and the use are undone; otherwise FindRow, which
        // trusts the map, would miss a row that the array still holds.
        mTable_RowArray.CutSlot(ev, pos);
        ioRow->DropTableUse(ev);
        return false;
    }
    if (record)
        RecordChange(ev, morkChange_kAdd, ioRow);
    return ev->Good();
}

bool morkTable::RemoveRow(morkEnv* ev, morkRow* ioRow)
{
    // A null or absent row is not an error; the result then only tells whether ev is good.
    if (!MorkEnvGood(ev) || !ioRow || !FindRow(ev, ioRow))
        return MorkEnvGood(ev);
    const bool record = ShouldRecordChange(ev);
    mork_pos found = -1;
    if (!mTable_RowArray.mArray_Slots) {
        ev->NewError("nil mArray_Slots");
    } else {
        for (mork_fill i = 0; i < mTable_RowArray.mArray_Fill; ++i)
            if (mTable_RowArray.At(static_cast<mork_pos>(i)) == ioRow) {
                found = static_cast<mork_pos>(i);
                break;
            }
        if (found >= 0)
            mTable_RowArray.CutSlot(ev, found);
        else
            ev->NewWarning("row not found in array");
    }
    // An existing map stays in use however few rows remain, so it has to lose the row along with
    // the array.
    if (mTable_RowMap)
        mTable_RowMap->DropRow(ev, ioRow);
    if (record)
        RecordChange(ev, morkChange_kCut, ioRow);
    // The use is given up last, because RecordChange still reads the row when it checks it.
    ioRow->DropTableUse(ev);
    return ev->Good();
}

bool morkTable::RemoveAllRows(morkEnv* ev)
{
    if (!MorkEnvGood(ev))
        return false;
    // One rewrite replaces a cut record for each row, so earlier records can go too.
    if (DirtyTableIfAllowed(ev)) {
        mTable_Flags |= morkTable_kRewriteBit;
        FreeChanges(ev);
    }
    // The uses must be dropped while the array still lists the rows; after CutAllSlots these
    // pointers are gone.
    for (mork_fill i = 0; i < mTable_RowArray.mArray_Fill; ++i)
        if (auto* row = static_cast<morkRow*>(mTable_RowArray.At(static_cast<mork_pos>(i))))
            row->DropTableUse(ev);
    mTable_RowArray.CutAllSlots(ev);
    // The map is emptied entry by entry but kept, so later inserts go on using it.
    if (mTable_RowMap) {
        morkMapIter iter(ev, mTable_RowMap);
        morkRow* row = nullptr;
        for (mork_change* c = iter.First(ev, &row, nullptr); c; c = iter.Next(ev, &row, nullptr)) {
            if (!row)
                ev->NewWarning("nil row in table map");
            iter.CutHere(ev, nullptr, nullptr);
        }
    }
    return ev->Good();
}

// Moves a row to inToPos and shifts the rows between by one slot. Returns the position reached, or
// -1 if the row is not found. The row map needs no change, since membership stays the same.
mork_pos morkTable::RelocateRow(morkEnv* ev, morkRow* ioRow, mork_pos inHintFromPos, mork_pos inToPos)
{
    const bool record = ShouldRecordChange(ev);
    const mork_fill count = GetRowCount();
    if (!count || !mTable_RowArray.mArray_Slots || !MorkEnvGood(ev))
        return -1;
    const mork_pos last = static_cast<mork_pos>(count - 1);
    // Positions outside the table are clamped: with 10 rows, 15 becomes 9 and -2 becomes 0.
    const mork_pos to = inToPos < 0 ? 0 : (inToPos > last ? last : inToPos);
    const mork_pos hint = inHintFromPos < 0 ? 0 : (inHintFromPos > last ? last : inHintFromPos);
    mork_pos from = -1;
    if (hint <= 0) {
        for (mork_pos i = 0; i <= last; ++i)
            if (mTable_RowArray.At(i) == ioRow) {
                from = i;
                break;
            }
    } else {
        // Searches outwards from the hint, which is quick when the hint is nearly right. Hint 4
        // tries 4, 3, 5, 2, 6 and so on; a side that has run out is skipped, and the loop ends
        // when both have. Step 0 tests the hint only once.
        for (mork_pos step = 0; from < 0 && (hint - step >= 0 || hint + step <= last); ++step) {
            if (hint - step >= 0 && mTable_RowArray.At(hint - step) == ioRow)
                from = hint - step;
            else if (step && hint + step <= last && mTable_RowArray.At(hint + step) == ioRow)
                from = hint + step;
        }
    }
    if (from < 0)
        return -1;
    if (from == to)
        return to;
    // The slots are written directly below, so the seed has to be raised here for callers of
    // ChangeSeed to notice the new order.
    ++mTable_RowArray.mArray_Seed;
    void** slots = mTable_RowArray.mArray_Slots;
    // Moving B from 1 to 3 in A B C D pulls C and D down one slot and then stores B, giving A C D
    // B. A move towards the front shifts the other way, from the high end, so no slot is
    // overwritten before it is copied.
    if (from < to)
        for (mork_pos i = from; i < to; ++i)
            slots[i] = slots[i + 1];
    else
        for (mork_pos i = from; i > to; --i)
            slots[i] = slots[i - 1];
    slots[to] = ioRow;
    // A move does not go through RecordChange, which accepts only adds and cuts, so the same
    // rewrite and limit test is repeated here.
    if (record) {
        if (IsTableRewrite() || mTable_ChangesCount >= mTable_ChangesMax)
            AbandonChanges(ev);
        else
            AppendChange(ev, ioRow, to);
    }
    return to;
}

// Scans the array even when a row map exists, because the array is what holds the order. Rows are
// matched by oid, not by pointer.
mork_pos morkTable::PositionOfOid(morkEnv*, const mdbOid& inOid) const
{
    for (mork_fill i = 0; i < mTable_RowArray.mArray_Fill; ++i) {
        auto* row = static_cast<const morkRow*>(mTable_RowArray.At(static_cast<mork_pos>(i)));
        if (row && SameOid(row->mRow_Oid, inOid))
            return static_cast<mork_pos>(i);
    }
    return -1;
}

bool morkTable::ContainsOidInternal(morkEnv* ev, const mdbOid& inOid)
{
    if (mTable_RowMap)
        return mTable_RowMap->LookupOid(ev, inOid) != nullptr;
    return PositionOfOid(ev, inOid) >= 0;
}

void morkTable::MarkTableWritten(morkEnv* ev)
{
    FreeChanges(ev);
    mTable_Flags = 0;
    SetNodeClean();
}

void morkTable::TableOid(morkEnv* ev, mdbOid* outOid) const
{
    if (!mTable_RowSpace) {
        MorkNodeError(ev, "nil mTable_RowSpace");
        return;
    }
    outOid->mOid_Scope = mTable_RowSpace->SpaceScope();
    outOid->mOid_Id = TableId();
}

// Returns the meta row, looking it up or creating it on first use and keeping it from then on. If
// ev is bad, the result is null and outOid receives scope 0 with id minus one.
morkRow* morkTable::MetaRow(morkEnv* ev, const mdbOid* inOptionalMetaRowOid, mdbOid* outOid)
{
    morkRow* row = mTable_MetaRow;
    if (!row && mTable_Store) {
        // The caller's oid counts only while the table has none of its own; scope 0 stands for not
        // set.
        if (inOptionalMetaRowOid && mTable_MetaRowOid.mOid_Scope == 0)
            mTable_MetaRowOid = *inOptionalMetaRowOid;
        if (mTable_MetaRowOid.mOid_Scope)
            row = mTable_Store->OidToRow(ev, mTable_MetaRowOid);
        else {
            // With no oid from either side the store makes a new row, and its oid is kept as the
            // table's meta row oid.
            row = mTable_Store->NewRowInScope(ev, morkStore_kMetaRowScope);
            if (row)
                mTable_MetaRowOid = row->mRow_Oid;
        }
        if (row) {
            mTable_MetaRow = row;
            // The table holds a use on its meta row just as on its ordinary rows, though the row
            // does not enter the array.
            row->AddTableUse(ev);
            mTable_Flags |= morkTable_kHasMetaRowBit;
            if (!IsTableDirty())
                DirtyTableIfAllowed(ev);
        }
    }
    if (outOid)
        *outOid = (row && MorkEnvGood(ev)) ? row->mRow_Oid : mdbOid{0, morkId_kMinusOne};
    return MorkEnvGood(ev) ? row : nullptr;
}

// Turns a caller's row handle into the internal row. A null handle, another implementation of
// nsIMdbRow, a closed handle or a row of another store sets an error in ev and gives null.
morkRow* morkTable::HandleRow(morkEnv* ev, nsIMdbRow* ioRow) const
{
    auto* handle = ioRow ? dynamic_cast<morkRowObject*>(ioRow) : nullptr;
    morkRow* row = handle && handle->IsOpenNode() ? handle->mRowObject_Row : nullptr;
    // A row of another store would leave the table holding memory that store frees.
    if (!row || !mTable_Store || handle->mRowObject_Store != mTable_Store) {
        ev->NilPointerError();
        return nullptr;
    }
    return row;
}

nsIMdbRow* morkTable::RowHandleOf(morkEnv* ev, morkRow* ioRow) const
{
    morkRowObject* handle = morkRowObject::GetRowHandle(ev, ioRow, mTable_Store);
    return handle ? handle->RowInterface() : nullptr;
}

namespace {

// Hands a counted handle to the caller's out-parameter, or lets it go when there is none.
void GiveRow(nsIMdbRow* ioHandle, nsIMdbRow** outRow)
{
    if (outRow)
        *outRow = ioHandle;
    else if (ioHandle)
        ioHandle->Release();
}

}  // namespace

// ---- nsIMdbCollection and nsIMdbTable

mdb_err morkTable::ChangeSeed(nsIMdbEnv* mev, mdb_seed* outSeed)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    // Like most methods below, this one tolerates an environment that cannot be converted: the
    // out-parameter gets a neutral value and the result is 0.
    if (outSeed)
        *outSeed = ev ? mTable_RowArray.mArray_Seed : 0;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::TableRowCount(nsIMdbEnv*, mdb_count* outCount)
{
    if (!outCount)
        return morkResult_kInvalidArg;
    *outCount = GetRowCount();
    return 0;
}

mdb_err morkTable::OwnerPort(nsIMdbEnv* mev, nsIMdbStore** outPort)
{
    if (!outPort)
        return morkResult_kInvalidArg;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    nsIMdbStore* port = nullptr;
    if (ev && mTable_Store) {
        port = mTable_Store->StoreInterface();
        // The caller receives its own reference and has to release it.
        port->AddRef();
    } else if (ev) {
        ev->NilPointerError();
    }
    *outPort = port;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::OpenCursor(nsIMdbEnv* mev, mdb_pos inPos, nsIMdbTableRowCursor** outCursor)
{
    return OpenRowCursor(mev, inPos, outCursor);
}

mdb_err morkTable::ObjectId(nsIMdbEnv* mev, mdbOid* outOid)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (ev && outOid) {
        if (!mTable_RowSpace)
            ev->NewError("nil mTable_RowSpace");
        else
            TableOid(ev, outOid);
    }
    return 0;
}

mdb_err morkTable::SetPriority(nsIMdbEnv* mev, mdb_priority inPrio)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (ev)
        SetTablePriority(inPrio);
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::Priority(nsIMdbEnv* mev, mdb_priority* outPrio)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    // A stored value above the maximum is lowered in the table itself, so reading the priority can
    // change it.
    if (ev && mTable_Priority > morkPriority_kMax)
        mTable_Priority = morkPriority_kMax;
    if (outPrio)
        *outPrio = ev ? mTable_Priority : 0;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::VerboseFlag(nsIMdbEnv* mev, mdb_bool* outBeVerbose)
{
    if (!outBeVerbose)
        return morkResult_kInvalidArg;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    *outBeVerbose = ev ? (mTable_Flags & morkTable_kVerboseBit) != 0 : 0;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::SetVerboseFlag(nsIMdbEnv* mev, mdb_bool inBeVerbose)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (inBeVerbose)
        mTable_Flags |= morkTable_kVerboseBit;
    else
        mTable_Flags &= static_cast<mork_u1>(~morkTable_kVerboseBit);
    return ev->mEnv_ErrorCode;
}

mdb_err morkTable::IsUnique(nsIMdbEnv* mev, mdb_bool* outIsUnique)
{
    if (!outIsUnique)
        return morkResult_kInvalidArg;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    *outIsUnique = ev ? (mTable_Flags & morkTable_kUniqueBit) != 0 : 0;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::Kind(nsIMdbEnv* mev, mdb_kind* outTableKind)
{
    if (!outTableKind)
        return morkResult_kInvalidArg;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    *outTableKind = ev ? mTable_Kind : 0;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::RowScope(nsIMdbEnv* mev, mdb_scope* outRowScope)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    mdb_scope scope = 0;
    if (ev) {
        if (mTable_RowSpace)
            scope = mTable_RowSpace->SpaceScope();
        else
            ev->NewError("nil mTable_RowSpace");
    }
    if (outRowScope)
        *outRowScope = scope;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::MetaRow(nsIMdbEnv* mev, const mdbOid* inOptionalMetaRowOid, mdbOid* outOid, nsIMdbRow** outRow)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    nsIMdbRow* handle = nullptr;
    if (ev) {
        mdbOid oid{0, morkId_kMinusOne};
        // This calls the internal overload, which may create the row and mark the table dirty, so
        // even asking for the meta row can alter the store.
        if (morkRow* row = MetaRow(ev, inOptionalMetaRowOid, &oid))
            handle = RowHandleOf(ev, row);
        if (outOid)
            *outOid = oid;
    }
    // If the caller passed no outRow, the new handle is released here instead of leaking.
    GiveRow(handle, outRow);
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::OidAtPosition(nsIMdbEnv* mev, mdb_pos inRowPos, mdbOid* outOid)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    // Scope 0 with id minus one is what the caller sees when the position yields no row.
    mdbOid oid{0, morkId_kMinusOne};
    if (ev)
        if (auto* row = static_cast<morkRow*>(mTable_RowArray.SafeAt(ev, inRowPos)))
            oid = row->mRow_Oid;
    if (outOid)
        *outOid = oid;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::PositionOfOid(nsIMdbEnv* mev, const mdbOid* inOid, mdb_pos* outPos)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    const mdb_pos pos = (ev && inOid) ? PositionOfOid(ev, *inOid) : -1;
    if (outPos)
        *outPos = pos;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::RowAtPosition(nsIMdbEnv* mev, mdb_pos inRowPos, nsIMdbRow** outRow)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    nsIMdbRow* handle = nullptr;
    if (ev)
        if (auto* row = static_cast<morkRow*>(mTable_RowArray.SafeAt(ev, inRowPos)))
            handle = RowHandleOf(ev, row);
    GiveRow(handle, outRow);
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::PositionOfRow(nsIMdbEnv* mev, nsIMdbRow* ioRow, mdb_pos* outPos)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    mdb_pos pos = -1;
    if (ev)
        if (morkRow* row = HandleRow(ev, ioRow))
            pos = PositionOfOid(ev, row->mRow_Oid);
    if (outPos)
        *outPos = pos;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::ContainsOid(nsIMdbEnv* mev, const mdbOid* inOid, mdb_bool* outHasOid)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    const bool has = ev && inOid && ContainsOidInternal(ev, *inOid);
    if (outHasOid)
        *outHasOid = has;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::RemoveOid(nsIMdbEnv* mev, const mdbOid* inOid)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (!inOid || !mTable_Store) {
        ev->NilPointerError();
        return ev->mEnv_ErrorCode;
    }
    // An oid that yields no row is passed over without an error, so removing it again does no
    // harm.
    if (morkRow* row = mTable_Store->GetRowByOid(ev, *inOid))
        RemoveRow(ev, row);
    return ev->mEnv_ErrorCode;
}

mdb_err morkTable::CreateTableRow(nsIMdbEnv* mev, const mdbOid* inOid, nsIMdbRow** outRow)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    nsIMdbRow* handle = nullptr;
    if (ev) {
        morkRow* row = nullptr;
        if (!inOid || !mTable_Store)
            ev->NilPointerError();
        else if (inOid->mOid_Id == morkId_kMinusOne)
            row = mTable_Store->NewRowInScope(ev, inOid->mOid_Scope);
        else
            row = mTable_Store->OidToRow(ev, *inOid);
        // InsertRow also succeeds for a row that is already in the table, so the caller gets a
        // handle in that case too. If the insert fails, outRow receives null.
        if (row && InsertRow(ev, row))
            handle = RowHandleOf(ev, row);
    }
    GiveRow(handle, outRow);
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::InsertRow(nsIMdbEnv* mev, nsIMdbRow* ioRow)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (morkRow* row = HandleRow(ev, ioRow))
        InsertRow(ev, row);
    return ev->mEnv_ErrorCode;
}

mdb_err morkTable::ContainsRow(nsIMdbEnv* mev, nsIMdbRow* ioRow, mdb_bool* outHasRow)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    bool has = false;
    // Membership is tested by the row's oid, through the map when there is one.
    if (ev)
        if (morkRow* row = HandleRow(ev, ioRow))
            has = ContainsOidInternal(ev, row->mRow_Oid);
    if (outHasRow)
        *outHasRow = has;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::RemoveRow(nsIMdbEnv* mev, nsIMdbRow* ioRow)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (morkRow* row = HandleRow(ev, ioRow))
        RemoveRow(ev, row);
    return ev->mEnv_ErrorCode;
}

mdb_err morkTable::RemoveAllRows(nsIMdbEnv* mev)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    RemoveAllRows(ev);
    return ev->mEnv_ErrorCode;
}

mdb_err morkTable::RelocateOid(nsIMdbEnv* mev, const mdbOid* inOid, mdb_pos inHintFromPos, mdb_pos inToPos,
                               mdb_pos* outActualPos)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    // Stays -1 when the arguments are null, the oid yields no row or the row is not in this table,
    // so callers can tell a move from no move.
    mdb_pos pos = -1;
    if (ev) {
        if (!inOid || !mTable_Store)
            ev->NilPointerError();
        else if (morkRow* row = mTable_Store->GetRowByOid(ev, *inOid))
            pos = RelocateRow(ev, row, inHintFromPos, inToPos);
    }
    if (outActualPos)
        *outActualPos = pos;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkTable::RelocateRow(nsIMdbEnv* mev, nsIMdbRow* ioRow, mdb_pos inHintFromPos, mdb_pos inToPos,
                               mdb_pos* outActualPos)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    mdb_pos pos = -1;
    if (ev)
        if (morkRow* row = HandleRow(ev, ioRow))
            pos = RelocateRow(ev, row, inHintFromPos, inToPos);
    if (outActualPos)
        *outActualPos = pos;
    return ev ? ev->mEnv_ErrorCode : 0;
}
