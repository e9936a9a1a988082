/*
 * Turns the parser's events into tables, rows, cells and aliases in a morkStore. Forms and scopes
 * are handed down from port to table to row to cell, and meta cells can override them on the way.
 * Ordinary cells collect in mBuilder_CellsVec and are merged into the row when it ends, when the
 * buffer is full or when another row begins. A meta cell outside a row instead sets one of the
 * builder's own fields through mBuilder_MetaTokenSlot. The methods depend on the parser's nesting
 * flags and must be called in matching begin and end order.
 */
#include "sources/thunderbird/mork/MorkBuilder.h"

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStream.h"
#include "sources/thunderbird/mork/MorkTable.h"

morkBuilder::morkBuilder(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStream* ioStream,
                         mork_size inBytesPerStep, nsIMdbHeap* ioSlotHeap, morkStore* ioStore)
    : morkParser(ev, inUsage, ioHeap, ioStream, inBytesPerStep, ioSlotHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioStore) {
        ev->NilPointerError();
        return;
    }
    // Holds a reference to the store until CloseBody gives it up.
    AssignNodeRef<morkStore>(ev, ioStore, &mBuilder_Store);
    if (ev->Good())
        mNode_Derived = morkDerived_kBuilder;
}

morkBuilder::~morkBuilder() = default;

void morkBuilder::CloseBody(morkEnv* ev)
{
    // Pending cells go first, while the store that holds their atoms is still referenced.
    DropPendingCells(ev);
    mBuilder_Row = nullptr;
    mBuilder_Cell = nullptr;
    mBuilder_MetaTokenSlot = nullptr;
    AssignNodeUse<morkTable>(ev, nullptr, &mBuilder_Table);
    AssignNodeRef<morkStore>(ev, nullptr, &mBuilder_Store);
    morkParser::CloseBody(ev);
}

// Pending cells hold a use of their atoms; a parse that ends inside a row gives them back.
void morkBuilder::DropPendingCells(morkEnv* ev)
{
    for (mork_fill i = 0; i < mBuilder_CellsVecFill; ++i)
        mBuilder_CellsVec[i].SetCellAtom(ev, nullptr);
    mBuilder_CellsVecFill = 0;
}

void morkBuilder::FlushBuilderCells(morkEnv* ev)
{
    if (!mBuilder_Row) {
        ev->NewError("nil mBuilder_Row");
        return;
    }
    // The cells are merged before the buffer lets go of its atoms. The buffer is emptied even if
    // the merge reports an error.
    mBuilder_Row->MergeCells(ev, mBuilder_CellsVec, mBuilder_CellsVecFill, mBuilder_Store);
    DropPendingCells(ev);
}

void morkBuilder::BeginPort(morkEnv*, const morkSpan&)
{
    // These defaults apply wherever the file names no scope or form of its own.
    mBuilder_PortForm = 0;
    mBuilder_PortRowScope = 'r';
    mBuilder_PortAtomScope = 'v';
}

void morkBuilder::EndPort(morkEnv*, const morkSpan&) {}

void morkBuilder::BeginGroup(morkEnv*, const morkSpan& inSpan, mork_gid inGid)
{
    mParser_InGroup = 1;
    morkStore* store = mBuilder_Store;
    // Keeps the next group id above those already read: group 7 with the next id at 3 makes it 8.
    if (inGid >= store->mStore_NextGroupId)
        store->mStore_NextGroupId = inGid + 1;
    const mork_u4 pos = inSpan.mSpan_Start.mPlace_Pos;
    // Zero stands for a position not yet recorded. Only the first two groups are noted; later ones
    // change neither field.
    if (!store->mStore_FirstGroupPos)
        store->mStore_FirstGroupPos = pos;
    else if (!store->mStore_SecondGroupPos)
        store->mStore_SecondGroupPos = pos;
}

void morkBuilder::CommitGroup(morkEnv*, const morkSpan&) {}

void morkBuilder::AbortGroup(morkEnv* ev, const morkSpan&)
{
    ev->StubMethodOnlyError();
}

void morkBuilder::BeginTable(morkEnv* ev, const morkSpan&, const morkMid& inMid, bool inCutAll)
{
    // The table starts from the port's values, and cells in its meta may replace them before its
    // rows arrive.
    mBuilder_TableForm = mBuilder_PortForm;
    mBuilder_TableRowScope = mBuilder_PortRowScope;
    mBuilder_TableAtomScope = mBuilder_PortAtomScope;
    // Reset so that EndTable can tell whether this table was given a kind.
    mBuilder_TableKind = morkStore_kNoneKind;
    mBuilder_TablePriority = morkPriority_kMax;
    mBuilder_TableIsUnique = 0;
    mBuilder_TableIsVerbose = 0;
    // A table named without a usable scope (none given, or a name too long to intern) lives in
    // the port's row scope, as a row named without one lives in its table's: scope 0 names no
    // space, so a row of such a table could not be named again by a later group of the file.
    morkTable* table = nullptr;
    mdbOid oid;
    if (mBuilder_Store->ResolveMidScope(ev, inMid, &oid)) {
        if (!oid.mOid_Scope)
            oid.mOid_Scope = mBuilder_PortRowScope;
        table = mBuilder_Store->OidToTable(ev, oid, nullptr);
    }
    AssignNodeUse<morkTable>(ev, table, &mBuilder_Table);
    if (table) {
        // An existing table's row space decides the scope of its unscoped rows, ahead of the
        // port's default.
        if (table->mTable_RowSpace)
            mBuilder_TableRowScope = table->mTable_RowSpace->SpaceScope();
        // Drops the table's earlier rows so that those which follow replace them instead of adding
        // to them.
        if (inCutAll)
            table->RemoveAllRows(ev);
    }
}

void morkBuilder::EndTable(morkEnv* ev, const morkSpan&)
{
    if (mBuilder_Table) {
        // The meta values were only collected while reading and are applied here. A table without
        // a priority digit gets morkPriority_kMax. The two flags are only ever added, so an
        // existing flag survives a table that omits it.
        mBuilder_Table->SetTablePriority(mBuilder_TablePriority);
        if (mBuilder_TableIsUnique)
            mBuilder_Table->mTable_Flags |= morkTable_kUniqueBit;
        if (mBuilder_TableIsVerbose)
            mBuilder_Table->mTable_Flags |= morkTable_kVerboseBit;
        AssignNodeUse<morkTable>(ev, nullptr, &mBuilder_Table);
    } else {
        ev->NewError("nil mBuilder_Table");
    }
    mBuilder_TablePriority = morkPriority_kMax;
    mBuilder_TableIsUnique = 0;
    mBuilder_TableIsVerbose = 0;
    mBuilder_Row = nullptr;
    mBuilder_Cell = nullptr;
    if (mBuilder_TableKind == morkStore_kNoneKind)
        ev->NewError("missing table kind");
    // Returns the atom scopes to the port's default so the finished table's choice does not reach
    // what follows.
    mBuilder_TableAtomScope = mBuilder_RowAtomScope = mBuilder_CellAtomScope = mBuilder_PortAtomScope;
    mBuilder_DoCutRow = 0;
    mBuilder_DoCutCell = 0;
}

void morkBuilder::BeginMeta(morkEnv*, const morkSpan&) {}
void morkBuilder::EndMeta(morkEnv*, const morkSpan&) {}

void morkBuilder::CutNextRow(morkEnv*)
{
    // Holds for one row: BeginRow uses it to remove the row instead of inserting it, then clears
    // it.
    mBuilder_DoCutRow = 1;
}

void morkBuilder::BeginRow(morkEnv* ev, const morkSpan&, const morkMid& inMid, bool inCutAll)
{
    // A row begun while another's cells are pending (a row nested in a row's meta) hands them
    // over first, so no cell is given to the wrong row.
    if (mBuilder_Row && mBuilder_CellsVecFill)
        FlushBuilderCells(ev);
    // Each row starts afresh from the table's values, so a scope set by one row's meta does not
    // carry over to the next.
    mBuilder_RowForm = mBuilder_CellForm = mBuilder_TableForm;
    mBuilder_RowAtomScope = mBuilder_CellAtomScope = mBuilder_TableAtomScope;
    mBuilder_RowRowScope = mBuilder_TableRowScope;
    mBuilder_Cell = nullptr;
    // A row named without a usable scope (none given, or a name too long to intern) takes the
    // table row scope in force: never scope 0, which a later reference in the file could not name.
    morkRow* row = nullptr;
    mdbOid oid;
    if (mBuilder_Store->ResolveMidScope(ev, inMid, &oid)) {
        if (!oid.mOid_Scope)
            oid.mOid_Scope = mBuilder_TableRowScope ? mBuilder_TableRowScope : mBuilder_PortRowScope;
        row = mBuilder_Store->OidToRow(ev, oid);
    }
    mBuilder_Row = row;
    // Clears the row's old columns before its new cells arrive, making this a replacement and not
    // a merge.
    if (row && inCutAll)
        row->RemoveAllColumns(ev);
    morkTable* table = mBuilder_Table;
    if (table && row && ev->Good()) {
        // A row inside table meta becomes the table's meta row and is not inserted among its
        // ordinary rows.
        if (mParser_InMeta) {
            if (!table->mTable_MetaRow) {
                table->mTable_MetaRow = row;
                table->mTable_MetaRowOid = row->mRow_Oid;
                table->mTable_Flags |= morkTable_kHasMetaRowBit;
                // The table's pointer to its meta row counts as a use of that row. Naming the same
                // row again adds no second use, and naming a different one is an error.
                row->AddTableUse(ev);
            } else if (table->mTable_MetaRow != row) {
                ev->NewError("duplicate table meta row");
            }
        } else if (mBuilder_DoCutRow) {
            table->RemoveRow(ev, row);
        } else {
            table->InsertRow(ev, row);
        }
    }
    // Cleared even when no row was found, so the cut cannot fall on a later row.
    mBuilder_DoCutRow = 0;
}

void morkBuilder::RowPosition(morkEnv* ev, mork_pos inPos)
{
    // The meta row has no position among the table's rows, so it is left out.
    if (mBuilder_Row && mBuilder_Table && !mParser_InMeta)
        mBuilder_Table->RelocateRow(ev, mBuilder_Row, -1, inPos);
}

void morkBuilder::EndRow(morkEnv* ev, const morkSpan&)
{
    // Merges the cells still pending; until now they may exist only in the buffer.
    if (mBuilder_Row)
        FlushBuilderCells(ev);
    else
        ev->NewError("nil mBuilder_Row");
    mBuilder_Row = nullptr;
    mBuilder_Cell = nullptr;
    mBuilder_DoCutRow = 0;
    mBuilder_DoCutCell = 0;
}

void morkBuilder::BeginDict(morkEnv*, const morkSpan&)
{
    // Dictionary meta can change these two values, and DefineAlias uses whatever is in force when
    // an alias arrives.
    mBuilder_DictForm = mBuilder_CellForm = mBuilder_PortForm;
    mBuilder_DictAtomScope = mBuilder_CellAtomScope = mBuilder_PortAtomScope;
}

void morkBuilder::EndDict(morkEnv*, const morkSpan&)
{
    mBuilder_DictForm = 0;
    mBuilder_DictAtomScope = 0;
}

void morkBuilder::DefineAlias(morkEnv* ev, const morkSpan&, const morkMid& inMidWithValue)
{
    if (!mParser_InDict) {
        ev->NewError("alias not in dict");
        return;
    }
    // The mid is copied because its scope is replaced by the dictionary's, whatever the parser
    // supplied.
    morkMid mid = inMidWithValue;
    mid.mMid_Oid.mOid_Scope = mBuilder_DictAtomScope;
    mBuilder_Store->InternAlias(ev, mid, mBuilder_DictForm);
}

void morkBuilder::CutNextCell(morkEnv*)
{
    mBuilder_DoCutCell = 1;
}

void morkBuilder::BeginCell(morkEnv* ev, const morkSpan&, const morkMid* inColumnMid, const mdbYarn* inColumnName)
{
    // The cut mark is taken and cleared before anything can return early, so it applies to this
    // cell alone.
    const bool cut = mBuilder_DoCutCell != 0;
    mBuilder_DoCutCell = 0;
    mBuilder_CellAtomScope = mBuilder_RowAtomScope;
    mBuilder_Cell = nullptr;
    mork_column column = 0;
    mork_scope columnScope = morkStore_kColumnSpaceScope;
    // A column comes either as an id or as a literal name, which BytesToToken turns into an id.
    if (inColumnMid) {
        column = inColumnMid->mMid_Oid.mOid_Id;
        if (!inColumnMid->mMid_Oid.mOid_Scope && inColumnMid->mMid_Buf) {
            columnScope = mBuilder_Store->BytesToToken(ev, inColumnMid->mMid_Buf);
            ev->NewWarning("column mids need column scope");
        }
    } else if (inColumnName) {
        column = mBuilder_Store->BytesToToken(ev, inColumnName);
    } else {
        ev->NilPointerError();
    }
    if (mBuilder_Row && ev->Good()) {
        // A full buffer is merged into the row at once, so a row may have more cells than the
        // buffer holds.
        if (mBuilder_CellsVecFill >= morkBuilder_kCellsVecSize)
            FlushBuilderCells(ev);
        // The flush can fail, and no cell should be added after an error.
        if (ev->Bad())
            return;
        if (mBuilder_CellsVecFill >= morkBuilder_kCellsVecSize) {
            ev->NewError("out of builder cells");
            return;
        }
        morkCell* cell = &mBuilder_CellsVec[mBuilder_CellsVecFill++];
        // A cut is stored as a cell marked morkChange_kCut, so it reaches the row through the same
        // merge as an added cell.
        cell->SetColumnAndChange(column, cut ? morkChange_kCut : morkChange_kAdd);
        // The cell starts without a value; CellValue or CellValueRef fills it in. Storing null
        // directly releases nothing, which is right because DropPendingCells has already let go of
        // any atom this entry held.
        cell->mCell_Atom = nullptr;
        mBuilder_Cell = cell;
    } else if (mParser_InMeta && ev->Good()) {
        if (columnScope != morkStore_kColumnSpaceScope) {
            ev->NewWarning("expected column scope");
            return;
        }
        // An unknown meta column leaves this null, and its value is then ignored without an error.
        mBuilder_MetaTokenSlot = nullptr;
        // Column 'k' in table meta, for example, points the slot at mBuilder_TableKind, so the
        // value that follows becomes the table's kind. The table is tested first, so inside a
        // table these letters refer to the table.
        if (mParser_InTable) {
            switch (column) {
            case 'k': mBuilder_MetaTokenSlot = &mBuilder_TableKind; break;
            case 's': mBuilder_MetaTokenSlot = &mBuilder_TableStatus; break;
            case 'r': mBuilder_MetaTokenSlot = &mBuilder_TableRowScope; break;
            case 'a': mBuilder_MetaTokenSlot = &mBuilder_TableAtomScope; break;
            case 'f': mBuilder_MetaTokenSlot = &mBuilder_TableForm; break;
            default: break;
            }
        } else if (mParser_InDict) {
            if (column == 'a')
                mBuilder_MetaTokenSlot = &mBuilder_DictAtomScope;
            else if (column == 'f')
                mBuilder_MetaTokenSlot = &mBuilder_DictForm;
        } else if (mParser_InRow) {
            if (column == 'a')
                mBuilder_MetaTokenSlot = &mBuilder_RowAtomScope;
            else if (column == 'r')
                mBuilder_MetaTokenSlot = &mBuilder_RowRowScope;
            else if (column == 'f')
                mBuilder_MetaTokenSlot = &mBuilder_RowForm;
        }
    }
}

void morkBuilder::SetCellForm(morkEnv* ev, mork_cscode inForm)
{
    if (mBuilder_Cell)
        mBuilder_CellForm = inForm;
    else
        ev->NewError("nil mBuilder_Cell");
}

void morkBuilder::EndCell(morkEnv*, const morkSpan&)
{
    mBuilder_CellAtomScope = mBuilder_RowAtomScope;
    // Drops the slot so a later value cannot overwrite the field this cell selected.
    mBuilder_MetaTokenSlot = nullptr;
}

void morkBuilder::CellValue(morkEnv* ev, const morkSpan&, const mdbYarn& inValue)
{
    if (mBuilder_Cell) {
        // A shallow copy lets the current cell form be set without touching the parser's const
        // yarn.
        mdbYarn yarn = inValue;
        yarn.mYarn_Form = mBuilder_CellForm;
        if (morkAtom* atom = mBuilder_Store->ValueToAtom(ev, &yarn, true))
            mBuilder_Cell->SetCellAtom(ev, atom);
        return;
    }
    if (!mParser_InMeta) {
        ev->NewError("nil mBuilder_Cell");
        return;
    }
    // The meta column was not recognised, so its value is skipped.
    if (!mBuilder_MetaTokenSlot)
        return;
    if (mBuilder_MetaTokenSlot == &mBuilder_TableStatus) {
        if (!mBuilder_Table)
            return;
        const auto* bytes = static_cast<const mork_u1*>(inValue.mYarn_Buf);
        // Status is read one character at a time: "2u" gives priority 2 and sets the unique flag.
        // With several digits the last one wins, and other characters are ignored.
        for (mdb_fill i = 0; i < inValue.mYarn_Fill; ++i) {
            const mork_u1 c = bytes[i];
            if (c >= '0' && c <= '9')
                mBuilder_TablePriority = static_cast<mork_priority>(c - '0');
            else if (c == 'u' || c == 'U')
                mBuilder_TableIsUnique = 1;
            else if (c == 'v' || c == 'V')
                mBuilder_TableIsVerbose = 1;
        }
        return;
    }
    const mork_token token = mBuilder_Store->BytesToToken(ev, &inValue);
    // Token 0 means the text gave no name, so the earlier setting stays.
    if (!token)
        return;
    *mBuilder_MetaTokenSlot = token;
    // The kind is written to the table right away, as EndTable checks it but does not copy it.
    if (mBuilder_MetaTokenSlot == &mBuilder_TableKind && mBuilder_Table)
        mBuilder_Table->mTable_Kind = token;
}

void morkBuilder::CellValueRef(morkEnv* ev, const morkSpan&, const morkMid& inMid)
{
    mdbOid oid;
    mBuilder_Store->ResolveMidScope(ev, inMid, &oid);
    // The cell's atom scope fills in only when the mid named none. A scope that was named but
    // could not be resolved is not replaced by the default.
    if (!oid.mOid_Scope && !inMid.mMid_Buf)
        oid.mOid_Scope = mBuilder_CellAtomScope;
    if (mBuilder_Cell) {
        morkMid mid;
        mid.mMid_Oid = oid;
        morkBookAtom* atom = mBuilder_Store->MidToAtom(ev, mid);
        // The missing alias is reported only if no error is set yet, so the first cause is not
        // buried under a second.
        if (atom)
            mBuilder_Cell->SetCellAtom(ev, atom);
        else if (ev->Good())
            ev->NewError("undefined cell value alias");
        return;
    }
    if (!mParser_InMeta) {
        ev->NewError("nil mBuilder_Cell");
        return;
    }
    if (!mBuilder_MetaTokenSlot)
        return;
    // Meta values are names, which live in the column space, so an id from another scope would
    // mean something else.
    if (oid.mOid_Scope && oid.mOid_Scope != morkStore_kColumnSpaceScope) {
        ev->NewError("column space != 'c'");
        return;
    }
    // morkId_kMinusOne marks an oid without an id and must not be stored as a token.
    if (ev->Bad() || oid.mOid_Id == morkId_kMinusOne)
        return;
    if (mBuilder_MetaTokenSlot == &mBuilder_TableKind) {
        if (mBuilder_Table) {
            mBuilder_TableKind = oid.mOid_Id;
            mBuilder_Table->mTable_Kind = oid.mOid_Id;
        } else {
            ev->NewWarning("mBuilder_TableKind not in table");
        }
    } else if (mBuilder_MetaTokenSlot == &mBuilder_TableStatus) {
        if (!mBuilder_Table)
            ev->NewWarning("mBuilder_TableStatus not in table");
    } else {
        *mBuilder_MetaTokenSlot = oid.mOid_Id;
    }
}
