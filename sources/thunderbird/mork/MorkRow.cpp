/*
 * Implements a row as an unsorted array of column cells, each pointing to a use-counted atom.
 * Setting a column turns the value into an atom through the store, grows the array through the
 * store's pool if the column is new, and keeps the row space's column indexes in step. An index
 * entry is keyed by the atom's id, so the old entry is dropped before the cell lets go of its
 * atom. Edits first ask the space whether the row may be marked dirty, and only then record a
 * change. mRow_Seed rises when the array or a column's value changes.
 */
#include "sources/thunderbird/mork/MorkRow.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkPool.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStore.h"

// Tests for null before calling IsRow, and reports an error on either failure, so callers can
// simply return.
bool MorkCheckRow(morkEnv* ev, const morkRow* inRow)
{
    if (inRow && inRow->IsRow())
        return true;
    MorkNodeError(ev, "non morkRow");
    return false;
}

void morkCell::SetCellAtom(morkEnv* ev, morkAtom* ioAtom)
{
    // Without this return, resetting the sole user's own atom would take its use count through
    // zero before raising it again.
    if (ioAtom == mCell_Atom)
        return;
    if (mCell_Atom)
        mCell_Atom->CutCellUse(ev);
    mCell_Atom = ioAtom;
    if (ioAtom)
        ioAtom->AddCellUse();
}

// Changes the cell alone: the row's seed, change note and indexes are not updated, as they are in
// morkRow::SetColumnValue. If no atom can be made, the old value stays.
void morkCell::SetCellValue(morkEnv* ev, const mdbYarn* inYarn, morkStore* ioStore)
{
    morkAtom* atom = ioStore->ValueToAtom(ev, inYarn, true);
    if (atom && atom != mCell_Atom)
        SetCellAtom(ev, atom);
}

// The row remembers one change only. The first is packed into mRow_Delta, repeating the same one
// adds nothing, and a different second one sets the rewrite bit, after which single changes no
// longer matter.
void morkRow::NoteRowChange(mork_column inColumn, mork_change inChange)
{
    if (NeedsFullRewrite())
        return;
    // The column sits above the low 8 bits, which hold the change code: column 0x81 with code c
    // gives 0x8100 | c.
    const mork_delta word = (inColumn << 8) | inChange;
    if (mRow_Delta == word)
        return;
    if (mRow_Delta == 0)
        mRow_Delta = word;
    else
        mRow_Flags |= morkRow_kRewriteBit;
}

// Fills a record that holds no cells yet; an existing array would be forgotten, not freed. The
// arguments are checked before any field is written, so a refused call leaves the record as it
// was.
void morkRow::SetUpRow(morkEnv* ev, const mdbOid* inOid, morkRowSpace* ioSpace, mork_u4 inLength, morkZone* ioZone)
{
    if (!ioSpace || !ioZone || !inOid) {
        MorkNodeError(ev, "nil pointer");
        return;
    }
    if (inLength > morkRow_kMaxLength) {
        MorkNodeError(ev, "mRow_Length over max");
        return;
    }
    if (inOid->mOid_Id == morkId_kMinusOne) {
        MorkNodeError(ev, "row ID is -1");
        return;
    }
    mRow_Space = ioSpace;
    mRow_Oid = *inOid;
    mRow_Length = static_cast<mork_u2>(inLength);
    mRow_Object = nullptr;
    mRow_Cells = nullptr;
    // Starts from the low bits of the record's address, so different rows tend to start with
    // different seeds.
    mRow_Seed = static_cast<mork_u2>(reinterpret_cast<uintptr_t>(this));
    mRow_GcUses = 0;
    mRow_Flags = 0;
    mRow_Delta = 0;
    mRow_Tag = morkRow_kTag;
    if (inLength) {
        mRow_Cells = ioSpace->SpacePool()->NewCells(ev, inLength, ioZone);
        // Keeps the length in step with the missing array, since the loops over cells trust
        // mRow_Length and do not test mRow_Cells.
        if (!mRow_Cells)
            mRow_Length = 0;
    }
    // Has to follow the assignment of mRow_Space, without which DirtyRowIfAllowed returns false.
    if (DirtyRowIfAllowed(ev))
        NoteRowSetAll(ev);
}

morkStore* morkRow::OwningStore(morkEnv*) const
{
    return mRow_Space ? mRow_Space->mSpace_Store : nullptr;
}

// The space decides: the row is marked dirty only if its space accepts being dirtied. Callers take
// false to mean that no change is to be noted for the row.
bool morkRow::DirtyRowIfAllowed(morkEnv* ev)
{
    if (!mRow_Space)
        return false;
    if (mRow_Space->DirtySpaceIfAllowed(ev)) {
        SetRowDirty();
        return true;
    }
    return false;
}

void morkRow::MarkRowForRewrite(morkEnv* ev)
{
    if (DirtyRowIfAllowed(ev))
        NoteRowSetAll(ev);
    // Each cell is marked as added even when the space refused the dirty mark.
    for (mork_u2 i = 0; i < mRow_Length; ++i)
        mRow_Cells[i].SetChange(morkChange_kAdd);
}

// Searches linearly and returns a pointer into the row's array, valid only until the row is
// resized. On a miss the result is null and the position is -1.
morkCell* morkRow::FindCell(morkEnv*, mork_column inColumn, mork_pos* outPos) const
{
    for (mork_u2 i = 0; i < mRow_Length; ++i) {
        // Only the low 24 bits of the asked column count, so 0x01000081 finds column 0x81.
        if (mRow_Cells[i].GetColumn() == (inColumn & 0xFFFFFF)) {
            if (outPos)
                *outPos = i;
            return &mRow_Cells[i];
        }
    }
    if (outPos)
        *outPos = -1;
    return nullptr;
}

morkCell* morkRow::CellAtPosition(morkEnv*, mork_pos inPos) const
{
    if (inPos >= 0 && inPos < mRow_Length)
        return &mRow_Cells[inPos];
    return nullptr;
}

morkAtom* morkRow::ColumnAtom(morkEnv* ev, mork_column inColumn) const
{
    morkCell* cell = FindCell(ev, inColumn, nullptr);
    return cell ? cell->mCell_Atom : nullptr;
}

// Gives 0 for a bad row; the callers of BookAtomId in this file likewise treat 0 as an atom that
// has no id to index.
mork_aid morkRow::ColumnAtomId(morkEnv* ev, mork_column inColumn) const
{
    if (!MorkCheckRow(ev, this))
        return 0;
    return morkAtom::BookAtomId(ColumnAtom(ev, inColumn));
}

// Leaves the yarn's buffer alone and only makes it read as empty. A null yarn is accepted.
static void MorkEmptyYarn(mdbYarn* outYarn)
{
    if (outYarn) {
        outYarn->mYarn_Fill = 0;
        outYarn->mYarn_More = 0;
        outYarn->mYarn_Form = 0;
    }
}

// Steps through the columns by value: pass 0 to start, then the column last returned. With columns
// 0x80 and 0x81 the calls give 0x80, 0x81 and then 0 for the end. A column the row does not have
// also gives 0.
void morkRow::ColumnAfter(morkEnv*, mork_column* ioColumn, mdbYarn* outYarn) const
{
    mork_column previous = 0;
    for (mork_u2 i = 0; i < mRow_Length; ++i) {
        if (previous == *ioColumn) {
            *ioColumn = mRow_Cells[i].GetColumn();
            if (outYarn && !morkAtom::CopyAtomToYarn(mRow_Cells[i].mCell_Atom, outYarn))
                MorkEmptyYarn(outYarn);
            return;
        }
        previous = mRow_Cells[i].GetColumn();
    }
    *ioColumn = 0;
    MorkEmptyYarn(outYarn);
}

void morkRow::ColumnAtPosition(morkEnv*, mork_pos inPos, mork_column* outColumn, mdbYarn* outYarn) const
{
    if (inPos >= 0 && inPos < mRow_Length) {
        *outColumn = mRow_Cells[inPos].GetColumn();
        if (outYarn && !morkAtom::CopyAtomToYarn(mRow_Cells[inPos].mCell_Atom, outYarn))
            MorkEmptyYarn(outYarn);
        return;
    }
    *outColumn = 0;
    MorkEmptyYarn(outYarn);
}

void morkRow::SetColumnValue(morkEnv* ev, mork_column inColumn, const mdbYarn* inYarn, morkStore* ioStore)
{
    if (!MorkEnvGood(ev) || !MorkCheckRow(ev, this))
        return;
    if (!ioStore || !mRow_Space) {
        ev->NilPointerError();
        return;
    }
    mork_pos pos = -1;
    morkCell* cell = FindCell(ev, inColumn, &pos);
    const bool existed = cell != nullptr;
    if (!existed) {
        // The seed rises even if the growth below fails.
        ++mRow_Seed;
        const bool canDirty = DirtyRowIfAllowed(ev);
        const mork_u2 length = mRow_Length;
        if (!ioStore->mStore_Pool.AddRowCells(ev, this, length + 1u, &ioStore->mStore_Zone))
            return;
        // Fetched afresh by index, because AddRowCells may have moved the array. The new cell is
        // the last one, at the old length.
        cell = &mRow_Cells[length];
        cell->SetColumnAndChange(inColumn, canDirty ? morkChange_kAdd : morkChange_kNil);
        if (canDirty)
            NoteRowChange(inColumn, morkChange_kAdd);
    }
    morkAtom* atom = ioStore->ValueToAtom(ev, inYarn, true);
    // Setting the value a cell already holds ends here, without dirtying the row or touching an
    // index.
    if (!atom || atom == cell->mCell_Atom)
        return;
    morkAtomRowMap* index = mRow_Space->mRowSpace_IndexCount ? mRow_Space->FindIndex(ev, inColumn) : nullptr;
    if (index) {
        // The old id has to be read while the cell still holds its atom, since SetCellAtom gives
        // up that use.
        const mork_aid oldAid = morkAtom::BookAtomId(cell->mCell_Atom);
        if (oldAid)
            index->DropInt(ev, oldAid);
    }
    cell->SetCellAtom(ev, atom);
    // A new column had its seed and change note handled when the cell was added, so only a
    // replaced value needs them here.
    if (existed) {
        ++mRow_Seed;
        if (DirtyRowIfAllowed(ev))
            NoteRowChange(inColumn, morkChange_kAdd);
    }
    if (index) {
        const mork_aid aid = morkAtom::BookAtomId(atom);
        if (aid)
            index->PutInt(ev, aid, this);
    }
}

// Removing a column the row lacks is a silent no-op. Otherwise the index entry goes first, then
// the cell's atom use, and last the cell itself.
void morkRow::RemoveColumn(morkEnv* ev, mork_column inColumn)
{
    mork_pos pos = -1;
    morkCell* cell = FindCell(ev, inColumn, &pos);
    if (!cell)
        return;
    morkStore* store = OwningStore(ev);
    if (!mRow_Space || !store) {
        MorkNodeError(ev, "nil pointer");
        return;
    }
    if (!store->IsStore()) {
        morkStore::ReportNonStore(ev);
        return;
    }
    if (DirtyRowIfAllowed(ev))
        NoteRowChange(inColumn, morkChange_kCut);
    if (mRow_Space->mRowSpace_IndexCount) {
        if (morkAtomRowMap* index = mRow_Space->FindIndex(ev, inColumn)) {
            const mork_aid oldAid = morkAtom::BookAtomId(cell->mCell_Atom);
            if (oldAid)
                index->DropInt(ev, oldAid);
        }
    }
    cell->SetCellAtom(ev, nullptr);
    // Closes the gap by plain copying, which moves atom pointers without changing their counts.
    // Removing position 1 from A B C D gives A C D D.
    for (mork_pos i = pos; i + 1 < mRow_Length; ++i)
        mRow_Cells[i] = mRow_Cells[i + 1];
    // Blanks the leftover duplicate, giving A C D and an empty cell. Otherwise CutRowCells would
    // release D's atom for the cell it trims, though the cell before it still uses that atom.
    mRow_Cells[mRow_Length - 1] = morkCell();
    store->mStore_Pool.CutRowCells(ev, this, mRow_Length - 1u, &store->mStore_Zone);
}

void morkRow::RemoveAllColumns(morkEnv* ev)
{
    morkStore* store = OwningStore(ev);
    if (!store || !store->IsStore()) {
        morkStore::ReportNonStore(ev);
        return;
    }
    if (DirtyRowIfAllowed(ev))
        NoteRowSetAll(ev);
    // Index entries are found through the atoms' ids, so this pass must come before the cells
    // release their atoms.
    if (mRow_Space->mRowSpace_IndexCount) {
        for (mork_u2 i = 0; i < mRow_Length; ++i) {
            const mork_aid aid = morkAtom::BookAtomId(mRow_Cells[i].mCell_Atom);
            if (!aid)
                continue;
            if (morkAtomRowMap* index = mRow_Space->FindIndex(ev, mRow_Cells[i].GetColumn()))
                index->DropInt(ev, aid);
        }
    }
    // Cutting to nothing keeps the atoms' counts, so drop the cell uses first.
    for (mork_u2 i = 0; i < mRow_Length; ++i)
        mRow_Cells[i].SetCellAtom(ev, nullptr);
    store->mStore_Pool.CutRowCells(ev, this, 0, &store->mStore_Zone);
}

// Accepts only a row without cells as target, so there are no old atom uses or index entries to
// clear away.
void morkRow::CopyRowFrom(morkEnv* ev, const morkRow* inSource)
{
    if (mRow_Length) {
        MorkNodeError(ev, "method is stub only");
        return;
    }
    CopyRowCells(ev, inSource);
}

void morkRow::CopyRowCells(morkEnv* ev, const morkRow* inSource)
{
    if (!inSource || !MorkCheckRow(ev, inSource) || !MorkCheckRow(ev, this))
        return;
    morkStore* store = OwningStore(ev);
    morkStore* sourceStore = inSource->OwningStore(ev);
    if (!store || !sourceStore)
        return;
    if (DirtyRowIfAllowed(ev))
        NoteRowSetAll(ev);
    morkPool* pool = &store->mStore_Pool;
    morkZone* zone = &store->mStore_Zone;
    // An empty source passes too: growing to 0 cells succeeds without a run.
    if (!pool->CutRowCells(ev, this, 0, zone) || !pool->AddRowCells(ev, this, inSource->mRow_Length, zone))
        return;
    const bool sameStore = store == sourceStore;
    for (mork_u2 i = 0; i < inSource->mRow_Length && i < mRow_Length; ++i) {
        const morkCell& source = inSource->mRow_Cells[i];
        morkCell& target = mRow_Cells[i];
        mork_column column = source.GetColumn();
        morkAtom* atom = source.mCell_Atom;
        // Within one store the rows share atoms and column tokens. Between stores both belong to
        // the source store, so the token is translated and the atom is brought into the target's
        // store.
        if (!sameStore) {
            column = store->TranslateToken(ev, column, sourceStore);
            if (!column)
                continue;
            atom = store->ImportAtom(ev, atom);
        }
        target.SetColumnAndChange(column, morkChange_kAdd);
        // Stored directly, since AddRowCells left the cell zeroed and there is no earlier atom to
        // release; the use is then counted by hand.
        target.mCell_Atom = atom;
        if (atom)
            atom->AddCellUse();
        if (mRow_Space->mRowSpace_IndexCount) {
            const mork_aid aid = morkAtom::BookAtomId(atom);
            if (aid)
                if (morkAtomRowMap* index = mRow_Space->FindIndex(ev, column))
                    index->PutInt(ev, aid, this);
        }
    }
}

// Moves a batch of cells into the row without changing use counts: an atom placed in the row
// brings the batch's use with it. Atoms left in ioBatch afterwards, whether replaced or not taken,
// still carry a use that the caller has to deal with. Indexes and the row's dirty mark are not
// touched here.
void morkRow::MergeCells(morkEnv* ev, morkCell* ioBatch, mork_u4 inCount, morkStore* ioStore)
{
    if (!inCount || !MorkEnvGood(ev))
        return;
    ++mRow_Seed;
    const mork_u4 oldLength = mRow_Length;
    mork_u4 overlaps = 0;
    for (mork_u4 i = 0; i < inCount; ++i) {
        morkCell& batch = ioBatch[i];
        morkCell* mine = FindCell(ev, batch.GetColumn(), nullptr);
        if (!mine)
            continue;
        // A cut meeting a cell already cut has nothing to apply, so it is marked to be skipped in
        // the second pass.
        if (batch.GetChange() == morkChange_kCut && mine->GetChange() == morkChange_kCut)
            batch.SetChange(morkChange_kDup);
        else if (mine->mCell_Atom != batch.mCell_Atom)
            ++overlaps;
    }
    // An upper bound, as matches with equal atoms are not counted as overlaps. With 3 cells in the
    // row and a batch of 4, one replacing, one equal and two new, this gives 3 + 4 - 1 = 6, while
    // only 5 get filled.
    const mork_u8 newLength = static_cast<mork_u8>(oldLength) + inCount - overlaps;
    if (inCount != overlaps) {
        if (newLength > morkRow_kMaxLength ||
            !ioStore->mStore_Pool.AddRowCells(ev, this, static_cast<mork_size>(newLength), &ioStore->mStore_Zone)) {
            ev->NewError("cannot take cells");
        }
    }
    // Catches the failed growth above, before any batch cell has been moved.
    if (mRow_Length < newLength) {
        ev->NewError("not enough new cells");
        return;
    }
    // A column met again (in the row or earlier in the batch) takes the batch cell in place, so
    // the row keeps each column once; the replaced atom goes back to the caller in the batch.
    mork_u4 next = oldLength;
    for (mork_u4 i = 0; i < inCount; ++i) {
        morkCell& batch = ioBatch[i];
        if (batch.GetChange() == morkChange_kDup)
            continue;
        morkCell* mine = nullptr;
        // Searches up to next, not mRow_Length: that covers cells placed earlier from this batch
        // and leaves out the blank ones not yet filled.
        for (mork_u4 j = 0; j < next; ++j)
            if (mRow_Cells[j].GetColumn() == batch.GetColumn()) {
                mine = &mRow_Cells[j];
                break;
            }
        if (mine) {
            if (mine->mCell_Atom != batch.mCell_Atom) {
                morkAtom* replaced = mine->mCell_Atom;
                *mine = batch;
                // Swaps the atoms, so each use count still matches exactly one holder.
                batch.mCell_Atom = replaced;
            }
            continue;
        }
        if (next >= mRow_Length) {
            ev->NewError("out of new cells");
            return;
        }
        mRow_Cells[next++] = batch;
        // The row now holds this use; leaving the pointer would let the caller release it a second
        // time.
        batch.mCell_Atom = nullptr;
    }
    // Trims the unused blanks, 6 down to 5 in the example above. They have null atoms, so nothing
    // is released.
    if (next < mRow_Length)
        ioStore->mStore_Pool.CutRowCells(ev, this, next, &ioStore->mStore_Zone);
}

mork_u1 morkRow::AddTableUse(morkEnv* ev)
{
    if (!MorkCheckRow(ev, this))
        return 0;
    // The count sticks at its maximum. From then on the true number of uses is unknown, so
    // DropTableUse no longer lowers it and the row never appears unused.
    if (mRow_GcUses < morkRow_kMaxGcUses)
        ++mRow_GcUses;
    return mRow_GcUses;
}

mork_u1 morkRow::DropTableUse(morkEnv* ev)
{
    if (!MorkCheckRow(ev, this))
        return 0;
    // An extra drop only warns and leaves the count at 0 instead of wrapping round to a large
    // value.
    if (mRow_GcUses == 0)
        MorkNodeWarning(ev, "mRow_GcUses underflow");
    else if (mRow_GcUses < morkRow_kMaxGcUses)
        --mRow_GcUses;
    return mRow_GcUses;
}
