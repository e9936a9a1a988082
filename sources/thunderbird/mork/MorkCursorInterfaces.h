// The identifiers are the engine's own choice.
// The interfaces of row and cell handles and of the cursors over tables, rows and a store's
// tables. Only the operations the engine gives are declared.
#pragma once

#include "sources/thunderbird/mork/MorkInterfaces.h"
#include "sources/thunderbird/mork/MorkStoreInterface.h"

class nsIMdbRow;
class nsIMdbCell;
class nsIMdbRowCellCursor;

constexpr mdbIID kIMdbRowIID{0x4D6F726B, 0x526F7700, 0x00000001, 0x00000000};
constexpr mdbIID kIMdbCellIID{0x4D6F726B, 0x43656C6C, 0x00000001, 0x00000000};
constexpr mdbIID kIMdbCursorIID{0x4D6F726B, 0x43757273, 0x00000001, 0x00000000};
constexpr mdbIID kIMdbTableRowCursorIID{0x4D6F726B, 0x54526375, 0x00000001, 0x00000000};
constexpr mdbIID kIMdbRowCellCursorIID{0x4D6F726B, 0x52436375, 0x00000001, 0x00000000};
constexpr mdbIID kIMdbPortTableCursorIID{0x4D6F726B, 0x50546375, 0x00000001, 0x00000000};

class nsIMdbCursor : public nsISupports {
public:
    virtual mdb_err CursorCount(nsIMdbEnv* ev, mdb_count* outCount) = 0;
    virtual mdb_err CursorSeed(nsIMdbEnv* ev, mdb_seed* outSeed) = 0;
    virtual mdb_err SetPosition(nsIMdbEnv* ev, mdb_pos inPos) = 0;
    virtual mdb_err Position(nsIMdbEnv* ev, mdb_pos* outPos) = 0;
    virtual mdb_err SetFailOnSeedChange(nsIMdbEnv* ev, mdb_bool inFail) = 0;
    virtual mdb_err FailsOnSeedChange(nsIMdbEnv* ev, mdb_bool* outFail) = 0;

protected:
    ~nsIMdbCursor() = default;
};

class nsIMdbTableRowCursor : public nsISupports {
public:
    virtual mdb_err CursorTable(nsIMdbEnv* ev, nsIMdbTable** outTable) = 0;
    virtual mdb_err MayRepeatRows(nsIMdbEnv* ev, mdb_bool* outCanHaveDups) = 0;
    virtual mdb_err UniqueCursor(nsIMdbEnv* ev, nsIMdbTableRowCursor** outCursor) = 0;
    virtual mdb_err NextRowId(nsIMdbEnv* ev, mdbOid* outOid, mdb_pos* outRowPos) = 0;
    virtual mdb_err NextRowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow, mdb_pos* outRowPos) = 0;
    virtual mdb_err PrevRowId(nsIMdbEnv* ev, mdbOid* outOid, mdb_pos* outRowPos) = 0;
    virtual mdb_err PrevRowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow, mdb_pos* outRowPos) = 0;

protected:
    ~nsIMdbTableRowCursor() = default;
};

class nsIMdbRow : public nsISupports {
public:
    virtual mdb_err ChangeSeed(nsIMdbEnv* ev, mdb_seed* outSeed) = 0;
    virtual mdb_err CellCount(nsIMdbEnv* ev, mdb_count* outCount) = 0;
    virtual mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outStore) = 0;
    virtual mdb_err OpenCursor(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbRowCellCursor** outCursor) = 0;
    virtual mdb_err ObjectId(nsIMdbEnv* ev, mdbOid* outOid) = 0;
    virtual mdb_err OpenCellCursorAt(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbRowCellCursor** outCursor) = 0;
    virtual mdb_err SetColumnValue(nsIMdbEnv* ev, mdb_column inColumn, const mdbYarn* inYarn) = 0;
    virtual mdb_err RemoveColumn(nsIMdbEnv* ev, mdb_column inColumn) = 0;
    virtual mdb_err RemoveAllColumns(nsIMdbEnv* ev) = 0;
    virtual mdb_err ForceCell(nsIMdbEnv* ev, mdb_column inColumn, nsIMdbCell** outCell) = 0;
    virtual mdb_err CopyCell(nsIMdbEnv* ev, const nsIMdbCell* inCell) = 0;
    virtual mdb_err CellHandle(nsIMdbEnv* ev, mdb_column inColumn, nsIMdbCell** outCell) = 0;
    virtual mdb_err CopyRowFrom(nsIMdbEnv* ev, nsIMdbRow* ioSourceRow) = 0;
    virtual mdb_err ReplaceRowFrom(nsIMdbEnv* ev, nsIMdbRow* ioSourceRow) = 0;
    virtual mdb_err SetColumnYarn(nsIMdbEnv* ev, mdb_column inColumn, const mdbYarn* inYarn) = 0;
    virtual mdb_err ColumnValue(nsIMdbEnv* ev, mdb_column inColumn, mdbYarn* outYarn) = 0;
    virtual mdb_err ColumnValueAlias(nsIMdbEnv* ev, mdb_column inColumn, mdbYarn* outYarn) = 0;
    virtual mdb_err ColumnAfter(nsIMdbEnv* ev, mdb_column* ioColumn, mdbYarn* outYarn) = 0;
    virtual mdb_err ColumnAtPosition(nsIMdbEnv* ev, mdb_pos inPos, mdb_column* outColumn, mdbYarn* outYarn) = 0;

protected:
    ~nsIMdbRow() = default;
};

class nsIMdbCell : public nsISupports {
public:
    virtual mdb_err SetValue(nsIMdbEnv* ev, const mdbYarn* inYarn) = 0;
    virtual mdb_err Value(nsIMdbEnv* ev, mdbYarn* outYarn) = 0;
    virtual mdb_err ValueAlias(nsIMdbEnv* ev, mdbYarn* outYarn) = 0;
    virtual mdb_err Column(nsIMdbEnv* ev, mdb_column* outColumn) = 0;
    virtual mdb_err RowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow) = 0;
    virtual mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outStore) = 0;
    virtual mdb_err ChildOid(nsIMdbEnv* ev, mdbOid* outOid, mdb_bool* outIsRow) = 0;

protected:
    ~nsIMdbCell() = default;
};

class nsIMdbRowCellCursor : public nsISupports {
public:
    virtual mdb_err AttachRow(nsIMdbEnv* ev, nsIMdbRow* ioRow) = 0;
    virtual mdb_err CursorRowHandle(nsIMdbEnv* ev, nsIMdbRow** outRow) = 0;
    virtual mdb_err CellAtCursor(nsIMdbEnv* ev, mdb_column* outColumn, mdb_pos* outPos, nsIMdbCell** outCell) = 0;
    virtual mdb_err NextCellHandle(nsIMdbEnv* ev, nsIMdbCell** outCell, mdb_column* outColumn, mdb_pos* outPos) = 0;

protected:
    ~nsIMdbRowCellCursor() = default;
};

class nsIMdbPortTableCursor : public nsISupports {
public:
    virtual mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outStore) = 0;
    virtual mdb_err SelectScope(nsIMdbEnv* ev, mdb_scope inScope) = 0;
    virtual mdb_err CursorScope(nsIMdbEnv* ev, mdb_scope* outScope) = 0;
    virtual mdb_err SelectKind(nsIMdbEnv* ev, mdb_kind inKind) = 0;
    virtual mdb_err CursorKind(nsIMdbEnv* ev, mdb_kind* outKind) = 0;
    virtual mdb_err NextTableHandle(nsIMdbEnv* ev, nsIMdbTable** outTable) = 0;

protected:
    ~nsIMdbPortTableCursor() = default;
};
