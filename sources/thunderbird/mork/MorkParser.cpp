/*
 * Turns Mork text from a stream into Begin, End and value events that a subclass receives.
 * ParseStep drives a small state machine: the first step rewinds the stream, and later steps have
 * ReadContent read one top-level item through nested Read methods. These methods share one
 * character of lookahead, handed back with Ungetc or through an out parameter, and two reused
 * buffers for names and values, so a yarn passed to an event holds good only until the next name
 * or value is read. A pending error makes NextChar return the end of file, which ends the open
 * loops, and each of them then still sends its End event.
 */
#include "sources/thunderbird/mork/MorkParser.h"

#include <algorithm>
#include <array>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStream.h"

namespace MorkParserChars {

constexpr int kEof = morkStream_kEof;

// Backspace (0x08) and delete (0x7F) count as blanks here, while vertical tab (0x0B) does not.
// Line breaks are included, so callers that count lines must test IsLineBreak first.
bool IsWhite(int c)
{
    return c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20 || c == 0x7F;
}
bool IsLineBreak(int c) { return c == 0x0A || c == 0x0D; }
bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
// Every id and alias of a file is hexadecimal: one table read per digit.
constexpr std::array<signed char, 256> kHexDigits = [] {
    // The loop writes all 256 entries, so a byte that is no digit holds -1 rather than the 0 of
    // the initialiser, which would read as the digit '0'. Upper and lower case give the same
    // value: 'A' and 'a' are both 10. The element type is signed because of the -1.
    std::array<signed char, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                    : -1);
    return digits;
}();
// The digit's value, or -1 for any other byte and for the end of the file.
int HexDigit(int c) { return c >= 0 && c < 256 ? kHexDigits[static_cast<size_t>(c)] : -1; }
bool IsHex(int c) { return HexDigit(c) >= 0; }
// The start characters are a subset of those in IsNameMore, so a name accepted here has at least
// one character once ReadName has collected it.
bool IsNameStart(int c) { return c == ':' || c == '_' || IsUpper(c) || IsLower(c); }
// Decimal digits are not in the set, so a digit ends a name.
bool IsNameMore(int c)
{
    return c == '!' || c == '+' || c == '-' || c == ':' || c == '?' || c == '_' || IsUpper(c) || IsLower(c);
}

}  // namespace MorkParserChars

using namespace MorkParserChars;

morkParser::morkParser(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStream* ioStream,
                       mork_size inBytesPerStep, nsIMdbHeap* ioSlotHeap)
    : morkNode(ev, inUsage, ioHeap)
{
    // The step size is forced into range before the environment is checked, so the field is set
    // even when construction stops early.
    mParser_MoreGranularity = std::clamp(inBytesPerStep, morkParser_kMinGranularity, morkParser_kMaxGranularity);
    if (!MorkEnvGood(ev))
        return;
    // Both the stream and the slot heap are required. Returning here leaves mParser_Tag at 0, so
    // IsParser stays false and ParseStep refuses the object.
    if (!ioSlotHeap || !ioStream) {
        ev->NilPointerError();
        return;
    }
    AssignHeap(ev, ioSlotHeap, &mParser_Heap);
    AssignNodeUse<morkStream>(ev, ioStream, &mParser_Stream);
    // The buffers grow by doubling from at least 64 bytes.
    mParser_ValueBuf.reserve(64);
    mParser_NameBuf.reserve(64);
    // The tag is written last, so it marks a parser whose heap and stream were both taken over
    // without an error.
    if (ev->Good())
        mParser_Tag = morkParser_kTag;
}

morkParser::~morkParser() = default;

void morkParser::CloseBody(morkEnv* ev)
{
    // Swapping with an empty temporary gives the memory back now; clear() would be free to keep
    // the capacity until the object is destroyed.
    std::string().swap(mParser_ValueBuf);
    std::string().swap(mParser_NameBuf);
    // The parser's own references are dropped before the base class closes the node.
    AssignHeap(ev, nullptr, &mParser_Heap);
    AssignNodeUse<morkStream>(ev, nullptr, &mParser_Stream);
    morkNode::CloseBody(ev);
}

const mdbYarn& morkParser::ValueYarn()
{
    // The yarn borrows the buffer's bytes without copying them. It must be refilled after each
    // ReadValue, because growing the string can move its data.
    mParser_ValueYarn.mYarn_Buf = mParser_ValueBuf.data();
    mParser_ValueYarn.mYarn_Fill = static_cast<mdb_fill>(mParser_ValueBuf.size());
    mParser_ValueYarn.mYarn_Size = static_cast<mdb_size>(mParser_ValueBuf.size());
    mParser_ValueYarn.mYarn_Form = 0;
    return mParser_ValueYarn;
}

const mdbYarn& morkParser::NameYarn()
{
    // Works as ValueYarn does, over the name buffer. All names share this one yarn, so a pointer
    // to it kept in a morkMid changes meaning once another name has been read.
    mParser_NameYarn.mYarn_Buf = mParser_NameBuf.data();
    mParser_NameYarn.mYarn_Fill = static_cast<mdb_fill>(mParser_NameBuf.size());
    mParser_NameYarn.mYarn_Size = static_cast<mdb_size>(mParser_NameBuf.size());
    mParser_NameYarn.mYarn_Form = 0;
    return mParser_NameYarn;
}

// The stream's position without an interface call: an environment with automatic clearing
// would otherwise lose the parse's pending error.
mork_u4 morkParser::StreamPos() const
{
    const morkStream* s = mParser_Stream;
    // Without a stream or a buffer, or with a read pointer before the buffer's start, the position
    // is given as 0 and no pointer difference is formed.
    if (!s || !s->mStream_Buf || s->mStream_At < s->mStream_Buf)
        return 0;
    // The buffer's file offset plus the distance read into it: with the buffer starting at 8192
    // and 10 bytes consumed, the result is 8202.
    return s->mStream_BufPos + static_cast<mork_u4>(s->mStream_At - s->mStream_Buf);
}

// ---- reading primitives

int morkParser::EatLineBreak(morkEnv* ev, int inLast)
{
    // Called with the break character already consumed, and returns the character after the break.
    // A second, different break character belongs to the same break: CR LF counts one line, while
    // in LF LF the second LF is returned and the caller counts it as a line of its own.
    int c = mParser_Stream->Getc(ev);
    ++mParser_Here.mPlace_Line;
    if (IsLineBreak(c) && c != inLast)
        c = mParser_Stream->Getc(ev);
    return c;
}

int morkParser::EatComment(morkEnv* ev)
{
    // The opening '/' has been consumed by the caller. The result is the first character after the
    // comment, not yet examined, so the caller must go on testing it.
    int c = mParser_Stream->Getc(ev);
    if (c == '/') {
        while (c != kEof && !IsLineBreak(c))
            c = mParser_Stream->Getc(ev);
        return c == kEof ? c : EatLineBreak(ev, c);
    }
    // A lone '/' is only warned about and dropped; the character after it is returned as if it
    // followed nothing.
    if (c != '*') {
        ev->NewWarning("expected / or *");
        return c;
    }
    // Block comments nest; the depth is counted, never recursed.
    mork_u4 depth = 1;
    c = mParser_Stream->Getc(ev);
    while (depth && c != kEof) {
        if (c == '*') {
            c = mParser_Stream->Getc(ev);
            if (c == '/') {
                --depth;
                c = mParser_Stream->Getc(ev);
            }
        } else if (c == '/') {
            c = mParser_Stream->Getc(ev);
            if (c == '*') {
                ++depth;
                c = mParser_Stream->Getc(ev);
            }
        } else if (IsLineBreak(c)) {
            c = EatLineBreak(ev, c);
        } else {
            c = mParser_Stream->Getc(ev);
        }
    }
    if (depth)
        ev->NewWarning("EOF before end of comment");
    return c;
}

int morkParser::NextChar(morkEnv* ev)
{
    // Skips blanks, line breaks, comments and backslash continuations, and returns the first
    // significant character, already consumed. Use it between tokens; inside names and values the
    // stream is read directly, since blanks matter there.
    int c = mParser_Stream->Getc(ev);
    // The test for c > 0 also stops the loop at a zero byte, which goes back to the caller as an
    // unexpected byte.
    while (c > 0 && ev->Good()) {
        if (c == '/') {
            c = EatComment(ev);
        } else if (c == '\\') {
            c = mParser_Stream->Getc(ev);
            if (IsLineBreak(c))
                c = EatLineBreak(ev, c);
            else
                ev->NewWarning("expected linebreak");
        } else if (IsLineBreak(c)) {
            c = EatLineBreak(ev, c);
        } else if (IsWhite(c)) {
            c = mParser_Stream->Getc(ev);
        } else {
            break;
        }
    }
    // Returning the end of file on an error is what stops the reading loops above, as they all
    // test for kEof.
    if (ev->Bad()) {
        mParser_State = morkParser_kBrokenState;
        mParser_IsBroken = 1;
        mParser_IsDone = 1;
        return kEof;
    }
    // The done flag is set wherever the input runs out, even inside an open construct, so
    // ReadContent can move to the done state after the construct has sent its End event.
    if (c == kEof)
        mParser_IsDone = 1;
    return c;
}

mork_u4 morkParser::ReadHex(morkEnv* ev, int* outNext)
{
    mork_u4 value = 0;
    // Blanks and comments may precede the first digit but not separate digits. The character that
    // ends the number is consumed and handed over in outNext, so the caller must either use it or
    // put it back.
    int c = NextChar(ev);
    int digit = HexDigit(c);
    // Without a digit the result is 0, the same as for a real id of 0; the difference shows only
    // in the warning and in outNext.
    if (digit < 0) {
        ev->NewWarning(c == kEof ? "eof instead of hex" : "expected hex digit");
        *outNext = c;
        return 0;
    }
    do {
        // For "1A:" the value goes 1, then 1 * 16 + 10 = 26, and ':' is handed back.
        value = value * 16 + static_cast<mork_u4>(digit);
        c = mParser_Stream->Getc(ev);
    } while ((digit = HexDigit(c)) >= 0);
    if (c == kEof)
        ev->NewWarning("eof instead of hex");
    *outNext = c;
    return value;
}

bool morkParser::ReadName(morkEnv* ev, int inFirst)
{
    // inFirst has already been consumed by the caller and becomes the first byte of the name.
    if (!IsNameStart(inFirst)) {
        ev->NewError("not a name char");
        return false;
    }
    mParser_NameBuf.clear();
    int c = inFirst;
    while (IsNameMore(c)) {
        mParser_NameBuf.push_back(static_cast<char>(c));
        c = mParser_Stream->Getc(ev);
    }
    // The character that ended the name is put back, because it is the separator or closing
    // bracket the caller tests next.
    if (c == kEof)
        ev->NewWarning("unexpected eof");
    else
        mParser_Stream->Ungetc(c);
    return ev->Good();
}

bool morkParser::ReadMid(morkEnv* ev, morkMid* outMid)
{
    *outMid = morkMid();
    int next = 0;
    // Reads an id with an optional scope, which is either a hex id or a name. "1A:^80" gives id 26
    // and scope 128; "1A:c" gives id 26 with mMid_Buf pointing at the name "c"; "1A" alone leaves
    // the scope as morkMid sets it.
    outMid->mMid_Oid.mOid_Id = ReadHex(ev, &next);
    if (next != ':') {
        mParser_Stream->Ungetc(next);
        return ev->Good();
    }
    const int c = mParser_Stream->Getc(ev);
    if (c == '^') {
        outMid->mMid_Oid.mOid_Scope = ReadHex(ev, &next);
        mParser_Stream->Ungetc(next);
    } else if (IsNameStart(c)) {
        // The mid only borrows the name yarn, so the event that receives the mid must use the name
        // before another one is read.
        if (ReadName(ev, c))
            outMid->mMid_Buf = &NameYarn();
    } else if (c == kEof) {
        ev->NewWarning("unexpected eof");
    } else {
        ev->NewError("expected name or hex after ':' following ID");
    }
    return ev->Good();
}

// Reads a value up to an unescaped ')'; true when the ')' ended it.
bool morkParser::ReadValue(morkEnv* ev)
{
    mParser_ValueBuf.clear();
    int c = mParser_Stream->Getc(ev);
    while (c != kEof && c != ')') {
        if (c == '\\') {
            c = mParser_Stream->Getc(ev);
            // A backslash before a line break joins the lines and adds nothing to the value. The
            // character after the break may itself be special, so '$', ')' and '\' go round the
            // loop again instead of being stored as they are.
            if (IsLineBreak(c)) {
                c = EatLineBreak(ev, c);
                if (c == '$' || c == ')' || c == '\\')
                    continue;
            }
            if (c == kEof)
                break;
            // Any other escaped character is stored literally: from "a\)b)" the value is "a)b",
            // and the last ')' ends it.
            mParser_ValueBuf.push_back(static_cast<char>(c));
        } else if (c == '$') {
            const int high = mParser_Stream->Getc(ev);
            const int low = mParser_Stream->Getc(ev);
            // Both characters after '$' must exist; a pair cut short by the end of the input adds
            // no byte.
            if (high == kEof || low == kEof) {
                c = kEof;
                break;
            }
            mParser_ValueBuf.push_back(static_cast<char>(morkEnv::HexPairToByte(high, low)));
        } else {
            mParser_ValueBuf.push_back(static_cast<char>(c));
            // The plain bytes that follow in the buffer go in as one run, up to the next byte
            // that ends the value or escapes one.
            morkStream* stream = mParser_Stream;
            // The run is taken straight from the stream's buffer and may be empty. It stops at
            // mStream_ReadEnd, and the Getc below then fetches the next byte. Line breaks in the
            // run are stored as data and are not counted as lines.
            const mork_u1* const run = stream->mStream_At;
            const mork_u1* stop = run;
            while (stop < stream->mStream_ReadEnd && *stop != ')' && *stop != '\\' && *stop != '$')
                ++stop;
            mParser_ValueBuf.append(reinterpret_cast<const char*>(run), static_cast<size_t>(stop - run));
            // The read pointer must move past the copied bytes, or the next Getc would deliver
            // them a second time.
            stream->mStream_At += stop - run;
        }
        c = mParser_Stream->Getc(ev);
    }
    if (c == kEof)
        ev->NewWarning("unexpected eof");
    return c == ')';
}

// ---- constructs

bool morkParser::ReadContent(morkEnv* ev, bool inInsideGroup)
{
    // Returns true while parsing can go on. The first character selects the construct and is
    // consumed, so the Read methods called here start just behind it.
    const int c = NextChar(ev);
    switch (c) {
    case '<':
        ReadDict(ev);
        break;
    case '[':
        ReadRow(ev, '[');
        break;
    case '{':
        ReadTable(ev);
        break;
    case '@':
        // A group marker is the one construct whose result is returned directly; ParseStep turns a
        // failure there into the broken state.
        return ReadAt(ev, inInsideGroup);
    case kEof:
        if (ev->Good())
            mParser_State = morkParser_kDoneState;
        return false;
    default:
        // A stray byte costs a warning and one step, and the next step tries again with the byte
        // after it.
        ev->NewWarning("unexpected byte in ReadContent()");
        break;
    }
    if (ev->Bad())
        mParser_State = morkParser_kBrokenState;
    else if (mParser_IsDone)
        mParser_State = morkParser_kDoneState;
    return ev->Good();
}

void morkParser::ReadDict(morkEnv* ev)
{
    // The loop leaves the environment untouched on '>' and on the end of input, and EndDict is
    // sent in either case, so BeginDict is not left without its partner.
    mParser_InDict = 1;
    BeginDict(ev, mParser_Span);
    int c = NextChar(ev);
    while (c != kEof && c != '>' && ev->Good()) {
        if (c == '(')
            ReadAlias(ev);
        else if (c == '<')
            ReadDictMeta(ev);
        else
            ev->NewWarning("unexpected byte in dict");
        // After an error c keeps its old value and the loop ends through its ev->Good() test.
        if (ev->Good())
            c = NextChar(ev);
    }
    mParser_InDict = 0;
    EndDict(ev, mParser_Span);
}

void morkParser::ReadDictMeta(morkEnv* ev)
{
    ReadMeta(ev, '>');
}

// A meta of a dict ('>'), a row (']') or a table ('}'); rows inside it are read only in a table.
void morkParser::ReadMeta(morkEnv* ev, int inEndByte)
{
    mParser_InMeta = 1;
    BeginMeta(ev, mParser_Span);
    // A row read here can hold a meta of its own, so this method can re-enter itself through
    // ReadRow. That cycle is bounded by the depth check in ReadRow.
    int c = NextChar(ev);
    while (c != kEof && c != inEndByte && ev->Good()) {
        if (c == '(') {
            ReadCell(ev);
        } else if ((c == '[' || IsHex(c)) && mParser_InTable) {
            ReadRow(ev, c);
            // A meta inside the row clears the flag when it ends, so it is set again for the rest
            // of this outer meta.
            mParser_InMeta = 1;
        } else {
            ev->NewWarning("unexpected byte in meta");
        }
        if (ev->Good())
            c = NextChar(ev);
    }
    mParser_InMeta = 0;
    EndMeta(ev, mParser_Span);
}

void morkParser::ReadAlias(morkEnv* ev)
{
    int c = 0;
    // Handles "(1A=text)" from behind the '(': the id becomes 26, the scope 0 and the value
    // "text". A form in angle brackets may stand between the id and the '='.
    const mork_u4 id = ReadHex(ev, &c);
    mParser_ValueMid = morkMid();
    mParser_ValueMid.mMid_Oid.mOid_Scope = 0;
    mParser_ValueMid.mMid_Oid.mOid_Id = id;
    // ReadHex hands back the character right after the digits, which may be a blank; the '<' and
    // '=' tests need the next significant one.
    if (IsWhite(c))
        c = NextChar(ev);
    if (c == '<') {
        ReadDictForm(ev);
        if (ev->Bad()) {
            ev->NewWarning("expected '='");
            return;
        }
        c = NextChar(ev);
    }
    if (c != '=') {
        ev->NewWarning("expected '='");
        return;
    }
    ReadValue(ev);
    if (ev->Bad())
        return;
    mParser_ValueMid.mMid_Buf = &ValueYarn();
    DefineAlias(ev, mParser_Span, mParser_ValueMid);
    // The mid is a member that outlives this call, so the borrowed pointer is removed once the
    // event has seen it.
    mParser_ValueMid.mMid_Buf = nullptr;
}

// The alias form "<(f=x)>" or "<(f^hex)>" is checked and has no effect.
bool morkParser::ReadDictForm(morkEnv* ev)
{
    // The '<' has been consumed. The && chain stops reading at the first mismatch, so the
    // characters after it stay in the stream for the dict loop.
    bool ok = NextChar(ev) == '(' && NextChar(ev) == 'f';
    if (ok) {
        int c = NextChar(ev);
        if (c == '=') {
            NextChar(ev);
            c = NextChar(ev);
        } else if (c == '^') {
            ReadHex(ev, &c);
            if (IsWhite(c))
                c = NextChar(ev);
        } else {
            ok = false;
        }
        ok = ok && c == ')' && NextChar(ev) == '>';
    }
    if (!ok)
        ev->NewWarning("unexpected byte in dict form");
    return ok;
}

void morkParser::ReadCellForm(morkEnv* ev)
{
    // Starts behind "(f". In "(f=x)" the form is the character's own code, 120 for 'x'; in
    // "(f^6F)" it is the hex number, 111. The event is sent only once the closing ')' has been
    // seen.
    int c = NextChar(ev);
    mork_cscode form = 0;
    bool ok = true;
    if (c == '=') {
        form = static_cast<mork_cscode>(NextChar(ev));
        c = NextChar(ev);
    } else if (c == '^') {
        form = ReadHex(ev, &c);
        if (IsWhite(c))
            c = NextChar(ev);
    } else {
        ok = false;
    }
    if (ok && c == ')' && ev->Good())
        SetCellForm(ev, form);
    else
        ev->NewWarning("unexpected byte in cell form");
}

void morkParser::ReadCell(morkEnv* ev)
{
    mParser_CellMid = morkMid();
    const morkMid* columnMid = nullptr;
    const mdbYarn* columnName = nullptr;
    // The character is read directly, so a blank after '(' is not skipped and fails as the start
    // of a name. "^81" names the column by id, anything else by its text, and exactly one of the
    // two pointers is then set for BeginCell.
    int c = mParser_Stream->Getc(ev);
    if (c == '^') {
        if (!ReadMid(ev, &mParser_CellMid))
            return;
        columnMid = &mParser_CellMid;
    } else if (mParser_InMeta && c == 'f') {
        ReadCellForm(ev);
        return;
    } else {
        if (!ReadName(ev, c))
            return;
        columnName = &NameYarn();
    }
    mParser_InCell = 1;
    // A column name is borrowed from the name buffer, which a reference value such as "^90:c"
    // overwrites below, so the event has to take it now.
    BeginCell(ev, mParser_Span, columnMid, columnName);
    c = NextChar(ev);
    if (c == '=') {
        // ReadValue consumes the ')' itself, whereas ReadMid stops before it; that is why only the
        // reference branch checks for the bracket.
        ReadValue(ev);
        if (ev->Good())
            CellValue(ev, mParser_Span, ValueYarn());
    } else if (c == '^') {
        // The reference goes into its own mid, so the column's mid stays intact until EndCell. In
        // "(^81^90)" the column is 129 and the value refers to id 144.
        if (ReadMid(ev, &mParser_ValueMid)) {
            c = NextChar(ev);
            if (c == kEof)
                ev->NewWarning("unexpected eof");
            else if (c != ')')
                ev->NewError("expected ')' after cell ^ID value");
            if (ev->Good())
                CellValueRef(ev, mParser_Span, mParser_ValueMid);
        }
    } else if (c == 'r' || c == 't' || c == '"' || c == '\'') {
        ev->NewError("cell syntax not yet supported");
    } else if (ev->Good()) {
        ev->NewError("unknown cell syntax");
    }
    mParser_InCell = 0;
    EndCell(ev, mParser_Span);
}

void morkParser::ReadRow(morkEnv* ev, int inFirst)
{
    // Up to eight rows can be open at once; a ninth raises an error before anything is consumed or
    // counted.
    if (mParser_RowDepth >= morkParser_kMaxRowDepth) {
        ev->NewError("nesting too deep");
        return;
    }
    bool cutAll = false;
    if (inFirst == '[') {
        const int c = NextChar(ev);
        if (c == '-')
            cutAll = true;
        else
            mParser_Stream->Ungetc(c);
    } else {
        // A row given by id alone arrives with its first digit already consumed, and ReadMid needs
        // that digit back: "1A" would otherwise read as 10 instead of 26.
        mParser_Stream->Ungetc(inFirst);
    }
    // Leaving here is balanced, since neither the depth nor the Begin event has been touched yet.
    if (!ReadMid(ev, &mParser_RowMid))
        return;
    ++mParser_RowDepth;
    mParser_InRow = 1;
    BeginRow(ev, mParser_Span, mParser_RowMid, cutAll);
    // A row given by id alone has no brackets and thus no cells to read.
    if (inFirst == '[') {
        int c = NextChar(ev);
        while (c != kEof && c != ']' && ev->Good()) {
            if (c == '(')
                ReadCell(ev);
            else if (c == '-')
                CutNextCell(ev);
            else if (c == '[')
                ReadMeta(ev, ']');
            else
                ev->NewWarning("unexpected byte in row");
            if (ev->Good())
                c = NextChar(ev);
        }
    }
    if (ev->Good()) {
        // A "!" and a hex number after the row give its position. Any other character belongs to
        // the enclosing construct and is put back.
        const int c = NextChar(ev);
        if (c == '!') {
            int next = 0;
            const mork_u4 pos = ReadHex(ev, &next);
            mParser_Stream->Ungetc(next);
            if (ev->Good())
                RowPosition(ev, static_cast<mork_pos>(pos));
        } else {
            mParser_Stream->Ungetc(c);
        }
    }
    mParser_InRow = 0;
    EndRow(ev, mParser_Span);
    --mParser_RowDepth;
}

void morkParser::ReadTable(morkEnv* ev)
{
    bool cutAll = false;
    // A '-' straight after the '{' asks for the table's old content to be cut, which BeginTable
    // receives as a flag.
    const int first = NextChar(ev);
    if (first == '-')
        cutAll = true;
    else
        mParser_Stream->Ungetc(first);
    if (!ReadMid(ev, &mParser_TableMid))
        return;
    // While this flag is set, ReadMeta accepts rows, so it must be set before the table's meta is
    // read.
    mParser_InTable = 1;
    BeginTable(ev, mParser_Span, mParser_TableMid, cutAll);
    int c = NextChar(ev);
    while (c != kEof && c != '}' && ev->Good()) {
        // A hex digit starts a row given by id alone, '[' one with cells, and '{' the table's
        // meta.
        if (IsHex(c))
            ReadRow(ev, c);
        else if (c == '-')
            CutNextRow(ev);
        else if (c == '[')
            ReadRow(ev, '[');
        else if (c == '{')
            ReadMeta(ev, '}');
        else
            ev->NewWarning("unexpected byte in table");
        if (ev->Good())
            c = NextChar(ev);
    }
    mParser_InTable = 0;
    EndTable(ev, mParser_Span);
}

// ---- groups

bool morkParser::ReadEndGroupId(morkEnv* ev, bool* outAborted)
{
    *outAborted = false;
    // Starts behind "@$$}". What follows is either "~~}@", which marks an abort, or the group's id
    // and "}@". An id must equal mParser_GroupId, so that field has to be set before this is
    // called.
    int c = mParser_Stream->Getc(ev);
    if (c == '~') {
        if (mParser_Stream->Getc(ev) == '~' && mParser_Stream->Getc(ev) == '}' && mParser_Stream->Getc(ev) == '@') {
            *outAborted = true;
            return true;
        }
        ev->NewError("byte not in expected pattern");
        return false;
    }
    mParser_Stream->Ungetc(c);
    const mork_u4 id = ReadHex(ev, &c);
    if (ev->Bad())
        return false;
    if (id != mParser_GroupId)
        ev->NewError("end group id mismatch");
    else if (c != '}')
        ev->NewError("expected '}' after @$$}id");
    else if (mParser_Stream->Getc(ev) != '@')
        ev->NewError("expected '@' after @$$}id}");
    else
        mParser_InGroup = 0;
    return ev->Good();
}

// Scans forward for the group's commit marker, passing over abort markers.
bool morkParser::FindGroupEnd(morkEnv* ev)
{
    // False with no pending error means that the input ended before a commit marker was found.
    int c = mParser_Stream->Getc(ev);
    while (c != kEof && ev->Good()) {
        if (c != '@') {
            c = mParser_Stream->Getc(ev);
            continue;
        }
        c = mParser_Stream->Getc(ev);
        // On a mismatch the character is kept and tested again as a possible '@', so the marker in
        // "@@$$}" is still recognised.
        if (c != '$')
            continue;
        c = mParser_Stream->Getc(ev);
        if (c != '$')
            continue;
        if (mParser_Stream->Getc(ev) != '}') {
            ev->NewError("expected '}' after @$$");
            return false;
        }
        bool aborted = false;
        if (!ReadEndGroupId(ev, &aborted))
            return false;
        if (!aborted)
            return true;
        // After an abort marker the scan goes on, since a commit marker with the group's id may
        // still follow.
        c = mParser_Stream->Getc(ev);
    }
    return false;
}

bool morkParser::ReadAt(morkEnv* ev, bool inInsideGroup)
{
    // The '@' has been consumed; the two '$' are common to the opening and the closing marker, and
    // the bracket after them tells which it is.
    if (mParser_Stream->Getc(ev) != '$' || mParser_Stream->Getc(ev) != '$') {
        ev->NewError("byte not in expected pattern");
        return false;
    }
    const int c = mParser_Stream->Getc(ev);
    if (c == '{') {
        if (inInsideGroup) {
            ev->NewError("nested @$${ inside another group");
            return false;
        }
        int next = 0;
        mParser_GroupId = ReadHex(ev, &next);
        if (next != '{')
            ev->NewError("expected '{' after @$$id");
        else if (mParser_Stream->Getc(ev) != '@')
            ev->NewError("expected '@' after @$${id{");
        if (ev->Bad())
            return false;
        // The position directly behind the opening marker is saved before the scan ahead, because
        // that scan moves the stream away from the group's content.
        mParser_Here.mPlace_Pos = StreamPos();
        mParser_GroupSpan.mSpan_Start = mParser_Here;
        mParser_GroupSpan.mSpan_End = mParser_Here;
        // No group event is sent until a commit marker is known to exist, so the subclass does not
        // see the start of a group that lacks one.
        if (!FindGroupEnd(ev) || ev->Bad())
            return ev->Good();
        mork_u4 at = 0;
        mParser_Stream->Seek(ev->AsMdbEnv(), mParser_GroupSpan.mSpan_Start.mPlace_Pos, &at);
        if (ev->Bad())
            return false;
        BeginGroup(ev, mParser_GroupSpan, mParser_GroupId);
        if (ev->Good())
            ReadContent(ev, true);
        if (ev->Good())
            CommitGroup(ev, mParser_GroupSpan);
    } else if (c == '}') {
        if (!inInsideGroup) {
            ev->NewError("unmatched @$$} outside any group");
            return false;
        }
        bool aborted = false;
        ReadEndGroupId(ev, &aborted);
        mParser_GroupId = 0;
    } else {
        ev->NewError("expected '{' or '}' after @$$");
    }
    return ev->Good();
}

// ---- steps

void morkParser::StartParse(morkEnv* ev)
{
    // Rewinds to byte 0 and clears the ids, flags and spans. This takes up the whole first step;
    // items are read from the second step on.
    mork_u4 at = 0;
    mParser_Stream->Seek(ev->AsMdbEnv(), 0, &at);
    if (ev->Good()) {
        mParser_InPort = 1;
        mParser_InDict = mParser_InCell = mParser_InMeta = mParser_InRow = mParser_InTable = mParser_InGroup = 0;
        mParser_TableMid = mParser_RowMid = mParser_CellMid = morkMid();
        mParser_GroupId = 0;
        mParser_Here = morkPlace();
        mParser_GroupSpan = mParser_Span = morkSpan();
        mParser_State = morkParser_kReadContentState;
    }
    if (ev->Bad())
        mParser_State = morkParser_kBrokenState;
}

void morkParser::CloseOpenConstructs(morkEnv* ev)
{
    // Sends the End event of each construct still flagged as open, from the innermost outwards, so
    // that a subclass never sees a row end before its cell. Each flag is cleared before its event
    // goes out.
    if (mParser_InCell) {
        mParser_InCell = 0;
        mParser_CellMid = morkMid();
        EndCell(ev, mParser_Span);
    }
    if (mParser_InMeta) {
        mParser_InMeta = 0;
        EndMeta(ev, mParser_Span);
    }
    if (mParser_InDict) {
        mParser_InDict = 0;
        EndDict(ev, mParser_Span);
    }
    if (mParser_InRow) {
        mParser_InRow = 0;
        mParser_RowMid = morkMid();
        EndRow(ev, mParser_Span);
    }
    if (mParser_InTable) {
        mParser_InTable = 0;
        mParser_TableMid = morkMid();
        EndTable(ev, mParser_Span);
    }
    if (mParser_GroupId) {
        mParser_GroupId = 0;
        AbortGroup(ev, mParser_GroupSpan);
    }
    if (mParser_InPort) {
        mParser_InPort = 0;
        EndPort(ev, mParser_Span);
    }
}

void morkParser::ParseStep(morkEnv* ev, mork_u4* outPos, bool* outDone, bool* outBroken)
{
    // The outputs are filled in here too, with done and broken both true, so a caller that loops
    // until either is set stops.
    if (!IsParser() || !IsOpenNode()) {
        if (!IsOpenNode())
            ev->NonOpenNodeError();
        else
            ev->NonNodeError();
        *outPos = 0;
        *outDone = true;
        *outBroken = true;
        return;
    }
    // Once the parse is done or broken, further calls read nothing and just report the same flags.
    if (!mParser_IsDone && !mParser_IsBroken) {
        mParser_DoMore = 1;
        switch (mParser_State) {
        case morkParser_kStartState:
            StartParse(ev);
            break;
        case morkParser_kReadContentState:
            if (!mParser_InPort) {
                mParser_InPort = 1;
                BeginPort(ev, mParser_Span);
            }
            // False means the end of the input or a failure, and the port is closed in both cases.
            if (!ReadContent(ev, mParser_InGroup)) {
                mParser_InPort = 0;
                EndPort(ev, mParser_Span);
            }
            if (ev->Bad())
                mParser_State = morkParser_kBrokenState;
            break;
        case morkParser_kDoneState:
            mParser_IsDone = 1;
            mParser_DoMore = 0;
            CloseOpenConstructs(ev);
            break;
        case morkParser_kBrokenState:
            mParser_IsBroken = 1;
            mParser_DoMore = 0;
            CloseOpenConstructs(ev);
            break;
        default:
            if (mParser_State <= 4)
                ev->StubMethodOnlyError();
            else
                mParser_State = morkParser_kBrokenState;
            break;
        }
        // A pending error ends the parse at once, whatever step raised it.
        if (ev->Bad()) {
            mParser_State = morkParser_kBrokenState;
            mParser_IsBroken = 1;
        }
    }
    *outPos = StreamPos();
    *outDone = mParser_IsDone;
    *outBroken = mParser_IsBroken;
}
