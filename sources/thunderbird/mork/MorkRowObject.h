// Handles callers hold instead of row records and cells: one row handle per row at a time, and
// cell handles that find their column again after the row's cells moved.
#pragma once

#include "sources/thunderbird/mork/MorkCursorInterfaces.h"
#include "sources/thunderbird/mork/MorkObject.h"

class morkStore;
struct morkRow;
struct morkCell;

// These kinds are written into mNode_Derived as the last step of a successful constructor and are
// what IsRowObject and IsCellObject test.
constexpr mork_derived morkDerived_kRowObject = MorkKind('r', 'O');
constexpr mork_derived morkDerived_kCellObject = MorkKind('c', 'O');

// Handle on one row record, which it doesn't own. It can outlive its link to the row: after
// closing, mRowObject_Row is null and the slots that need the row fail instead of touching it.
class morkRowObject : public morkObject, public nsIMdbRow {
public:
    morkRow* mRowObject_Row = nullptr;
    // Null makes the value setters and getters leave row and yarn alone, so test it before use.
    morkStore* mRowObject_Store = nullptr;  // not counted

    morkRowObject(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkRow* ioRow, morkStore* ioStore);
    ~morkRowObject() override;

    bool IsRowObject() const { return HasKind(morkDerived_kRowObject); }
    // Adds no reference; a caller that passes the pointer on must call AddRef itself, as
    // morkCellObject::RowHandle does.
    nsIMdbRow* RowInterface() { return static_cast<nsIMdbRow*>(this); }

    // The row's handle with one more interface reference, made when the row has none.
    static morkRowObject* GetRowHandle(morkEnv* ev, morkRow* ioRow, morkStore* ioStore);

    // These three forwards tie the nsIMdbRow side to morkObject, so references taken through
    // either base go into one count.
    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    mdb_err ChangeSeed(nsIMdbEnv* ev, mdb_seed* outSeed) override;
    mdb_err CellCount(nsIMdbEnv* ev, mdb_count* outCount) override;
    mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outStore) override;
    mdb_err OpenCursor(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbRowCellCursor** outCursor) override;
    mdb_err ObjectId(nsIMdbEnv* ev, mdbOid* outOid) override;
    mdb_err OpenCellCursorAt(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbRowCellCursor** outCursor) override;
    mdb_err SetColumnValue(nsIMdbEnv* ev, mdb_column inColumn, const mdbYarn* inYarn) override;
    mdb_err RemoveColumn(nsIMdbEnv* ev, mdb_column inColumn) override;
    mdb_err RemoveAllColumns(nsIMdbEnv* ev) override;
    // Unlike CellHandle, this may change the row, because it adds a missing column.
    mdb_err ForceCell(nsIMdbEnv* ev, mdb_column inColumn, nsIMdbCell** outCell) override;
    mdb_err CopyCell(nsIMdbEnv* ev, const nsIMdbCell* inCell) override;
    mdb_err CellHandle(nsIMdbEnv* ev, mdb_column inColumn, nsIMdbCell** outCell) override;
    mdb_err CopyRowFrom(nsIMdbEnv* ev, nsIMdbRow* ioSourceRow) override;
    mdb_err ReplaceRowFrom(nsIMdbEnv* ev, nsIMdbRow* ioSourceRow) override;
    mdb_err SetColumnYarn(nsIMdbEnv* ev, mdb_column inColumn, const mdbYarn* inYarn) override;
    mdb_err ColumnValue(nsIMdbEnv* ev, mdb_column inColumn, mdbYarn* outYarn) override;
    mdb_err ColumnValueAlias(nsIMdbEnv* ev, mdb_column inColumn, mdbYarn* outYarn) override;
    mdb_err ColumnAfter(nsIMdbEnv* ev, mdb_column* ioColumn, mdbYarn* outYarn) override;
    mdb_err ColumnAtPosition(nsIMdbEnv* ev, mdb_pos inPos, mdb_column* outColumn, mdbYarn* outYarn) override;

protected:
    // Overrides must end up in morkObject::CloseBody, and must cope with members that a failed
    // constructor left null.
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    // The environment of a slot call on a handle that still has its row; null otherwise.
    morkEnv* CanUseRow(nsIMdbEnv* mev);
};

// Handle on one cell, identified by row and column; pointer and position are a cache that
// ResolveCell renews. While open it keeps the row handle alive, though not the cell, which can be
// removed from the row at any time.
class morkCellObject : public morkObject, public nsIMdbCell {
public:
    morkRowObject* mCellObject_RowObject = nullptr;  // one interface reference
    // Must equal the row of mCellObject_RowObject; ResolveCell refuses the handle otherwise.
    morkRow* mCellObject_Row = nullptr;
    // Valid while the row's seed equals mCellObject_RowSeed. Call ResolveCell before following it.
    morkCell* mCellObject_Cell = nullptr;
    // Fixed when the handle is made; this is the key for finding the cell again after it moved.
    mork_column mCellObject_Col = 0;
    // Same width as mRow_Seed, so the two compare without truncation.
    mork_u2 mCellObject_RowSeed = 0;
    // Position found at the last lookup, renewed together with the cell pointer.
    mork_u2 mCellObject_Pos = 0;

    morkCellObject(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkRow* ioRow, morkCell* ioCell,
                   mork_column inColumn, mork_pos inPos);
    ~morkCellObject() override;

    bool IsCellObject() const { return HasKind(morkDerived_kCellObject); }
    // Returns the interface without adding a reference.
    nsIMdbCell* CellInterface() { return static_cast<nsIMdbCell*>(this); }
    // A new handle from the environment's heap with one interface reference, or null.
    static morkCellObject* NewCellHandle(morkEnv* ev, morkRow* ioRow, morkCell* ioCell, mork_column inColumn,
                                         mork_pos inPos);
    // Checks the handle and finds its column again when the row's cells changed.
    bool ResolveCell(morkEnv* ev);

    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    // As in morkRowObject, both bases share the count kept by morkObject.
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    mdb_err SetValue(nsIMdbEnv* ev, const mdbYarn* inYarn) override;
    mdb_err Value(nsIMdbEnv* ev, mdbYarn* outYarn) override;
    mdb_err ValueAlias(nsIMdbEnv* ev, mdbYarn* outYarn) override;
    mdb_err Column(nsIMdbEnv* ev, mdb_column* outColumn) override;
    mdb_err RowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow) override;
    mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outStore) override;
    mdb_err ChildOid(nsIMdbEnv* ev, mdbOid* outOid, mdb_bool* outIsRow) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    // Runs ResolveCell on the environment behind mev; a non-null result means the cell pointer may
    // be used for the rest of the slot call.
    morkEnv* CanUseCell(nsIMdbEnv* mev);
};
