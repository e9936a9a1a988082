// Cursors over the rows of a table, the cells of a row and the tables of a store.
#pragma once

#include "sources/thunderbird/mork/MorkCursorInterfaces.h"
#include "sources/thunderbird/mork/MorkMap.h"
#include "sources/thunderbird/mork/MorkObject.h"

// Declares the cursor classes that callers use to step through a table's rows, a row's cells and a
// store's tables. Each concrete cursor joins the node and counting side, inherited through
// morkCursor, with an interface of its own, so one object is reached through several base
// pointers. Reference calls from either side end in morkObject, which keeps a single count. The
// concrete cursors add the object they walk and their place in it, and they differ in whether they
// hold that object weakly or keep it with a reference.
class morkRowObject;
class morkRowSpace;
class morkStore;
class morkTable;
struct morkRow;

// Each cursor class has a tag of its own, so a kind test can tell them apart at run time without a
// cast, as IsPortTableCursor does.
constexpr mork_derived morkDerived_kCursor = MorkKind('C', 'u');
constexpr mork_derived morkDerived_kTableRowCursor = MorkKind('r', 'C');
constexpr mork_derived morkDerived_kRowCellCursor = MorkKind('c', 'C');
constexpr mork_derived morkDerived_kPortTableCursor = MorkKind('t', 'C');

class morkCursor : public morkObject, public nsIMdbCursor {
public:
    mork_seed mCursor_Seed = 0;
    // Starts at -1, ahead of position 0, so a fresh cursor does not yet stand on an element.
    mork_pos mCursor_Pos = -1;
    mork_bool mCursor_DoFailOnSeedOutOfSync = 0;

    morkCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap);
    ~morkCursor() override;

    // Both bases declare these three methods. The single override serves both and names
    // morkObject's version, so a call through either pointer works on the same count.
    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    // Slots the plain cursor does not serve.
    mdb_err CursorCount(nsIMdbEnv* ev, mdb_count* outCount) override;
    mdb_err CursorSeed(nsIMdbEnv* ev, mdb_seed* outSeed) override;
    mdb_err SetPosition(nsIMdbEnv* ev, mdb_pos inPos) override;
    mdb_err Position(nsIMdbEnv* ev, mdb_pos* outPos) override;
    mdb_err SetFailOnSeedChange(nsIMdbEnv* ev, mdb_bool inFail) override;
    mdb_err FailsOnSeedChange(nsIMdbEnv* ev, mdb_bool* outFail) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;
};

class morkTableRowCursor : public morkCursor, public nsIMdbTableRowCursor {
public:
    morkTable* mTableRowCursor_Table = nullptr;  // weak node reference

    morkTableRowCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkTable* ioTable, mork_pos inPos);
    ~morkTableRowCursor() override;

    // The cast selects the right base part of the object. With several interface bases its address
    // can differ from that of the morkCursor part, so the pointer must not be passed on through
    // void* or a reinterpreting cast.
    nsIMdbTableRowCursor* RowCursorInterface() { return static_cast<nsIMdbTableRowCursor*>(this); }
    // These two work in engine rows and engine environments; the interface slots below deliver an
    // oid or a row handle instead.
    morkRow* ForwardRow(morkEnv* ev, mdbOid* outOid, mork_pos* outPos);
    morkRow* BackwardRow(morkEnv* ev, mdbOid* outOid, mork_pos* outPos);
    mork_count RowsInTable() const;

    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    // Five of the six slots that the plain cursor leaves unserved are replaced here; CursorSeed
    // keeps the base version.
    mdb_err CursorCount(nsIMdbEnv* ev, mdb_count* outCount) override;
    mdb_err SetPosition(nsIMdbEnv* ev, mdb_pos inPos) override;
    mdb_err Position(nsIMdbEnv* ev, mdb_pos* outPos) override;
    mdb_err SetFailOnSeedChange(nsIMdbEnv* ev, mdb_bool inFail) override;
    mdb_err FailsOnSeedChange(nsIMdbEnv* ev, mdb_bool* outFail) override;

    mdb_err CursorTable(nsIMdbEnv* ev, nsIMdbTable** outTable) override;
    mdb_err MayRepeatRows(nsIMdbEnv* ev, mdb_bool* outCanHaveDups) override;
    mdb_err UniqueCursor(nsIMdbEnv* ev, nsIMdbTableRowCursor** outCursor) override;
    mdb_err NextRowId(nsIMdbEnv* ev, mdbOid* outOid, mdb_pos* outRowPos) override;
    mdb_err NextRowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow, mdb_pos* outRowPos) override;
    mdb_err PrevRowId(nsIMdbEnv* ev, mdbOid* outOid, mdb_pos* outRowPos) override;
    mdb_err PrevRowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow, mdb_pos* outRowPos) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    morkRow* RowAtCandidate(morkEnv* ev, mork_pos inCandidate, mdbOid* outOid, mork_pos* outPos);
    // The direction is a parameter, so one routine can serve both the Next and the Prev slot of
    // the same result type.
    mdb_err RowIdStep(nsIMdbEnv* mev, bool inForward, mdbOid* outOid, mdb_pos* outRowPos);
    mdb_err RowHandleStep(nsIMdbEnv* mev, bool inForward, nsIMdbRow** outRow, mdb_pos* outRowPos);
};

class morkRowCellCursor : public morkCursor, public nsIMdbRowCellCursor {
public:
    // Counted, unlike the table pointer of morkTableRowCursor, so any change of this field has to
    // give back the old reference and take one on the new handle.
    morkRowObject* mRowCellCursor_RowObject = nullptr;  // one interface reference
    // Since this names the next position, 0 already means that nothing has been passed, whereas
    // the inherited mCursor_Pos expresses that with -1.
    mork_pos mRowCellCursor_Col = 0;                    // the next position

    morkRowCellCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkRowObject* ioRowObject);
    ~morkRowCellCursor() override;

    // A cursor over the handle's row whose next position is the given one, with one reference.
    static morkRowCellCursor* OpenCellCursor(morkEnv* ev, morkRowObject* ioRowObject, mork_pos inPos);
    nsIMdbRowCellCursor* CellCursorInterface() { return static_cast<nsIMdbRowCellCursor*>(this); }

    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    mdb_err AttachRow(nsIMdbEnv* ev, nsIMdbRow* ioRow) override;
    mdb_err CursorRowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow) override;
    mdb_err CellAtCursor(nsIMdbEnv* ev, mdb_column* outColumn, mdb_pos* outPos, nsIMdbCell** outCell) override;
    mdb_err NextCellHandle(nsIMdbEnv* ev, nsIMdbCell** outCell, mdb_column* outColumn, mdb_pos* outPos) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;
};

class morkPortTableCursor : public morkCursor, public nsIMdbPortTableCursor {
public:
    morkStore* mPortTableCursor_Store = nullptr;  // weak node reference
    mork_scope mPortTableCursor_RowScope = 0;
    mork_kind mPortTableCursor_TableKind = 0;
    morkTable* mPortTableCursor_LastTable = nullptr;
    // A strong use has to be dropped when the field changes or the cursor closes; the store
    // pointer above is weak and needs no such step.
    morkRowSpace* mPortTableCursor_RowSpace = nullptr;  // strong use
    // Two iterators allow a nested walk: the outer one over spaces, the inner one over the tables
    // of one space. They have separate end flags because the inner walk can run out while the
    // outer one still has spaces left.
    morkMapIter mPortTableCursor_SpaceIter;
    morkMapIter mPortTableCursor_TableIter;
    mork_bool mPortTableCursor_TablesDidEnd = 0;
    mork_bool mPortTableCursor_SpacesDidEnd = 0;
    mork_bool mPortTableCursor_TableRestart = 0;

    morkPortTableCursor(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStore* ioStore, mork_scope inScope,
                        mork_kind inKind, nsIMdbHeap* ioSlotHeap);
    ~morkPortTableCursor() override;

    bool IsPortTableCursor() const { return HasKind(morkDerived_kPortTableCursor); }
    nsIMdbPortTableCursor* PortCursorInterface() { return static_cast<nsIMdbPortTableCursor*>(this); }
    bool StartScope(morkEnv* ev, mork_scope inScope);
    void StartKind(morkEnv* ev, mork_kind inKind);
    morkTable* AdvanceTable(morkEnv* ev);

    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outStore) override;
    mdb_err SelectScope(nsIMdbEnv* ev, mdb_scope inScope) override;
    mdb_err CursorScope(nsIMdbEnv* ev, mdb_scope* outScope) override;
    mdb_err SelectKind(nsIMdbEnv* ev, mdb_kind inKind) override;
    mdb_err CursorKind(nsIMdbEnv* ev, mdb_kind* outKind) override;
    mdb_err NextTableHandle(nsIMdbEnv* ev, nsIMdbTable** outTable) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    // Turns the interface environment into the engine's own, so that an interface slot can check
    // and convert in one call before it touches the walk.
    morkEnv* CanUsePortCursor(nsIMdbEnv* mev);
    void StartTablesOfSpace(morkEnv* ev);
};
