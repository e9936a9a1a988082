/*
 * Keeps the rows and tables of one scope: it assigns ids, creates the records and finds them again
 * by id, kind or column value. A new row or table is built first, entered in its map next, and
 * thrown away if either step fails; then the space is marked dirty if the store tracks changes.
 * Lookups by value go through per-column indexes from atom id to row, built on first use by
 * scanning the rows and kept in a small hash table until the space closes.
 */
#include "sources/thunderbird/mork/MorkRowSpace.h"

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkTable.h"

morkRowSpace::morkRowSpace(morkEnv* ev, mork_usage inUsage, mork_scope inScope, morkStore* ioStore,
                           nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap)
    : morkSpace(ev, inUsage, inScope, ioStore, ioHeap, ioSlotHeap),
      mRowSpace_SlotHeap(ioSlotHeap),
      mRowSpace_Rows(ev, morkUsage_kMember, nullptr, ioSlotHeap, 11),
      mRowSpace_Tables(ev, morkUsage_kMember, nullptr, ioSlotHeap)
{
    // Without a slot heap the space never gets its kind, so it isn't recognised as a row space.
    if (!ioSlotHeap)
        MorkNodeError(ev, "nil pointer");
    else if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kRowSpace;
}

morkRowSpace::~morkRowSpace()
{
    // There is no environment at this point, so CloseBody and what it calls must be able to run
    // with a null ev.
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkRowSpace::ReleaseIndex(morkEnv* ev, morkAtomRowMap* ioIndex)
{
    if (ioIndex)
        MorkDeleteNode(ev, ioIndex);
}

// The indexes go first, because they refer to rows held in mRowSpace_Rows. Emptied slots and a
// zero count make FindIndex report nothing from here on.
void morkRowSpace::CloseBody(morkEnv* ev)
{
    for (auto& slot : mRowSpace_IndexCache) {
        ReleaseIndex(ev, slot);
        slot = nullptr;
    }
    mRowSpace_IndexCount = 0;
    mRowSpace_Tables.CloseNode(ev);
    mRowSpace_Rows.CloseNode(ev);
    morkSpace::CloseBody(ev);
}

// Called after the new row or table is in its map, so a failed creation doesn't leave the space
// dirty.
void morkRowSpace::DirtyAfterCreate(morkEnv* ev)
{
    if (!IsSpaceDirty() && mSpace_Store && mSpace_Store->mStore_CanDirty)
        DirtySpaceIfAllowed(ev);
}

// Tries ids upward from the last one given out. With 7 next and rows 7 and 8 present, it returns 9
// and leaves 10 as the next start. Zero means no free id turned up within morkRowSpace_kIdTries
// attempts; the following call then starts beyond those tried.
mork_rid morkRowSpace::MakeNewRowId(morkEnv* ev)
{
    mork_rid id = mRowSpace_NextRowId;
    mork_rid found = 0;
    for (mork_num tries = 0; tries < morkRowSpace_kIdTries && !found; ++tries) {
        if (id != morkId_kMinusOne && !mRowSpace_Rows.LookupOid(ev, mdbOid{SpaceScope(), id}))
            found = id;
        else
            ++id;
    }
    mRowSpace_NextRowId = found ? found + 1 : id + 1;
    return found;
}

// Works like MakeNewRowId on the table map. Id zero is passed over because a zero result stands
// for failure.
mork_tid morkRowSpace::MakeNewTableId(morkEnv* ev)
{
    mork_tid id = mRowSpace_NextTableId;
    mork_tid found = 0;
    for (mork_num tries = 0; tries < morkRowSpace_kIdTries && !found; ++tries) {
        if (id && !mRowSpace_Tables.LookupBead(ev, id))
            found = id;
        else
            ++id;
    }
    mRowSpace_NextTableId = found ? found + 1 : id + 1;
    return found;
}

// Makes a row without cells under a fresh id. The result can be null without an error in ev, when
// no id was found, so callers must test the pointer.
morkRow* morkRowSpace::CreateRow(morkEnv* ev)
{
    if (!MorkEnvGood(ev))
        return nullptr;
    const mork_rid id = MakeNewRowId(ev);
    if (!id)
        return nullptr;
    morkStore* store = mSpace_Store;
    if (!store) {
        ev->NewError("nil mSpace_Store");
        return nullptr;
    }
    morkRow* row = store->mStore_Pool.NewRowRecord(ev, &store->mStore_Zone);
    if (!row)
        return nullptr;
    const mdbOid oid{SpaceScope(), id};
    // The oid has to be set before PutRow, since the map finds rows by it.
    row->SetUpRow(ev, &oid, this, 0, &store->mStore_Zone);
    if (ev->Bad() || !mRowSpace_Rows.PutRow(ev, row)) {
        // The record isn't in the map, so nothing else would give it back to the pool.
        store->mStore_Pool.DiscardPiece(ev, row, &store->mStore_Zone);
        return nullptr;
    }
    DirtyAfterCreate(ev);
    return row;
}

// Returns the existing row if the oid is taken, even in an environment with errors, so a caller
// can't assume the row is new or without cells.
morkRow* morkRowSpace::CreateRowWithOid(morkEnv* ev, const mdbOid& inOid)
{
    if (morkRow* row = mRowSpace_Rows.LookupOid(ev, inOid))
        return row;
    if (!MorkEnvGood(ev))
        return nullptr;
    morkStore* store = mSpace_Store;
    if (!store) {
        ev->NewError("nil mSpace_Store");
        return nullptr;
    }
    morkRow* row = store->mStore_Pool.NewRowRecord(ev, &store->mStore_Zone);
    if (!row)
        return nullptr;
    row->SetUpRow(ev, &inOid, this, 0, &store->mStore_Zone);
    if (ev->Bad() || !mRowSpace_Rows.PutRow(ev, row)) {
        store->mStore_Pool.DiscardPiece(ev, row, &store->mStore_Zone);
        return nullptr;
    }
    // Keeps automatic ids clear of explicit ones: creating id 20 while 5 is next moves the next id
    // to 21.
    if (inOid.mOid_Id >= mRowSpace_NextRowId)
        mRowSpace_NextRowId = inOid.mOid_Id + 1;
    DirtyAfterCreate(ev);
    return row;
}

// Shared by both table creators. When kind and store are both missing, the store is the one
// reported.
static bool MorkTableKindChecks(morkEnv* ev, mork_kind inKind, morkStore* ioStore)
{
    if (!inKind) {
        MorkNodeError(ev, ioStore ? "zero table kind" : "nil mSpace_Store");
        return false;
    }
    if (!ioStore) {
        MorkNodeError(ev, "nil mSpace_Store");
        return false;
    }
    return true;
}

// With inMustBeUnique, a table of the same kind is returned as it stands: inOptionalMetaRowOid is
// ignored and the space isn't dirtied.
morkTable* morkRowSpace::CreateTable(morkEnv* ev, mork_kind inTableKind, bool inMustBeUnique,
                                     const mdbOid* inOptionalMetaRowOid)
{
    morkStore* store = mSpace_Store;
    if (!MorkEnvGood(ev) || !MorkTableKindChecks(ev, inTableKind, store))
        return nullptr;
    if (inMustBeUnique)
        if (morkTable* existing = TableOfKind(ev, inTableKind))
            return existing;
    const mork_tid id = MakeNewTableId(ev);
    if (!id)
        return nullptr;
    nsIMdbHeap* heap = store->mPort_Heap;
    morkTable* table = MorkNewNode<morkTable>(ev, heap, store, heap, this, inOptionalMetaRowOid, id, inTableKind,
                                              inMustBeUnique);
    if (!table)
        return nullptr;
    // The constructor reports through ev, so its outcome is tested here together with the
    // insertion.
    if (ev->Bad() || !mRowSpace_Tables.PutBead(ev, table)) {
        MorkDeleteNode(ev, table);
        return nullptr;
    }
    DirtyAfterCreate(ev);
    return table;
}

// Takes the id from the caller and doesn't look for an existing table first. The table is made as
// not unique.
morkTable* morkRowSpace::CreateTableWithId(morkEnv* ev, mork_tid inTid, mork_kind inTableKind,
                                           const mdbOid* inOptionalMetaRowOid)
{
    morkStore* store = mSpace_Store;
    if (!MorkEnvGood(ev) || !MorkTableKindChecks(ev, inTableKind, store))
        return nullptr;
    nsIMdbHeap* heap = store->mPort_Heap;
    morkTable* table =
        MorkNewNode<morkTable>(ev, heap, store, heap, this, inOptionalMetaRowOid, inTid, inTableKind, false);
    if (!table)
        return nullptr;
    if (ev->Bad() || !mRowSpace_Tables.PutBead(ev, table)) {
        MorkDeleteNode(ev, table);
        return nullptr;
    }
    // The highest id is left out because adding one would wrap the counter round to zero.
    if (inTid >= mRowSpace_NextTableId && inTid != morkId_kMinusOne)
        mRowSpace_NextTableId = inTid + 1;
    DirtyAfterCreate(ev);
    return table;
}

// Walks the table map, so the cost grows with the number of tables. If several share the kind, the
// first in map order wins.
morkTable* morkRowSpace::TableOfKind(morkEnv* ev, mork_kind inTableKind)
{
    if (!inTableKind) {
        MorkNodeError(ev, "zero table kind");
        return nullptr;
    }
    morkMapIter iter;
    for (morkBead* bead = mRowSpace_Tables.FirstBead(ev, &iter); bead; bead = mRowSpace_Tables.NextBead(ev, &iter)) {
        auto* table = static_cast<morkTable*>(bead);
        if (table->mTable_Kind == inTableKind)
            return table;
    }
    return nullptr;
}

morkTable* morkRowSpace::FindTableByTid(morkEnv* ev, mork_tid inTid)
{
    return mRowSpace_Tables.GetTable(ev, inTid);
}

// Probes linearly from the column's home slot. Columns 3 and 3 + morkRowSpace_kPrimeCacheSize
// share a home, so the second to arrive sits in a later slot.
morkAtomRowMap* morkRowSpace::FindIndex(morkEnv* ev, mork_column inColumn)
{
    if (!mRowSpace_IndexCount || !MorkEnvGood(ev))
        return nullptr;
    mork_count slot = inColumn % morkRowSpace_kPrimeCacheSize;
    for (mork_count probes = 0; probes < morkRowSpace_kPrimeCacheSize; ++probes) {
        morkAtomRowMap* index = mRowSpace_IndexCache[slot];
        // An empty slot ends the search, which holds as long as indexes are never removed one by
        // one; CloseBody clears them all together.
        if (!index)
            return nullptr;
        if (index->mAtomRowMap_IndexColumn == inColumn)
            return index;
        slot = (slot + 1) % morkRowSpace_kPrimeCacheSize;
    }
    return nullptr;
}

// Returns the cached index or builds one by visiting every row of the space, so the first request
// for a column is the expensive one.
morkAtomRowMap* morkRowSpace::IndexForColumn(morkEnv* ev, mork_column inColumn)
{
    if (morkAtomRowMap* found = FindIndex(ev, inColumn))
        return found;
    // FindIndex also returns null for a bad environment; this keeps that from being taken as a
    // reason to build.
    if (!MorkEnvGood(ev))
        return nullptr;
    if (mRowSpace_IndexCount >= morkRowSpace_kMaxIndexCount) {
        ev->NewError("too many indexes");
        return nullptr;
    }
    if (!mRowSpace_SlotHeap) {
        ev->NilPointerError();
        return nullptr;
    }
    morkAtomRowMap* index = MorkNewNode<morkAtomRowMap>(ev, mRowSpace_SlotHeap, mRowSpace_SlotHeap, inColumn);
    if (!index)
        return nullptr;
    morkMapIter iter(ev, &mRowSpace_Rows);
    morkRow* row = nullptr;
    for (mork_change* c = iter.First(ev, &row, nullptr); c && ev->Good(); c = iter.Next(ev, &row, nullptr)) {
        const mork_aid aid = row->ColumnAtomId(ev, inColumn);
        // Rows whose column yields no atom id are left out, as zero can't serve as a key.
        if (aid)
            index->PutInt(ev, aid, row);
    }
    // The index enters the cache after a complete scan, so a half-filled one is never found later.
    if (ev->Bad()) {
        MorkDeleteNode(ev, index);
        return nullptr;
    }
    mork_count slot = inColumn % morkRowSpace_kPrimeCacheSize;
    // Has to probe in the same order as FindIndex, or a stored index would not be found again.
    for (mork_count probes = 0; probes < morkRowSpace_kPrimeCacheSize; ++probes) {
        if (!mRowSpace_IndexCache[slot]) {
            mRowSpace_IndexCache[slot] = index;
            ++mRowSpace_IndexCount;
            return index;
        }
        slot = (slot + 1) % morkRowSpace_kPrimeCacheSize;
    }
    ev->NewError("no free cache slots");
    MorkDeleteNode(ev, index);
    return nullptr;
}

// Finds a row by comparing atom ids instead of text. It returns a single row even if several hold
// the value.
morkRow* morkRowSpace::RowByColumnValue(morkEnv* ev, mork_column inColumn, const mdbYarn* inYarn)
{
    morkStore* store = mSpace_Store;
    if (!store)
        return nullptr;
    morkAtom* atom = store->ValueToAtom(ev, inYarn, false);
    const mork_aid aid = morkAtom::BookAtomId(atom);
    // Without an atom id no index entry can match, so this returns before an index is built for
    // nothing.
    if (!aid)
        return nullptr;
    morkAtomRowMap* index = IndexForColumn(ev, inColumn);
    return index ? index->GetAid(ev, aid) : nullptr;
}
