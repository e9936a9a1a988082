// Turns the parser's events into store content: atoms from dicts, rows with their cells, tables
// with their metas, and the store's group bookkeeping.
#pragma once

#include "sources/thunderbird/mork/MorkParser.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkTable.h"

class morkTable;

constexpr mork_derived morkDerived_kBuilder = MorkKind('B', 'u');
constexpr mork_u4 morkBuilder_kCellsVecSize = 64;
constexpr mork_size morkBuilder_kDefaultBytesPerParseSegment = 512;

class morkBuilder : public morkParser {
public:
    morkStore* mBuilder_Store = nullptr;  // weak node reference
    morkTable* mBuilder_Table = nullptr;  // strong use
    morkRow* mBuilder_Row = nullptr;
    morkCell* mBuilder_Cell = nullptr;
    mork_cscode mBuilder_PortForm = 0;
    mork_scope mBuilder_PortRowScope = 'r';
    mork_scope mBuilder_PortAtomScope = 'v';
    mork_cscode mBuilder_TableForm = 0;
    mork_scope mBuilder_TableRowScope = 'r';
    mork_scope mBuilder_TableAtomScope = 'v';
    mork_kind mBuilder_TableKind = 0;
    mork_token mBuilder_TableStatus = 0;
    mork_priority mBuilder_TablePriority = morkPriority_kMax;
    mork_bool mBuilder_TableIsUnique = 0;
    mork_bool mBuilder_TableIsVerbose = 0;
    mork_cscode mBuilder_RowForm = 0;
    mork_scope mBuilder_RowRowScope = 'r';
    mork_scope mBuilder_RowAtomScope = 'v';
    mork_cscode mBuilder_CellForm = 0;
    mork_scope mBuilder_CellAtomScope = 'v';
    mork_cscode mBuilder_DictForm = 0;
    mork_scope mBuilder_DictAtomScope = 'v';
    mork_token* mBuilder_MetaTokenSlot = nullptr;
    mork_bool mBuilder_DoCutRow = 0;
    mork_bool mBuilder_DoCutCell = 0;
    morkCell mBuilder_CellsVec[morkBuilder_kCellsVecSize + 1];
    mork_fill mBuilder_CellsVecFill = 0;

    morkBuilder(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStream* ioStream, mork_size inBytesPerStep,
                nsIMdbHeap* ioSlotHeap, morkStore* ioStore);
    ~morkBuilder() override;

    bool IsBuilder() const { return HasKind(morkDerived_kBuilder); }

    void BeginPort(morkEnv* ev, const morkSpan& inSpan) override;
    void EndPort(morkEnv* ev, const morkSpan& inSpan) override;
    void BeginGroup(morkEnv* ev, const morkSpan& inSpan, mork_gid inGid) override;
    void CommitGroup(morkEnv* ev, const morkSpan& inSpan) override;
    void AbortGroup(morkEnv* ev, const morkSpan& inSpan) override;
    void BeginTable(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMid, bool inCutAll) override;
    void EndTable(morkEnv* ev, const morkSpan& inSpan) override;
    void BeginMeta(morkEnv* ev, const morkSpan& inSpan) override;
    void EndMeta(morkEnv* ev, const morkSpan& inSpan) override;
    void CutNextRow(morkEnv* ev) override;
    void BeginRow(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMid, bool inCutAll) override;
    void RowPosition(morkEnv* ev, mork_pos inPos) override;
    void EndRow(morkEnv* ev, const morkSpan& inSpan) override;
    void BeginDict(morkEnv* ev, const morkSpan& inSpan) override;
    void EndDict(morkEnv* ev, const morkSpan& inSpan) override;
    void DefineAlias(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMidWithValue) override;
    void CutNextCell(morkEnv* ev) override;
    void BeginCell(morkEnv* ev, const morkSpan& inSpan, const morkMid* inColumnMid,
                   const mdbYarn* inColumnName) override;
    void SetCellForm(morkEnv* ev, mork_cscode inForm) override;
    void EndCell(morkEnv* ev, const morkSpan& inSpan) override;
    void CellValue(morkEnv* ev, const morkSpan& inSpan, const mdbYarn& inValue) override;
    void CellValueRef(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMid) override;

protected:
    void CloseBody(morkEnv* ev) override;

private:
    void FlushBuilderCells(morkEnv* ev);
    void DropPendingCells(morkEnv* ev);
};
