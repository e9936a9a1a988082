// Writes a store back to its file as Mork text: a whole rewrite, or one group appended with what
// changed since the file was read or last written. One phase per step of a commit thumb.
#pragma once

#include <string>

#include "sources/thunderbird/mork/MorkMap.h"
#include "sources/thunderbird/mork/MorkNode.h"

class morkAtomSpace;
class morkRowSpace;
class morkStore;
class morkStream;
class morkTable;
struct morkAtom;
struct morkBookAtom;
struct morkCell;
struct morkRow;

constexpr mork_derived morkDerived_kWriter = MorkKind('W', 'r');
constexpr mork_u1 morkWriter_kPhaseDone = 12;
constexpr mork_size morkWriter_kMaxIndent = 66;
constexpr mork_size morkWriter_kMaxLine = 78;
constexpr mork_size morkWriter_kStreamBufSize = 16384;

class morkWriter : public morkNode {
public:
    morkStore* mWriter_Store = nullptr;  // weak node reference
    nsIMdbFile* mWriter_File = nullptr;  // interface reference
    nsIMdbFile* mWriter_Bud = nullptr;   // the sibling file of a whole rewrite
    morkStream* mWriter_Stream = nullptr;
    nsIMdbHeap* mWriter_SlotHeap = nullptr;
    mork_gid mWriter_CommitGroupIdentity = 0;
    char mWriter_GroupBuf[64] = {};
    mork_fill mWriter_GroupBufFill = 0;
    mork_count mWriter_TotalCount = 13;
    mork_count mWriter_DoneCount = 0;
    mork_size mWriter_LineSize = 0;
    mork_size mWriter_MaxIndent = morkWriter_kMaxIndent;
    mork_size mWriter_MaxLine = morkWriter_kMaxLine;
    mork_cscode mWriter_TableForm = 0;
    mork_scope mWriter_TableAtomScope = 'v';
    mork_scope mWriter_TableRowScope = 0;
    mork_kind mWriter_TableKind = 0;
    mork_cscode mWriter_RowForm = 0;
    mork_scope mWriter_RowAtomScope = 0;
    mork_scope mWriter_RowScope = 0;
    mork_cscode mWriter_DictForm = 0;
    mork_scope mWriter_DictAtomScope = 'v';
    mork_bool mWriter_NeedDirtyAll = 0;
    mork_bool mWriter_Incremental = 1;
    mork_bool mWriter_DidStartDict = 0;
    mork_bool mWriter_SuppressDirtyRowNewline = 0;
    mork_bool mWriter_DidStartGroup = 0;
    mork_u1 mWriter_Phase = 0;
    mork_bool mWriter_BeVerbose = 0;
    mork_bool mWriter_InTable = 0;

    morkWriter(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStore* ioStore, nsIMdbFile* ioFile,
               nsIMdbHeap* ioSlotHeap);
    ~morkWriter() override;

    bool IsWriter() const { return HasKind(morkDerived_kWriter); }
    bool IsWriterDone() const { return mWriter_Phase == morkWriter_kPhaseDone; }
    // One phase; true when no error is pending.
    bool WriteMore(morkEnv* ev);

protected:
    void CloseBody(morkEnv* ev) override;

private:
    std::string mWriter_BudPath;     // the sibling file a whole rewrite writes first
    std::string mWriter_TargetPath;  // the file it replaces once complete

    bool StartStream(morkEnv* ev);
    void DirtyAll(morkEnv* ev);
    void StartGroup(morkEnv* ev);
    void FinishWriting(morkEnv* ev);
    bool ReplaceTargetWithBud(morkEnv* ev);

    void EndLine(morkEnv* ev);
    void NewIndent(morkEnv* ev, mork_size inDepth);
    void PutText(morkEnv* ev, const char* inText);
    void PutByte(morkEnv* ev, int inByte);
    void PutHex(morkEnv* ev, mork_token inToken);
    void PutOid(morkEnv* ev, const mdbOid& inOid);
    mork_size ValueSize(const mork_u1* inBytes, mork_size inSize) const;
    void PutValue(morkEnv* ev, const mork_u1* inBytes, mork_size inSize);
    void PutScopeByte(morkEnv* ev, const char* inPrefixByte, const char* inPrefixHex, mork_scope inScope,
                      const char* inSuffix);

    void WriteColumnDict(morkEnv* ev, morkAtomSpace* ioSpace);
    void WriteDictFormChange(morkEnv* ev, mork_cscode inForm);
    void WriteRowFormChange(morkEnv* ev, mork_cscode inForm);
    void StartDict(morkEnv* ev);
    void EndDict(morkEnv* ev);
    void WriteRowDictEntries(morkEnv* ev, morkRow* ioRow);
    void WriteRowSpace(morkEnv* ev, morkRowSpace* ioSpace);
    void WriteTable(morkEnv* ev, morkTable* ioTable);
    void WriteRow(morkEnv* ev, morkRow* ioRow);
    void WriteCell(morkEnv* ev, morkCell* ioCell);
    void WriteEmptyCell(morkEnv* ev, mork_column inColumn);
};
