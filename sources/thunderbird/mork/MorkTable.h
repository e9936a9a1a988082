// A table: an ordered list of rows of one row space, with a kind, a priority, flags, an optional
// meta row, a row map built once it holds 17 rows, and the list of changes since it was written.
#pragma once

#include "sources/thunderbird/mork/MorkArray.h"
#include "sources/thunderbird/mork/MorkObject.h"
#include "sources/thunderbird/mork/MorkStoreInterface.h"

// Forward declarations are enough here, since the class holds only pointers to these types. Code
// that reads their fields, as the writer does, includes their own headers.
class morkStore;
class morkRowSpace;
class morkRowMap;
struct morkRow;

// The two characters pack into 0x5462, the code IsTable() asks HasKind for.
constexpr mork_derived morkDerived_kTable = MorkKind('T', 'b');
// The flags are single bits of mTable_Flags and combine by "or": a unique and verbose table holds
// 0x03. The writer puts the first out as 'u' and the second as 'v' after the priority digit.
constexpr mork_u1 morkTable_kUniqueBit = 0x01;
constexpr mork_u1 morkTable_kVerboseBit = 0x02;
// Set on each table by morkWriter::DirtyAll. It makes WriteTable list all the rows from
// mTable_RowArray in place of the change list.
constexpr mork_u1 morkTable_kRewriteBit = 0x08;
constexpr mork_u1 morkTable_kHasMetaRowBit = 0x10;
// The file holds the priority as one decimal digit, so 9 is the largest value that fits.
constexpr mork_priority morkPriority_kMax = 9;
constexpr mork_fill morkTable_kMakeRowMapThreshold = 17;
constexpr mork_size morkTable_kStartRowArraySize = 3;
constexpr mork_u2 morkTable_kStartChangeLimit = 3;
constexpr mork_u2 morkTable_kMaxChangeLimit = 0x7FFF;
// These two share a field with real positions, so they must stay negative: -2 is an added row, -1
// a cut row, and 0 or more is the position a row was moved to. The writer reports any other
// negative value as an error.
constexpr mork_pos morkTableChange_kAdd = -2;
constexpr mork_pos morkTableChange_kCut = -1;

// One entry of a singly linked list that runs from mTable_ChangesHead. Order matters, because an
// incremental commit writes the entries from head to tail and a row may be named more than once,
// for example added and then moved.
struct morkTableChange {
    morkTableChange* mTableChange_Next = nullptr;
    // The writer reads the row through this pointer, for its atoms and then its cells, so the row
    // must still exist when the table is written, even after it was cut.
    morkRow* mTableChange_Row = nullptr;
    mork_pos mTableChange_Pos = 0;
};

// Many names exist twice. The overloads that take a morkEnv and a morkRow are the engine's own and
// mostly return a bool or a position; those that take an nsIMdbEnv belong to the interface and
// return a result code. The type of the environment argument decides which one a call reaches.
class morkTable : public morkObject, public nsIMdbTable {
public:
    morkStore* mTable_Store = nullptr;
    morkRowSpace* mTable_RowSpace = nullptr;
    // Kept apart from the row array: GetRowCount() does not count it through this field, and the
    // writer puts it inside the inner braces of the table, before the ordinary rows.
    morkRow* mTable_MetaRow = nullptr;
    mdbOid mTable_MetaRowOid;
    morkRowMap* mTable_RowMap = nullptr;
    // Holds morkRow pointers as untyped entries, which the writer casts back. The order here is
    // the order of the rows in a fully written table.
    morkArray mTable_RowArray;
    // Null when there is nothing recorded. An incremental commit of a table without the rewrite
    // flag writes just this list, not the row array.
    morkTableChange* mTable_ChangesHead = nullptr;
    morkTableChange* mTable_ChangesTail = nullptr;
    // The count and its limit are 16 bits wide, and morkTable_kMaxChangeLimit (32767) fits in them
    // with one bit to spare.
    mork_u2 mTable_ChangesCount = 0;
    mork_u2 mTable_ChangesMax = morkTable_kStartChangeLimit;
    mork_kind mTable_Kind = 0;
    mork_u1 mTable_Flags = 0;
    mork_priority mTable_Priority = morkPriority_kMax;

    morkTable(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStore* ioStore, nsIMdbHeap* ioSlotHeap,
              morkRowSpace* ioRowSpace, const mdbOid* inOptionalMetaRowOid, mork_tid inTid, mork_kind inKind,
              bool inMustBeUnique);
    ~morkTable() override;

    bool IsTable() const { return HasKind(morkDerived_kTable); }
    // The id has no field of its own. It is the inherited bead colour, so changing that colour
    // changes the id of the table.
    mork_tid TableId() const { return mBead_Color; }
    // Read from the array, so it is right whether or not a row map has been built.
    mork_fill GetRowCount() const { return mTable_RowArray.mArray_Fill; }
    bool IsTableRewrite() const { return (mTable_Flags & morkTable_kRewriteBit) != 0; }
    bool IsTableDirty() const { return IsDirty(); }
    // The interface is the second base, so its address may differ from that of the object. The
    // cast adjusts the pointer; a reinterpreting cast would not.
    nsIMdbTable* TableInterface() { return static_cast<nsIMdbTable*>(this); }

    bool InsertRow(morkEnv* ev, morkRow* ioRow);
    bool RemoveRow(morkEnv* ev, morkRow* ioRow);
    bool RemoveAllRows(morkEnv* ev);
    mork_pos RelocateRow(morkEnv* ev, morkRow* ioRow, mork_pos inHintFromPos, mork_pos inToPos);
    mork_pos PositionOfOid(morkEnv* ev, const mdbOid& inOid) const;
    bool ContainsOidInternal(morkEnv* ev, const mdbOid& inOid);
    bool DirtyTableIfAllowed(morkEnv* ev);
    void RecordChange(morkEnv* ev, mork_change inChange, morkRow* ioRow);
    void AbandonChanges(morkEnv* ev);
    // The writer calls this last for each table, after it has read the change list and the rewrite
    // flag.
    void MarkTableWritten(morkEnv* ev);
    void TableOid(morkEnv* ev, mdbOid* outOid) const;
    // The meta row, found or made on first use.
    morkRow* MetaRow(morkEnv* ev, const mdbOid* inOptionalMetaRowOid, mdbOid* outOid);
    void SetTablePriority(mork_priority inPriority)
    {
        // Clamps at the top end alone, as the type is unsigned: 12 becomes 9, while 4 stays 4.
        mTable_Priority = inPriority > morkPriority_kMax ? morkPriority_kMax : inPriority;
    }

    // Node references and interface references are one count.
    mork_uses AddUse(morkEnv* ev) override;
    // An override hides the base overloads of the same name, so the using declarations that follow
    // bring them back into view.
    mork_refs CutUse(morkEnv* ev) override;
    using morkObject::AddUse;
    using morkObject::CutUse;

    // nsISupports
    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    // The reference methods inherited through nsIMdbTable are routed to morkObject, so a reference
    // taken through either base lands in the same count.
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    // nsIMdbCollection
    mdb_err ChangeSeed(nsIMdbEnv* ev, mdb_seed* outSeed) override;
    mdb_err TableRowCount(nsIMdbEnv* ev, mdb_count* outCount) override;
    mdb_err OwnerPort(nsIMdbEnv* ev, nsIMdbStore** outPort) override;
    mdb_err OpenCursor(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbTableRowCursor** outCursor) override;
    mdb_err ObjectId(nsIMdbEnv* ev, mdbOid* outOid) override;
    // Slots of this kind answer with a failure code, so a caller that reaches one learns that
    // nothing was done.
    mdb_err CollectionSlot8(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err CollectionSlot9(nsIMdbEnv*) override { return morkResult_kNotImplemented; }

    // nsIMdbTable
    mdb_err SetPriority(nsIMdbEnv* ev, mdb_priority inPrio) override;
    mdb_err Priority(nsIMdbEnv* ev, mdb_priority* outPrio) override;
    mdb_err VerboseFlag(nsIMdbEnv* ev, mdb_bool* outBeVerbose) override;
    mdb_err SetVerboseFlag(nsIMdbEnv* ev, mdb_bool inBeVerbose) override;
    mdb_err IsUnique(nsIMdbEnv* ev, mdb_bool* outIsUnique) override;
    mdb_err Kind(nsIMdbEnv* ev, mdb_kind* outTableKind) override;
    mdb_err RowScope(nsIMdbEnv* ev, mdb_scope* outRowScope) override;
    // Differs from the engine's own MetaRow by handing out a row handle in outRow and returning a
    // result code rather than the row.
    mdb_err MetaRow(nsIMdbEnv* ev, const mdbOid* inOptionalMetaRowOid, mdbOid* outOid, nsIMdbRow** outRow) override;
    mdb_err OpenRowCursor(nsIMdbEnv* ev, mdb_pos inPos, nsIMdbTableRowCursor** outCursor) override;
    mdb_err OidAtPosition(nsIMdbEnv* ev, mdb_pos inRowPos, mdbOid* outOid) override;
    mdb_err PositionOfOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_pos* outPos) override;
    mdb_err RowAtPosition(nsIMdbEnv* ev, mdb_pos inRowPos, nsIMdbRow** outRow) override;
    mdb_err PositionOfRow(nsIMdbEnv* ev, nsIMdbRow* ioRow, mdb_pos* outPos) override;
    mdb_err TableSlot23(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err ContainsOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_bool* outHasOid) override;
    mdb_err RemoveOid(nsIMdbEnv* ev, const mdbOid* inOid) override;
    mdb_err CreateTableRow(nsIMdbEnv* ev, const mdbOid* inOid, nsIMdbRow** outRow) override;
    mdb_err InsertRow(nsIMdbEnv* ev, nsIMdbRow* ioRow) override;
    mdb_err ContainsRow(nsIMdbEnv* ev, nsIMdbRow* ioRow, mdb_bool* outHasRow) override;
    mdb_err RemoveRow(nsIMdbEnv* ev, nsIMdbRow* ioRow) override;
    mdb_err RemoveAllRows(nsIMdbEnv* ev) override;
    mdb_err TableSlot31(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot32(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    // This slot and the next return 0, which is morkResult_kOk, unlike the slots around them.
    // Callers see success although nothing happens.
    mdb_err TableSlot33(nsIMdbEnv*) override { return 0; }
    mdb_err TableSlot34(nsIMdbEnv*) override { return 0; }
    mdb_err TableSlot35(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot36(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot37(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot38(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot39(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err RelocateOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_pos inHintFromPos, mdb_pos inToPos,
                        mdb_pos* outActualPos) override;
    mdb_err RelocateRow(nsIMdbEnv* ev, nsIMdbRow* ioRow, mdb_pos inHintFromPos, mdb_pos inToPos,
                        mdb_pos* outActualPos) override;
    mdb_err TableSlot42(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot43(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot44(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot45(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot46(nsIMdbEnv*) override { return morkResult_kNotImplemented; }
    mdb_err TableSlot47(nsIMdbEnv*) override { return morkResult_kNotImplemented; }

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    bool ShouldRecordChange(morkEnv* ev);
    bool FindRow(morkEnv* ev, morkRow* ioRow);
    void FreeChanges(morkEnv* ev);
    void AppendChange(morkEnv* ev, morkRow* ioRow, mork_pos inPos);
    void BuildRowMap(morkEnv* ev);
    // The row of a row handle of this table's store; null, with "nil pointer", for anything else.
    morkRow* HandleRow(morkEnv* ev, nsIMdbRow* ioRow) const;
    // The row's handle for a caller, with a reference of the caller's own.
    nsIMdbRow* RowHandleOf(morkEnv* ev, morkRow* ioRow) const;
};
