/*
 * Writes a store to its file as text, one phase per WriteMore call. A rewrite first marks the
 * content dirty and goes to a second file that takes the place of the target at the end; an
 * incremental commit appends a group with just the dirty parts. In each row space the atoms a
 * table needs go into a dict before the table that names them by id, and loose dirty rows follow
 * the tables. Change marks are cleared as things are written, so a later pass skips what an
 * earlier one put out. The output helpers share mWriter_LineSize to decide on line breaks, and the
 * form and scope fields hold what the text so far has established.
 */
#include "sources/thunderbird/mork/MorkWriter.h"

#include <cstdio>
#include <cstring>

#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStdioFile.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkStream.h"
#include "sources/thunderbird/mork/MorkTable.h"

namespace MorkWriterText {

constexpr char kHeaderLine[] = "// <!-- <mdb:mork:z v=\"1.4\"/> -->";
// Appended to the target's path, so the new file lies in the same directory and a plain rename can
// put it in place.
constexpr char kBudSuffix[] = ".velmoor-rewrite";

bool IsValueByte(int c)
{
    // True for bytes that stand for themselves in a value. '$' starts a hexadecimal escape, ')'
    // ends the value and the backslash quotes the next byte, so these three need escaping although
    // they are printable.
    return c >= 0x20 && c <= 0x7E && c != '$' && c != ')' && c != '\\';
}

bool IsNameStartByte(mork_scope c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

mork_size HexLength(mork_token inToken)
{
    // The text is thrown away and just its length is used. A 32-bit token needs at most eight
    // digits, so the buffer has room to spare.
    char buffer[16];
    return morkEnv::TokenToHex(inToken, buffer);
}

}  // namespace MorkWriterText

using namespace MorkWriterText;

morkWriter::morkWriter(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, morkStore* ioStore, nsIMdbFile* ioFile,
                       nsIMdbHeap* ioSlotHeap)
    : morkNode(ev, inUsage, ioHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioStore || !ioFile || !ioSlotHeap) {
        ev->NilPointerError();
        return;
    }
    AssignNodeRef<morkStore>(ev, ioStore, &mWriter_Store);
    ioFile->AddRef();
    mWriter_File = ioFile;
    AssignHeap(ev, ioSlotHeap, &mWriter_SlotHeap);
    mWriter_BeVerbose = ev->mEnv_BeVerbose;
    // The kind is set after everything else succeeded, so WriteMore's IsWriter() test turns away a
    // writer that was only partly built.
    if (ev->Good())
        mNode_Derived = morkDerived_kWriter;
}

morkWriter::~morkWriter()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkWriter::CloseBody(morkEnv* ev)
{
    AssignNodeRef<morkStore>(ev, nullptr, &mWriter_Store);
    if (nsIMdbFile* file = mWriter_File) {
        mWriter_File = nullptr;
        file->Release();
    }
    // ReplaceTargetWithBud empties mWriter_BudPath once the rename has succeeded. A path that is
    // still set therefore means an unfinished rewrite, whose file is released first and then
    // deleted.
    if (nsIMdbFile* bud = mWriter_Bud) {
        mWriter_Bud = nullptr;
        bud->Release();
        // A rewrite that did not finish leaves the file it would replace untouched.
        if (!mWriter_BudPath.empty())
            std::remove(mWriter_BudPath.c_str());
    }
    AssignNodeUse<morkStream>(ev, nullptr, &mWriter_Stream);
    AssignHeap(ev, nullptr, &mWriter_SlotHeap);
    morkNode::CloseBody(ev);
}

// ---- output primitives

void morkWriter::PutByte(morkEnv* ev, int inByte)
{
    // Each byte counts as one column. Line breaks go straight to the stream in EndLine and
    // NewIndent, which then set the column themselves.
    mWriter_Stream->Putc(ev, inByte);
    ++mWriter_LineSize;
}

void morkWriter::PutText(morkEnv* ev, const char* inText)
{
    // The text must not contain a newline, as its whole length is added to the current column.
    mWriter_LineSize += mWriter_Stream->PutString(ev, inText);
}

void morkWriter::PutHex(morkEnv* ev, mork_token inToken)
{
    char buffer[16];
    morkEnv::TokenToHex(inToken, buffer);
    PutText(ev, buffer);
}

void morkWriter::PutOid(morkEnv* ev, const mdbOid& inOid)
{
    char buffer[32];
    morkEnv::OidToHex(inOid, buffer);
    PutText(ev, buffer);
}

void morkWriter::EndLine(morkEnv* ev)
{
    // Does nothing at the start of a line, so the phases can call it freely without leaving blank
    // lines.
    if (mWriter_LineSize) {
        mWriter_Stream->Putc(ev, '\n');
        mWriter_LineSize = 0;
    }
}

void morkWriter::NewIndent(morkEnv* ev, mork_size inDepth)
{
    // Breaks the line even when it is empty, unlike EndLine. The indent counts towards the new
    // line's length.
    mWriter_Stream->Putc(ev, '\n');
    for (mork_size i = 0; i < inDepth; ++i)
        mWriter_Stream->Putc(ev, ' ');
    mWriter_LineSize = inDepth;
}

mork_size morkWriter::ValueSize(const mork_u1* inBytes, mork_size inSize) const
{
    // Gives the length PutValue would produce, leaving out its line continuations, so the two must
    // follow the same rules. The bytes 'a', '$' and 0x0A need 1 + 2 + 3 = 6 columns.
    mork_size size = 0;
    for (mork_size i = 0; i < inSize; ++i) {
        const int c = inBytes[i];
        size += IsValueByte(c) ? 1 : (c == '$' || c == ')' || c == '\\') ? 2 : 3;
    }
    return size;
}

void morkWriter::PutValue(morkEnv* ev, const mork_u1* inBytes, mork_size inSize)
{
    static const char kDigits[] = "0123456789ABCDEF";
    mork_size count = mWriter_LineSize;
    for (mork_size i = 0; i < inSize; ++i) {
        // A long value is broken by a backslash and a newline. The test comes before each byte, so
        // an escape sequence is never split. The next line starts at column 0 without an indent,
        // because a space is a value byte and would become part of the value.
        if (count >= mWriter_MaxLine) {
            mWriter_Stream->Putc(ev, '\\');
            mWriter_Stream->Putc(ev, '\n');
            count = 0;
        }
        const int c = inBytes[i];
        if (IsValueByte(c)) {
            mWriter_Stream->Putc(ev, c);
            count += 1;
        } else if (c == '$' || c == ')' || c == '\\') {
            mWriter_Stream->Putc(ev, '\\');
            mWriter_Stream->Putc(ev, c);
            count += 2;
        } else {
            // Other bytes become '$' and two digits: 0xE9 gives 14 and 9, so "$E9".
            mWriter_Stream->Putc(ev, '$');
            mWriter_Stream->Putc(ev, kDigits[c >> 4]);
            mWriter_Stream->Putc(ev, kDigits[c & 0xF]);
            count += 3;
        }
    }
    mWriter_LineSize = count;
}

// A scope or form as one byte when it is a value byte, else '^' and hexadecimal.
void morkWriter::PutScopeByte(morkEnv* ev, const char* inPrefixByte, const char* inPrefixHex, mork_scope inScope,
                              const char* inSuffix)
{
    // 'v' goes out as itself after the '=' prefix. A value such as 0x29, which is ')', would end
    // the item early and so takes the hexadecimal form. The range test comes first, so the cast to
    // int sees small values only.
    if (inScope < 0x80 && IsValueByte(static_cast<int>(inScope))) {
        PutText(ev, inPrefixByte);
        PutByte(ev, static_cast<int>(inScope));
    } else {
        PutText(ev, inPrefixHex);
        PutHex(ev, inScope);
    }
    PutText(ev, inSuffix);
}

// ---- phases

bool morkWriter::StartStream(morkEnv* ev)
{
    // Opens the output on the first WriteMore call. An incremental commit writes to the file
    // itself, a rewrite to mWriter_Bud.
    nsIMdbFile* target = mWriter_File;
    if (!target) {
        ev->NewError("nil mWriter_File");
        return false;
    }
    nsIMdbFile* output = target;
    if (mWriter_NeedDirtyAll) {
        // A whole rewrite goes to a sibling file that replaces the target only once complete,
        // so a failure never leaves the file truncated.
        auto* named = dynamic_cast<morkFile*>(target);
        // A sibling path can be built only from a file with a name. Other files are asked for a
        // replacement themselves; mWriter_TargetPath then stays empty, which tells
        // ReplaceTargetWithBud that no rename is needed.
        if (named && named->mFile_Name) {
            mWriter_TargetPath = named->mFile_Name;
            mWriter_BudPath = mWriter_TargetPath + kBudSuffix;
            morkStdioFile* bud = morkStdioFile::CreateNewStdioFile(ev, mWriter_SlotHeap, mWriter_BudPath.c_str());
            if (bud) {
                // Reference of the writer, given back in CloseBody.
                bud->AddRef();
                mWriter_Bud = static_cast<nsIMdbFile*>(bud);
            }
        } else {
            target->ReopenForRewrite(ev->AsMdbEnv(), mWriter_SlotHeap, &mWriter_Bud);
        }
        output = mWriter_Bud;
        if (!output || ev->Bad())
            return false;
    }
    mWriter_Stream =
        MorkNewNode<morkStream>(ev, mWriter_SlotHeap, output, morkWriter_kStreamBufSize, false);
    // A stream that was built while an error arose is deleted, so that a non-null mWriter_Stream
    // means a usable one.
    if (mWriter_Stream && ev->Bad()) {
        MorkDeleteNode(ev, mWriter_Stream);
        mWriter_Stream = nullptr;
    }
    return mWriter_Stream != nullptr;
}

bool morkWriter::WriteMore(morkEnv* ev)
{
    // Runs one phase and returns false once there is an error. A full run goes through phases 0,
    // 1, 2, 3, 4, 6, 9 and 11, and then done.
    if (!IsOpenNode() || !IsWriter()) {
        if (!IsOpenNode())
            ev->NonOpenNodeError();
        else
            ev->NewError("non morkWriter");
        return false;
    }
    // The stream is opened here and not in the constructor, so making a writer creates no file.
    if (!mWriter_Stream && ev->Good() && mWriter_Phase < morkWriter_kPhaseDone)
        StartStream(ev);
    if (!mWriter_Stream) {
        if (ev->Good())
            ev->NewError("nil mWriter_Stream");
        mWriter_Phase = morkWriter_kPhaseDone;
        return false;
    }
    if (!mWriter_Store) {
        ev->NewError("nil mWriter_Store");
        mWriter_Phase = morkWriter_kPhaseDone;
        return false;
    }
    // After an error the job jumps to done and skips FinishWriting. In a rewrite the rename is
    // therefore not reached and the target keeps its old content.
    if (ev->Bad() && mWriter_Phase != morkWriter_kPhaseDone) {
        ev->NewWarning("writing stops on error");
        mWriter_Phase = morkWriter_kPhaseDone;
    }
    if (mWriter_Phase > morkWriter_kPhaseDone) {
        ev->NewError("unsupported mWriter_Phase");
        mWriter_Phase = morkWriter_kPhaseDone;
        return false;
    }
    mork_u1 next = mWriter_Phase;
    switch (mWriter_Phase) {
    case 0:
        // An incremental commit of a clean store ends here without writing a byte.
        mWriter_Incremental = !mWriter_NeedDirtyAll;
        if (mWriter_NeedDirtyAll) {
            DirtyAll(ev);
            next = 1;
        } else {
            next = mWriter_Store->IsDirty() ? 1 : morkWriter_kPhaseDone;
        }
        break;
    case 1:
        StartGroup(ev);
        next = 2;
        break;
    case 2:
    case 3:
        EndLine(ev);
        next = mWriter_Phase + 1;
        break;
    case 4:
        EndLine(ev);
        // The column names go out ahead of all rows, whose cells name their columns by id.
        if (morkAtomSpace* columns = mWriter_Store->ColumnAtomSpace(ev); columns && columns->IsSpaceDirty()) {
            WriteColumnDict(ev, columns);
            columns->SetSpaceClean();
        }
        next = 6;
        break;
    case 6: {
        EndLine(ev);
        morkMapIter spaces(ev, &mWriter_Store->mStore_RowSpaces);
        mork_u4 scope = 0;
        morkNode* node = nullptr;
        // All row spaces are written in this one step, so its length grows with the amount of
        // dirty content.
        for (mork_change* c = spaces.First(ev, &scope, &node); c && ev->Good(); c = spaces.Next(ev, &scope, &node))
            WriteRowSpace(ev, static_cast<morkRowSpace*>(node));
        next = 9;
        break;
    }
    case 5:
        EndLine(ev);
        next = 6;
        break;
    case 9:
    case 10:
        EndLine(ev);
        next = 11;
        break;
    case 11:
        FinishWriting(ev);
        next = morkWriter_kPhaseDone;
        break;
    case morkWriter_kPhaseDone:
        ev->NewWarning("writing is done");
        break;
    default:
        EndLine(ev);
        next = 9;
        break;
    }
    // An error during the phase overrides the chosen successor and ends the job.
    mWriter_Phase = ev->Bad() ? morkWriter_kPhaseDone : next;
    return ev->Good();
}

void morkWriter::DirtyAll(morkEnv* ev)
{
    // Prepares a rewrite. The later phases skip whatever is clean, so content that is not marked
    // here would be missing from the new file. The pass also counts what it marks, which gives the
    // total for progress reports.
    morkStore* store = mWriter_Store;
    store->SetStoreDirty();
    morkMapIter atomSpaces(ev, &store->mStore_AtomSpaces);
    mork_u4 scope = 0;
    morkNode* node = nullptr;
    for (mork_change* c = atomSpaces.First(ev, &scope, &node); c && ev->Good();
         c = atomSpaces.Next(ev, &scope, &node)) {
        auto* space = static_cast<morkAtomSpace*>(node);
        space->SetSpaceDirty();
        morkMapIter atoms(ev, &space->mAtomSpace_AtomAids);
        morkBookAtom* atom = nullptr;
        for (mork_change* a = atoms.First(ev, &atom, nullptr); a && ev->Good(); a = atoms.Next(ev, &atom, nullptr)) {
            // Makes the atom look newly added, which is the mark the dict writers test for.
            atom->mAtom_Change = morkChange_kAdd;
            ++mWriter_TotalCount;
        }
    }
    morkMapIter rowSpaces(ev, &store->mStore_RowSpaces);
    for (mork_change* c = rowSpaces.First(ev, &scope, &node); c && ev->Good(); c = rowSpaces.Next(ev, &scope, &node)) {
        auto* space = static_cast<morkRowSpace*>(node);
        space->SetSpaceDirty();
        morkMapIter rows(ev, &space->mRowSpace_Rows);
        morkRow* row = nullptr;
        for (mork_change* r = rows.First(ev, &row, nullptr); r && ev->Good(); r = rows.Next(ev, &row, nullptr)) {
            // A row with no uses and no pending change is not marked, and so is not carried into
            // the new file by the loop over loose rows.
            if (row->mRow_GcUses || row->IsRowDirty()) {
                row->MarkRowForRewrite(ev);
                ++mWriter_TotalCount;
            }
        }
        morkMapIter tables;
        for (morkBead* bead = space->mRowSpace_Tables.FirstBead(ev, &tables); bead && ev->Good();
             bead = space->mRowSpace_Tables.NextBead(ev, &tables)) {
            // Every table, the empty ones too: the file names them (their kind, their id) and
            // readers look them up, so a whole rewrite that left one out would lose it.
            auto* table = static_cast<morkTable*>(bead);
            // Both marks are needed: WriteRowSpace skips a table that is not dirty, and the flag
            // asks for the full row list.
            table->mTable_Flags |= morkTable_kRewriteBit;
            table->SetNodeDirty();
            ++mWriter_TotalCount;
        }
    }
}

void morkWriter::StartGroup(morkEnv* ev)
{
    morkStore* store = mWriter_Store;
    // A rewritten file starts with the header and has no group. mWriter_DidStartGroup stays 0, so
    // FinishWriting writes no closing mark either.
    if (!mWriter_Incremental) {
        PutText(ev, kHeaderLine);
        EndLine(ev);
        return;
    }
    // The group is added behind the existing content, so the stream is moved to the end before
    // anything is put out.
    const mork_u4 length = mWriter_Stream->Length(ev);
    mork_u4 at = 0;
    if (ev->Good())
        mWriter_Stream->Seek(ev->AsMdbEnv(), length, &at);
    if (ev->Bad())
        return;
    // A file this short gets the header line before the group.
    if (length < 128) {
        PutText(ev, kHeaderLine);
        EndLine(ev);
    }
    // The newline is written before the position is taken, so the stored offset points at the '@'
    // that opens the group.
    mWriter_Stream->Putc(ev, '\n');
    mork_u4 pos = 0;
    mWriter_Stream->Tell(ev->AsMdbEnv(), &pos);
    // Just the first two group offsets are kept, with 0 meaning free. A third group changes
    // neither.
    if (!store->mStore_FirstGroupPos)
        store->mStore_FirstGroupPos = pos;
    else if (!store->mStore_SecondGroupPos)
        store->mStore_SecondGroupPos = pos;
    // The text of the number is kept, because the closing mark has to repeat it exactly: group 5
    // opens with "@$${5{@" and closes with "@$$}5}@".
    mWriter_GroupBufFill = morkEnv::TokenToHex(mWriter_CommitGroupIdentity, mWriter_GroupBuf);
    PutText(ev, "@$${");
    PutText(ev, mWriter_GroupBuf);
    PutText(ev, "{@");
    EndLine(ev);
    // Tells FinishWriting that a closing mark is owed.
    mWriter_DidStartGroup = 1;
}

bool morkWriter::ReplaceTargetWithBud(morkEnv* ev)
{
    // Without a target path the file came from ReopenForRewrite, and there is nothing to rename.
    if (mWriter_TargetPath.empty())
        return true;
    // If this fails, mWriter_BudPath keeps its value and CloseBody deletes the new file.
    if (std::rename(mWriter_BudPath.c_str(), mWriter_TargetPath.c_str()) != 0) {
        ev->NewError("cannot replace the file with its rewrite");
        return false;
    }
    // The file now bears the target's name. The path is emptied so that CloseBody does not try to
    // remove it.
    mWriter_BudPath.clear();
    // The store goes on with the new file; the old stream still reads the replaced one.
    auto* bud = static_cast<morkFile*>(dynamic_cast<morkStdioFile*>(mWriter_Bud));
    // The new file must take over the target's name, as the next rewrite builds its sibling path
    // from the name of the store's file.
    if (bud)
        bud->SetFileName(ev, mWriter_TargetPath.c_str());
    // Later commits have to go to the new file, so the store is switched over before the writer
    // gives up its own reference.
    mWriter_Store->AttachFile(ev, mWriter_Bud);
    return ev->Good();
}

void morkWriter::FinishWriting(morkEnv* ev)
{
    EndLine(ev);
    morkStore* store = mWriter_Store;
    // A rewritten file contains no groups, so no offsets may be left over from the old one.
    if (!mWriter_Incremental) {
        store->mStore_FirstGroupPos = 0;
        store->mStore_SecondGroupPos = 0;
    } else if (ev->Bad()) {
        // On an error the group is closed with "~~" where its number would stand. This bypasses
        // PutText, as the line count no longer matters.
        if (mWriter_DidStartGroup)
            mWriter_Stream->PutString(ev, "\n@$$}~~}@\n");
    } else if (mWriter_DidStartGroup) {
        EndLine(ev);
        PutText(ev, "@$$}");
        PutText(ev, mWriter_GroupBuf);
        PutText(ev, "}@");
        EndLine(ev);
    }
    mWriter_DidStartGroup = 0;
    // The stream's buffer has to reach the file before the file itself is flushed and synced.
    mWriter_Stream->Flush(ev->AsMdbEnv());
    if (mWriter_Bud) {
        // Flush and sync come before the rename, so the target's name is not given to a file whose
        // data has yet to be stored.
        if (ev->Good()) {
            mWriter_Bud->Flush(ev->AsMdbEnv());
            mWriter_Bud->Sync(ev->AsMdbEnv());
        }
        // Tested again because flush or sync may have failed. In that case the old file stays in
        // place.
        if (ev->Good())
            ReplaceTargetWithBud(ev);
    } else if (!mWriter_Incremental) {
        ev->NewError("nil mWriter_Bud");
    }
    // A row counts once for each time it is named, so the running count can differ from the total.
    // Setting them equal makes the last progress report come out complete.
    mWriter_DoneCount = mWriter_TotalCount;
}

// ---- dicts

void morkWriter::WriteDictFormChange(morkEnv* ev, mork_cscode inForm)
{
    EndLine(ev);
    if (mWriter_LineSize + 12 > mWriter_MaxLine)
        NewIndent(ev, 2);
    PutScopeByte(ev, "<(f=", "<(f^", inForm, ")>");
    // Remembered so that following atoms of the same form need no marker of their own.
    mWriter_DictForm = inForm;
}

void morkWriter::WriteRowFormChange(morkEnv* ev, mork_cscode inForm)
{
    if (mWriter_LineSize + 12 > mWriter_MaxLine)
        NewIndent(ev, 4);
    PutScopeByte(ev, "[(f=", "[(f^", inForm, ")]");
    // Holds to the end of the row at most, since WriteRow goes back to the table's form at the
    // start of each row.
    mWriter_RowForm = inForm;
}

void morkWriter::WriteColumnDict(morkEnv* ev, morkAtomSpace* ioSpace)
{
    const mork_scope scope = ioSpace->SpaceScope();
    // The scope is written below as one raw byte, so a larger one has no place in this dict
    // header.
    if (scope > 0x7F) {
        ev->NewError("SpaceScope() > 0x7F");
        return;
    }
    EndLine(ev);
    PutText(ev, "< <(a=");
    PutByte(ev, static_cast<int>(scope));
    PutText(ev, ")> // (f=iso-8859-1)");
    NewIndent(ev, 2);
    morkMapIter atoms(ev, &ioSpace->mAtomSpace_AtomAids);
    morkBookAtom* atom = nullptr;
    for (mork_change* a = atoms.First(ev, &atom, nullptr); a && ev->Good(); a = atoms.Next(ev, &atom, nullptr)) {
        // Atoms already in the file are skipped. Clearing the mark right away keeps the next
        // commit from writing this one again.
        if (atom->mAtom_Change != morkChange_kAdd)
            continue;
        atom->mAtom_Change = morkChange_kNil;
        const mork_u1* body = nullptr;
        mork_size size = 0;
        mork_cscode form = 0;
        atom->BookBody(&body, &size, &form);
        if (form != mWriter_DictForm)
            WriteDictFormChange(ev, form);
        const mork_size value = ValueSize(body, size);
        // Starts a new line if the whole entry would not fit. At column 60, with a two-digit id
        // and a value of 10, the sum is 60 + 2 + 10 + 8 = 80, which breaks the line if the limit
        // is below 80.
        if (mWriter_LineSize + HexLength(atom->mBookAtom_Id) + value + 8 > mWriter_MaxLine)
            NewIndent(ev, 2);
        PutByte(ev, '(');
        PutHex(ev, atom->mBookAtom_Id);
        // Second chance to break, between id and '='. A value too long for any line is then split
        // by PutValue.
        if (mWriter_LineSize + value + 7 > mWriter_MaxLine)
            NewIndent(ev, 4);
        PutByte(ev, '=');
        PutValue(ev, body, size);
        PutByte(ev, ')');
        ++mWriter_DoneCount;
    }
    PutByte(ev, '>');
}

void morkWriter::StartDict(morkEnv* ev)
{
    EndDict(ev);
    EndLine(ev);
    if (mWriter_InTable)
        mWriter_Stream->Putc(ev, '\n');
    // Form 0 and scope 'v' are the defaults and need just "<". Anything else is declared in an
    // inner header: scope 'c' with form 0 gives "< <(a=c)>".
    if (mWriter_DictForm || mWriter_DictAtomScope != 'v') {
        PutText(ev, "< <");
        if (mWriter_DictForm)
            PutScopeByte(ev, "(f=", "(f^", mWriter_DictForm, ")");
        if (mWriter_DictAtomScope != 'v')
            PutScopeByte(ev, "(a=", "(a^", mWriter_DictAtomScope, ")");
        PutByte(ev, '>');
        NewIndent(ev, 2);
    } else {
        PutByte(ev, '<');
    }
    mWriter_DidStartDict = 1;
}

void morkWriter::EndDict(morkEnv* ev)
{
    // May be called with no dict open, which lets StartDict and the table loop call it without a
    // test.
    if (mWriter_DidStartDict) {
        PutByte(ev, '>');
        mWriter_DidStartDict = 0;
    }
}

void morkWriter::WriteRowDictEntries(morkEnv* ev, morkRow* ioRow)
{
    if (!ioRow)
        return;
    for (mork_u2 i = 0; i < ioRow->mRow_Length && ev->Good(); ++i) {
        // Atoms that are not book atoms have no id to refer to, and WriteCell writes their text in
        // place.
        morkAtom* atom = ioRow->mRow_Cells[i].mCell_Atom;
        if (!atom || !atom->IsBook() || atom->mAtom_Change != morkChange_kAdd)
            continue;
        auto* book = static_cast<morkBookAtom*>(atom);
        // The dict is opened by the first atom that needs it, so rows whose atoms are all in the
        // file already leave no empty dict.
        if (!mWriter_DidStartDict)
            StartDict(ev);
        // Cleared at once, so an atom shared by several cells or tables is defined a single time.
        atom->mAtom_Change = morkChange_kNil;
        if (mWriter_LineSize > mWriter_MaxIndent)
            NewIndent(ev, 2);
        PutByte(ev, '(');
        PutHex(ev, book->mBookAtom_Id);
        const mork_scope scope = morkAtom::BookAtomScope(ev, atom);
        if (scope && scope != mWriter_DictAtomScope) {
            ev->NewWarning("unexpected atom scope change");
            EndLine(ev);
            PutScopeByte(ev, "<(a=", "<(a^", scope, ")>");
            mWriter_DictAtomScope = scope;
        }
        const mork_u1* body = nullptr;
        mork_size size = 0;
        mork_cscode form = 0;
        book->BookBody(&body, &size, &form);
        if (form != mWriter_DictForm)
            WriteDictFormChange(ev, form);
        if (mWriter_LineSize + ValueSize(body, size) + 5 > mWriter_MaxLine)
            NewIndent(ev, 4);
        PutByte(ev, '=');
        PutValue(ev, body, size);
        PutByte(ev, ')');
        ++mWriter_DoneCount;
    }
}

// ---- content

void morkWriter::WriteRowSpace(morkEnv* ev, morkRowSpace* ioSpace)
{
    // Cleared before the content is written; the tables and rows below carry dirty marks of their
    // own.
    ioSpace->SetSpaceClean();
    morkMapIter tables;
    for (morkBead* bead = ioSpace->mRowSpace_Tables.FirstBead(ev, &tables); bead && ev->Good();
         bead = ioSpace->mRowSpace_Tables.NextBead(ev, &tables)) {
        auto* table = static_cast<morkTable*>(bead);
        // A clean table is left out, but its dirty rows are not lost: the row loop further down
        // writes them.
        if (!table->IsTableDirty())
            continue;
        mWriter_BeVerbose = ev->mEnv_BeVerbose || (table->mTable_Flags & morkTable_kVerboseBit);
        mWriter_TableRowScope = ioSpace->SpaceScope();
        // Each table starts from the defaults, whatever form or scope the one before it ended
        // with.
        mWriter_TableForm = 0;
        mWriter_TableAtomScope = 'v';
        mWriter_TableKind = table->mTable_Kind;
        mWriter_RowForm = 0;
        mWriter_RowAtomScope = 'v';
        mWriter_RowScope = mWriter_TableRowScope;
        mWriter_DictForm = 0;
        mWriter_DictAtomScope = 'v';
        mWriter_InTable = 1;
        // Atoms of all rows the table will mention go first. The change list is walked as well,
        // because a cut row need not be in the row array any more, yet WriteTable still names it.
        WriteRowDictEntries(ev, table->mTable_MetaRow);
        for (mork_fill i = 0; i < table->GetRowCount() && ev->Good(); ++i)
            WriteRowDictEntries(ev, static_cast<morkRow*>(table->mTable_RowArray.At(static_cast<mork_pos>(i))));
        for (morkTableChange* change = table->mTable_ChangesHead; change && ev->Good();
             change = change->mTableChange_Next)
            WriteRowDictEntries(ev, change->mTableChange_Row);
        // The dict has to be closed before the table opens. This does nothing if no atom was new.
        EndDict(ev);
        WriteTable(ev, table);
        mWriter_InTable = 0;
    }
    mWriter_TableRowScope = 0;
    // Picks up dirty rows that no table has written. WriteRow marks a row clean, so those put out
    // inside a table are not repeated here.
    morkMapIter rows(ev, &ioSpace->mRowSpace_Rows);
    morkRow* row = nullptr;
    for (mork_change* r = rows.First(ev, &row, nullptr); r && ev->Good(); r = rows.Next(ev, &row, nullptr)) {
        if (!row->IsRowDirty())
            continue;
        WriteRowDictEntries(ev, row);
        if (mWriter_DidStartDict) {
            EndDict(ev);
            // After a short dict the row stays on the same line.
            if (mWriter_LineSize < 32)
                mWriter_SuppressDirtyRowNewline = 1;
        }
        WriteRow(ev, row);
    }
}

void morkWriter::WriteTable(morkEnv* ev, morkTable* ioTable)
{
    EndLine(ev);
    PutByte(ev, '{');
    const bool rewrite = ioTable->IsTableRewrite();
    // The '-' is used when appending, where the full list has to stand in for what the file
    // already says about this table. A new file has nothing earlier to replace.
    if (rewrite && mWriter_Incremental)
        PutByte(ev, '-');
    mdbOid oid;
    ioTable->TableOid(ev, &oid);
    PutOid(ev, oid);
    PutText(ev, " {");
    if (ioTable->mTable_Kind) {
        if (mWriter_LineSize > mWriter_MaxIndent)
            NewIndent(ev, 4);
        PutText(ev, "(k^");
        PutHex(ev, ioTable->mTable_Kind);
        PutText(ev, ":c)");
    }
    PutText(ev, "(s=");
    // Limited once more at this point, since the field is public and two digits would not fit the
    // format: 12 comes out as '9'.
    PutByte(ev, '0' + (ioTable->mTable_Priority > 9 ? 9 : ioTable->mTable_Priority));
    if (ioTable->mTable_Flags & morkTable_kUniqueBit)
        PutByte(ev, 'u');
    if (ioTable->mTable_Flags & morkTable_kVerboseBit)
        PutByte(ev, 'v');
    PutByte(ev, ')');
    if (morkRow* meta = ioTable->mTable_MetaRow) {
        // Keeps the meta row on the line of the table's header.
        mWriter_SuppressDirtyRowNewline = 1;
        WriteRow(ev, meta);
    }
    PutByte(ev, '}');
    if (mWriter_LineSize < mWriter_MaxIndent)
        PutByte(ev, ' ');
    // Either the whole list in array order, or just the recorded changes.
    if (rewrite || !mWriter_Incremental) {
        for (mork_fill i = 0; i < ioTable->GetRowCount() && ev->Good(); ++i)
            WriteRow(ev, static_cast<morkRow*>(ioTable->mTable_RowArray.At(static_cast<mork_pos>(i))));
    } else {
        for (morkTableChange* change = ioTable->mTable_ChangesHead; change && ev->Good();
             change = change->mTableChange_Next) {
            // A cut is "-" and the row. A move is the row, then '!' and its new position in
            // hexadecimal, so a move to position 26 ends in "!" and 1A. An added row has no mark.
            const mork_pos pos = change->mTableChange_Pos;
            if (pos == morkTableChange_kAdd) {
                WriteRow(ev, change->mTableChange_Row);
            } else if (pos == morkTableChange_kCut) {
                PutByte(ev, '-');
                WriteRow(ev, change->mTableChange_Row);
            } else if (pos >= 0) {
                WriteRow(ev, change->mTableChange_Row);
                PutByte(ev, '!');
                PutHex(ev, static_cast<mork_token>(pos));
                PutByte(ev, ' ');
            } else {
                ev->NewError("bad mTableChange_Pos");
            }
        }
    }
    PutByte(ev, '}');
    mWriter_TableAtomScope = 'v';
    // Has to follow the loops above, which still read the change list.
    ioTable->MarkTableWritten(ev);
    ++mWriter_DoneCount;
    mWriter_TableRowScope = 0;
}

void morkWriter::WriteRow(morkEnv* ev, morkRow* ioRow)
{
    if (!ioRow)
        return;
    // A form change made inside the previous row does not carry over to this one.
    mWriter_RowForm = mWriter_TableForm;
    // Inside a table a row of the table's own scope is named by its id alone; other rows, and rows
    // outside a table, need id and scope.
    const bool sameScope = mWriter_InTable && ioRow->mRow_Oid.mOid_Scope == mWriter_TableRowScope;
    // A dirty row is written with its cells in brackets, a clean one just by its id.
    if (ioRow->IsRowDirty()) {
        // The suppression holds for one dirty row and is used up here, even if the line is empty
        // anyway.
        if (mWriter_SuppressDirtyRowNewline || !mWriter_LineSize)
            mWriter_SuppressDirtyRowNewline = 0;
        else
            NewIndent(ev, mWriter_InTable ? 2 : 0);
        PutByte(ev, '[');
        const bool rewrite = ioRow->NeedsFullRewrite();
        if (rewrite && mWriter_Incremental)
            PutByte(ev, '-');
        if (sameScope)
            PutHex(ev, ioRow->mRow_Oid.mOid_Id);
        else
            PutOid(ev, ioRow->mRow_Oid);
        // A single changed cell is kept in mRow_Delta, with the column in the upper 24 bits and
        // the kind of change in the low 8: 0x8C01 is change 1 of column 0x8C. Zero means there is
        // no such record, and all cells are written.
        if (!rewrite && mWriter_Incremental && ioRow->mRow_Delta) {
            const mork_column column = ioRow->mRow_Delta >> 8;
            const mork_change change = static_cast<mork_change>(ioRow->mRow_Delta & 0xFF);
            // A cut column, or one the row no longer has, is written as an empty cell.
            morkCell* cell = change == morkChange_kCut ? nullptr : ioRow->FindCell(ev, column, nullptr);
            if (cell)
                WriteCell(ev, cell);
            else
                WriteEmptyCell(ev, column);
        } else {
            for (mork_u2 i = 0; i < ioRow->mRow_Length && ev->Good(); ++i)
                WriteCell(ev, &ioRow->mRow_Cells[i]);
        }
        PutByte(ev, ']');
    } else {
        if (mWriter_LineSize > mWriter_MaxIndent)
            NewIndent(ev, 2);
        if (sameScope)
            PutHex(ev, ioRow->mRow_Oid.mOid_Id);
        else
            PutOid(ev, ioRow->mRow_Oid);
        PutByte(ev, ' ');
    }
    ++mWriter_DoneCount;
    // Once clean, the row appears by id if it is named again in the same commit, and the loose-row
    // loop skips it.
    ioRow->SetRowClean();
}

void morkWriter::WriteEmptyCell(morkEnv* ev, mork_column inColumn)
{
    if (mWriter_LineSize + HexLength(inColumn) + 6 > mWriter_MaxLine)
        NewIndent(ev, 4);
    // Column 0x8C gives "(^", its digits and "=)", which is a cell with an empty value.
    PutText(ev, "(^");
    PutHex(ev, inColumn);
    PutText(ev, "=)");
}

void morkWriter::WriteCell(morkEnv* ev, morkCell* ioCell)
{
    morkAtom* atom = ioCell->mCell_Atom;
    const mork_column column = ioCell->GetColumn();
    mdbYarn yarn;
    morkAtom::AtomAsYarn(atom, &yarn);
    const auto* body = static_cast<const mork_u1*>(yarn.mYarn_Buf);
    const mork_size size = yarn.mYarn_Fill;
    // An empty cell has no form, so it causes no form change.
    if (atom && yarn.mYarn_Form != mWriter_RowForm)
        WriteRowFormChange(ev, yarn.mYarn_Form);
    if (atom && atom->IsBook()) {
        const mork_aid aid = static_cast<morkBookAtom*>(atom)->mBookAtom_Id;
        if (mWriter_LineSize > mWriter_MaxIndent)
            NewIndent(ev, 4);
        PutText(ev, "(^");
        PutHex(ev, column);
        // The reader looks a bare "^id" up in the value space ('v'); an atom of another space (a
        // column name used as a value) is named with its scope, and never written inline, which
        // would ask the reader for a new value atom.
        const mork_scope scope = morkAtom::BookAtomScope(ev, atom);
        // The text goes inline when it is no longer than the id would be. "12" with the
        // three-digit id 0x8C1 is written as "=12", while "hello" with id 0x8C becomes a reference
        // of two digits.
        bool inline_ = scope == 'v' && HexLength(aid) >= size;
        // One byte that needs an escape is enough to choose the reference, as the escaped text
        // would be longer than the size compared above.
        for (mork_size i = 0; inline_ && i < size; ++i)
            inline_ = IsValueByte(body[i]);
        if (inline_) {
            PutByte(ev, '=');
            PutValue(ev, body, size);
        } else if (scope == 'v' || scope == 0) {
            PutByte(ev, '^');
            PutHex(ev, aid);
        } else {
            PutByte(ev, '^');
            PutOid(ev, mdbOid{scope, aid});
        }
        PutByte(ev, ')');
        // Handles an atom whose new mark is still set at this point, so that it is counted once
        // and not taken as new later.
        if (atom->mAtom_Change == morkChange_kAdd) {
            atom->mAtom_Change = morkChange_kNil;
            ++mWriter_DoneCount;
        }
        return;
    }
    // Atoms without an id, and empty cells, are written in place. The line may break before the
    // cell, or between column and '=' if the value still does not fit.
    const mork_size value = ValueSize(body, size);
    if (mWriter_LineSize + HexLength(column) + value + 6 > mWriter_MaxLine)
        NewIndent(ev, 4);
    PutText(ev, "(^");
    PutHex(ev, column);
    if (mWriter_LineSize + value + 4 > mWriter_MaxLine)
        NewIndent(ev, 4);
    PutByte(ev, '=');
    PutValue(ev, body, size);
    PutByte(ev, ')');
}
