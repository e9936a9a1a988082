// Rows and cells: a row is an object id plus a vector of cells, a cell a column token with the
// atom holding its value. Row records and their cell arrays live in the store's zone.
#pragma once

#include "sources/thunderbird/mork/MorkAtom.h"
#include "sources/thunderbird/mork/MorkNode.h"

class morkRowSpace;
class morkStore;
class morkPool;
class morkZone;

constexpr mork_u1 morkRow_kTag = 'r';
constexpr mork_u1 morkRow_kRewriteBit = 2;
constexpr mork_u1 morkRow_kDirtyBit = 4;
constexpr mork_u1 morkRow_kMaxGcUses = 255;
constexpr mork_u4 morkRow_kMaxLength = 0xFFFF;

struct morkCell {
    mork_delta mCell_Delta = 0;  // column << 8 | change byte
    morkAtom* mCell_Atom = nullptr;

    mork_column GetColumn() const { return mCell_Delta >> 8; }
    mork_change GetChange() const { return static_cast<mork_change>(mCell_Delta & 0xFF); }
    void SetColumnAndChange(mork_column inColumn, mork_change inChange)
    {
        mCell_Delta = (inColumn << 8) | inChange;
    }
    void SetChange(mork_change inChange) { mCell_Delta = (mCell_Delta & ~0xFFu) | inChange; }
    void MarkCellAdded() { SetChange(morkChange_kAdd); }
    // The old atom loses a cell use and the new one gains one.
    void SetCellAtom(morkEnv* ev, morkAtom* ioAtom);
    void SetCellValue(morkEnv* ev, const mdbYarn* inYarn, morkStore* ioStore);
};

struct morkRow {
    morkRowSpace* mRow_Space;
    morkNode* mRow_Object;  // the row's handle, a weak reference; none until asked for
    morkCell* mRow_Cells;
    mdbOid mRow_Oid;
    mork_delta mRow_Delta;
    mork_u2 mRow_Length;
    mork_u2 mRow_Seed;
    mork_u1 mRow_GcUses;
    mork_u1 mRow_Flags;
    mork_u1 mRow_Tag;

    bool IsRow() const { return mRow_Tag == morkRow_kTag; }
    bool IsRowDirty() const { return (mRow_Flags & morkRow_kDirtyBit) != 0; }
    bool NeedsFullRewrite() const { return (mRow_Flags & morkRow_kRewriteBit) != 0; }
    void SetRowDirty() { mRow_Flags |= morkRow_kDirtyBit; }
    void SetRowClean()
    {
        mRow_Flags = 0;
        mRow_Delta = 0;
    }
    void NoteRowSetAll(morkEnv*)
    {
        mRow_Flags |= morkRow_kRewriteBit;
        mRow_Delta = 0;
    }
    // Records a single change of one column; a second different change asks for a rewrite.
    void NoteRowChange(mork_column inColumn, mork_change inChange);

    void SetUpRow(morkEnv* ev, const mdbOid* inOid, morkRowSpace* ioSpace, mork_u4 inLength, morkZone* ioZone);
    morkStore* OwningStore(morkEnv* ev) const;
    bool DirtyRowIfAllowed(morkEnv* ev);
    void MarkRowForRewrite(morkEnv* ev);

    morkCell* FindCell(morkEnv* ev, mork_column inColumn, mork_pos* outPos) const;
    morkCell* CellAtPosition(morkEnv* ev, mork_pos inPos) const;
    morkAtom* ColumnAtom(morkEnv* ev, mork_column inColumn) const;
    mork_aid ColumnAtomId(morkEnv* ev, mork_column inColumn) const;
    void ColumnAfter(morkEnv* ev, mork_column* ioColumn, mdbYarn* outYarn) const;
    void ColumnAtPosition(morkEnv* ev, mork_pos inPos, mork_column* outColumn, mdbYarn* outYarn) const;

    void SetColumnValue(morkEnv* ev, mork_column inColumn, const mdbYarn* inYarn, morkStore* ioStore);
    void RemoveColumn(morkEnv* ev, mork_column inColumn);
    void RemoveAllColumns(morkEnv* ev);
    // Replaces the cells of a row without cells by copies of another row's, possibly of
    // another store.
    void CopyRowFrom(morkEnv* ev, const morkRow* inSource);
    void CopyRowCells(morkEnv* ev, const morkRow* inSource);
    void MergeCells(morkEnv* ev, morkCell* ioBatch, mork_u4 inCount, morkStore* ioStore);

    mork_u1 AddTableUse(morkEnv* ev);
    mork_u1 DropTableUse(morkEnv* ev);
};

// True when the record carries the row tag; otherwise reports "non morkRow".
bool MorkCheckRow(morkEnv* ev, const morkRow* inRow);
