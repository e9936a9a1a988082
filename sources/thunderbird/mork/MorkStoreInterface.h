// The interface through which callers use a Mork store. Only the operations the system uses are
// declared.
#pragma once

#include "sources/thunderbird/mork/MorkInterfaces.h"

class nsIMdbPortTableCursor;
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

class nsIMdbTable : public nsISupports {
public:
    virtual mdb_err ChangeSeed(nsIMdbEnv* ev, mdb_seed* outSeed) = 0;
    virtual mdb_err TableRowCount(nsIMdbEnv* ev, mdb_count* outCount) = 0;
    virtual mdb_err ObjectId(nsIMdbEnv* ev, mdbOid* outOid) = 0;
    virtual mdb_err SetPriority(nsIMdbEnv* ev, mdb_priority inPrio) = 0;
    virtual mdb_err Priority(nsIMdbEnv* ev, mdb_priority* outPrio) = 0;
    virtual mdb_err VerboseFlag(nsIMdbEnv* ev, mdb_bool* outBeVerbose) = 0;
    virtual mdb_err SetVerboseFlag(nsIMdbEnv* ev, mdb_bool inBeVerbose) = 0;
    virtual mdb_err IsUnique(nsIMdbEnv* ev, mdb_bool* outIsUnique) = 0;
    virtual mdb_err Kind(nsIMdbEnv* ev, mdb_kind* outTableKind) = 0;
    virtual mdb_err RowScope(nsIMdbEnv* ev, mdb_scope* outRowScope) = 0;
    virtual mdb_err OidAtPosition(nsIMdbEnv* ev, mdb_pos inRowPos, mdbOid* outOid) = 0;
    virtual mdb_err PositionOfOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_pos* outPos) = 0;
    virtual mdb_err ContainsOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_bool* outHasOid) = 0;
    virtual mdb_err RemoveOid(nsIMdbEnv* ev, const mdbOid* inOid) = 0;
    virtual mdb_err RemoveAllRows(nsIMdbEnv* ev) = 0;
    virtual mdb_err RelocateOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_pos inHintFromPos, mdb_pos inToPos,
                                mdb_pos* outActualPos) = 0;
    // A cursor whose current position is the given one: -1 starts before the first row.
    virtual mdb_err OpenRowCursor(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbTableRowCursor** outCursor) = 0;

protected:
    ~nsIMdbTable() = default;
};
