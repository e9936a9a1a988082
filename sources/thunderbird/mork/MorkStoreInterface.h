// The interfaces through which callers use a Mork store and its tables. The store declares only the
// operations the system uses; the table interface is whole, slot for slot.
#pragma once

#include "sources/thunderbird/mork/MorkInterfaces.h"

class nsIMdbPortTableCursor;
class nsIMdbRow;
class nsIMdbTableRowCursor;
class nsIMdbThumb;

class nsIMdbStore : public nsISupports {
public:
    virtual mdb_err GetFilePath(nsIMdbEnv* ev, mdbYarn* outPath, mdbYarn* outFormat) = 0;
    virtual mdb_err GetFile(nsIMdbEnv* ev, nsIMdbFile** outFile) = 0;
    virtual mdb_err TokenToName(nsIMdbEnv* ev, mdb_token inToken, mdbYarn* outName) = 0;
    virtual mdb_err NameToToken(nsIMdbEnv* ev, const char* inName, mdb_token* outToken) = 0;
    virtual mdb_err FindToken(nsIMdbEnv* ev, const char* inName, mdb_token* outToken) = 0;
    virtual mdb_err HasRow(nsIMdbEnv* ev, const mdbOid* inOid, mdb_bool* outHas) = 0;
    virtual mdb_err GetRowTableUses(nsIMdbEnv* ev, const mdbOid* inOid, mdb_count* outUses) = 0;
    // The oid of the first row of the scope whose column holds the value; {0, -1} when none.
    virtual mdb_err FindRowOidByValue(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_column inColumn,
                                      const mdbYarn* inValue, mdbOid* outRowOid) = 0;
    virtual mdb_err HasTable(nsIMdbEnv* ev, const mdbOid* inOid, mdb_bool* outHas) = 0;
    virtual mdb_err GetTable(nsIMdbEnv* ev, const mdbOid* inOid, nsIMdbTable** outTable) = 0;
    virtual mdb_err GetTableOfKind(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_kind inTableKind, mdb_count* outTableCount,
                                 mdb_bool* outMustBeUnique, nsIMdbTable** outTable) = 0;
    virtual mdb_err ShouldCompress(nsIMdbEnv* ev, mdb_percent inPercentWaste, mdb_percent* outActualWaste,
                                   mdb_bool* outShould) = 0;
    virtual mdb_err NewTable(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_kind inTableKind, mdb_bool inMustBeUnique,
                             const mdbOid* inOptionalMetaRowOid, nsIMdbTable** outTable) = 0;
    virtual mdb_err NewTableWithOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_kind inTableKind, mdb_bool inMustBeUnique,
                                    const mdbOid* inOptionalMetaRowOid, nsIMdbTable** outTable) = 0;
    // A cursor over the tables of one row scope (0: every scope) and kind (0: every kind).
    virtual mdb_err OpenTableCursor(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_kind inTableKind,
                                    nsIMdbPortTableCursor** outCursor) = 0;
    // Commits as a thumb to be driven: an appended group when the file allows, else a rewrite.
    virtual mdb_err CommitIncremental(nsIMdbEnv* ev, nsIMdbThumb** outThumb) = 0;
    virtual mdb_err CommitRewrite(nsIMdbEnv* ev, nsIMdbThumb** outThumb) = 0;

protected:
    ~nsIMdbStore() = default;
};

// What every ordered collection of the engine answers: its seed, size, store, a cursor and its oid.
class nsIMdbCollection : public nsISupports {
public:
    virtual mdb_err ChangeSeed(nsIMdbEnv* ev, mdb_seed* outSeed) = 0;
    virtual mdb_err TableRowCount(nsIMdbEnv* ev, mdb_count* outCount) = 0;
    // The store with one more reference.
    virtual mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outPort) = 0;
    virtual mdb_err OpenCursor(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbTableRowCursor** outCursor) = 0;
    virtual mdb_err ObjectId(nsIMdbEnv* ev, mdbOid* outOid) = 0;
    // Not given by the engine: they answer morkResult_kNotImplemented.
    virtual mdb_err CollectionSlot8(nsIMdbEnv* ev) = 0;
    virtual mdb_err CollectionSlot9(nsIMdbEnv* ev) = 0;

protected:
    ~nsIMdbCollection() = default;
};

// The numbered slots are places the engine does not fill: they answer morkResult_kNotImplemented,
// except slots 33 and 34, which succeed without effect. They keep every later slot in its place.
class nsIMdbTable : public nsIMdbCollection {
public:
    virtual mdb_err SetPriority(nsIMdbEnv* ev, mdb_priority inPrio) = 0;
    virtual mdb_err Priority(nsIMdbEnv* ev, mdb_priority* outPrio) = 0;
    virtual mdb_err VerboseFlag(nsIMdbEnv* ev, mdb_bool* outBeVerbose) = 0;
    virtual mdb_err SetVerboseFlag(nsIMdbEnv* ev, mdb_bool inBeVerbose) = 0;
    virtual mdb_err IsUnique(nsIMdbEnv* ev, mdb_bool* outIsUnique) = 0;
    virtual mdb_err Kind(nsIMdbEnv* ev, mdb_kind* outTableKind) = 0;
    virtual mdb_err RowScope(nsIMdbEnv* ev, mdb_scope* outRowScope) = 0;
    // The meta row, found or made on first use (in scope 'm' unless an oid is given).
    virtual mdb_err MetaRow(nsIMdbEnv* ev, const mdbOid* inOptionalMetaRowOid, mdbOid* outOid,
                            nsIMdbRow** outRow) = 0;
    // A cursor whose current position is the given one: -1 starts before the first row.
    virtual mdb_err OpenRowCursor(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbTableRowCursor** outCursor) = 0;
    virtual mdb_err OidAtPosition(nsIMdbEnv* ev, mdb_pos inRowPos, mdbOid* outOid) = 0;
    virtual mdb_err PositionOfOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_pos* outPos) = 0;
    virtual mdb_err RowAtPosition(nsIMdbEnv* ev, mdb_pos inRowPos, nsIMdbRow** outRow) = 0;
    virtual mdb_err PositionOfRow(nsIMdbEnv* ev, nsIMdbRow* ioRow, mdb_pos* outPos) = 0;
    virtual mdb_err TableSlot23(nsIMdbEnv* ev) = 0;
    virtual mdb_err ContainsOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_bool* outHasOid) = 0;
    virtual mdb_err RemoveOid(nsIMdbEnv* ev, const mdbOid* inOid) = 0;
    // Id -1 makes a new row of the oid's scope; any other id finds or makes that row.
    virtual mdb_err CreateTableRow(nsIMdbEnv* ev, const mdbOid* inOid, nsIMdbRow** outRow) = 0;
    virtual mdb_err InsertRow(nsIMdbEnv* ev, nsIMdbRow* ioRow) = 0;
    virtual mdb_err ContainsRow(nsIMdbEnv* ev, nsIMdbRow* ioRow, mdb_bool* outHasRow) = 0;
    virtual mdb_err RemoveRow(nsIMdbEnv* ev, nsIMdbRow* ioRow) = 0;
    virtual mdb_err RemoveAllRows(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot31(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot32(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot33(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot34(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot35(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot36(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot37(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot38(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot39(nsIMdbEnv* ev) = 0;
    virtual mdb_err RelocateOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_pos inHintFromPos, mdb_pos inToPos,
                                mdb_pos* outActualPos) = 0;
    virtual mdb_err RelocateRow(nsIMdbEnv* ev, nsIMdbRow* ioRow, mdb_pos inHintFromPos, mdb_pos inToPos,
                                mdb_pos* outActualPos) = 0;
    virtual mdb_err TableSlot42(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot43(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot44(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot45(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot46(nsIMdbEnv* ev) = 0;
    virtual mdb_err TableSlot47(nsIMdbEnv* ev) = 0;

protected:
    ~nsIMdbTable() = default;
};
