// Reads Mork text one top-level item per step and reports what it recognises as events; the
// subclass that builds a store implements them. The parser keeps only the ids and buffers of the
// construct it is reading.
#pragma once

#include <string>

#include "sources/thunderbird/mork/MorkNode.h"
#include "sources/thunderbird/mork/MorkStore.h"

class morkStream;

// IsParser compares mParser_Tag with this value, which the constructor stores only after it has
// succeeded.
constexpr mork_u4 morkParser_kTag = 0x70417253;
// The constructor clamps the requested step size to these limits: 100 becomes 512 and 100000
// becomes 65536.
constexpr mork_size morkParser_kMinGranularity = 512;
constexpr mork_size morkParser_kMaxGranularity = 65536;
// Real files nest one row inside a table's or a row's meta; deeper nesting only comes from
// damaged or hostile input, and each level costs stack.
constexpr mork_u4 morkParser_kMaxRowDepth = 8;

// A parse goes from start to read-content and from there to done or broken. The values begin at 5
// because ParseStep treats 4 and below as a separate error case.
enum morkParserState : mork_u4 {
    morkParser_kReadContentState = 5,
    morkParser_kStartState = 6,
    morkParser_kDoneState = 7,
    morkParser_kBrokenState = 8,
};

// The line count starts at 0 and grows in EatLineBreak; the byte position is filled in only when a
// group opens.
struct morkPlace {
    mork_u4 mPlace_Pos = 0;
    mork_u4 mPlace_Line = 0;
};

struct morkSpan {
    morkPlace mSpan_Start;
    morkPlace mSpan_End;
};

class morkParser : public morkNode {
public:
    // Heap and stream are taken over in the constructor and let go in CloseBody.
    nsIMdbHeap* mParser_Heap = nullptr;
    morkStream* mParser_Stream = nullptr;
    mork_u4 mParser_Tag = 0;
    mork_size mParser_MoreGranularity = 0;
    mork_u4 mParser_State = morkParser_kStartState;
    // Each mid holds the latest construct of its kind, so a nested row overwrites the row mid of
    // the outer one.
    morkMid mParser_TableMid;
    morkMid mParser_RowMid;
    morkMid mParser_CellMid;
    // Set by a group's opening marker and compared with the id in its end marker. Any value but 0
    // makes CloseOpenConstructs send AbortGroup.
    mork_gid mParser_GroupId = 0;
    // These flags tell CloseOpenConstructs which End events are due. Two also steer the reading:
    // mParser_InTable admits rows in a meta, and mParser_InMeta lets a cell starting with 'f' be a
    // form.
    mork_bool mParser_InPort = 0;
    mork_bool mParser_InDict = 0;
    mork_bool mParser_InCell = 0;
    mork_bool mParser_InMeta = 0;
    mork_bool mParser_InRow = 0;
    mork_bool mParser_InTable = 0;
    mork_bool mParser_InGroup = 0;
    mork_bool mParser_IsBroken = 0;
    mork_bool mParser_IsDone = 0;
    mork_bool mParser_DoMore = 0;
    morkMid mParser_ValueMid;
    morkPlace mParser_Here;
    // Its start is the byte behind the opening marker, where the stream returns after the scan for
    // the commit marker.
    morkSpan mParser_GroupSpan;
    morkSpan mParser_Span;  // every other construct's span: the builder reads none of them

    morkParser(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStream* ioStream, mork_size inBytesPerStep,
               nsIMdbHeap* ioSlotHeap);
    ~morkParser() override;

    bool IsParser() const { return IsNode() && mParser_Tag == morkParser_kTag; }
    // One step of the parse; the position, done and broken flags afterwards.
    void ParseStep(morkEnv* ev, mork_u4* outPos, bool* outDone, bool* outBroken);

    // Events.
    virtual void BeginPort(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void EndPort(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void BeginGroup(morkEnv* ev, const morkSpan& inSpan, mork_gid inGid) = 0;
    virtual void CommitGroup(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void AbortGroup(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void BeginTable(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMid, bool inCutAll) = 0;
    virtual void EndTable(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void BeginMeta(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void EndMeta(morkEnv* ev, const morkSpan& inSpan) = 0;
    // Sent for a '-' in a table; the row concerned arrives with the events that follow.
    virtual void CutNextRow(morkEnv* ev) = 0;
    virtual void BeginRow(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMid, bool inCutAll) = 0;
    // Comes after the row's cells and before EndRow, and only when the text gives a position.
    virtual void RowPosition(morkEnv* ev, mork_pos inPos) = 0;
    virtual void EndRow(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void BeginDict(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void EndDict(morkEnv* ev, const morkSpan& inSpan) = 0;
    // The mid's buffer pointer is reset after this call, so an implementation must copy the text
    // it wants to keep.
    virtual void DefineAlias(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMidWithValue) = 0;
    virtual void CutNextCell(morkEnv* ev) = 0;
    // Exactly one of inColumnMid and inColumnName is non-null.
    virtual void BeginCell(morkEnv* ev, const morkSpan& inSpan, const morkMid* inColumnMid,
                           const mdbYarn* inColumnName) = 0;
    // Sent on its own inside a meta, without BeginCell or EndCell around it.
    virtual void SetCellForm(morkEnv* ev, mork_cscode inForm) = 0;
    virtual void EndCell(morkEnv* ev, const morkSpan& inSpan) = 0;
    virtual void CellValue(morkEnv* ev, const morkSpan& inSpan, const mdbYarn& inValue) = 0;
    virtual void CellValueRef(morkEnv* ev, const morkSpan& inSpan, const morkMid& inMid) = 0;

protected:
    void CloseBody(morkEnv* ev) override;

private:
    std::string mParser_ValueBuf;
    std::string mParser_NameBuf;
    mdbYarn mParser_ValueYarn;
    mdbYarn mParser_NameYarn;
    // A count is needed beside mParser_InRow because rows can nest and the flag cannot tell how
    // deeply.
    mork_u4 mParser_RowDepth = 0;

    int NextChar(morkEnv* ev);
    int EatLineBreak(morkEnv* ev, int inLast);
    int EatComment(morkEnv* ev);
    mork_u4 ReadHex(morkEnv* ev, int* outNext);
    bool ReadName(morkEnv* ev, int inFirst);
    bool ReadMid(morkEnv* ev, morkMid* outMid);
    bool ReadValue(morkEnv* ev);
    bool ReadContent(morkEnv* ev, bool inInsideGroup);
    void ReadDict(morkEnv* ev);
    void ReadDictMeta(morkEnv* ev);
    void ReadAlias(morkEnv* ev);
    bool ReadDictForm(morkEnv* ev);
    void ReadCell(morkEnv* ev);
    void ReadCellForm(morkEnv* ev);
    void ReadRow(morkEnv* ev, int inFirst);
    void ReadMeta(morkEnv* ev, int inEndByte);
    void ReadTable(morkEnv* ev);
    bool ReadAt(morkEnv* ev, bool inInsideGroup);
    bool FindGroupEnd(morkEnv* ev);
    bool ReadEndGroupId(morkEnv* ev, bool* outAborted);
    void CloseOpenConstructs(morkEnv* ev);
    void StartParse(morkEnv* ev);
    mork_u4 StreamPos() const;
    const mdbYarn& ValueYarn();
    const mdbYarn& NameYarn();
};
