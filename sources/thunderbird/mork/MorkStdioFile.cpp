/*
 * Carries out the engine's file operations on a C stream, or passes them to a delegate file when
 * no stream is held. Each operation checks the file's state first, then tries the stream, then the
 * delegate, and otherwise records an error. The io-open flag marks a stream that this object must
 * close; a stream without it is only borrowed. Stream failures are recorded in the env while the
 * method still returns 0, so callers have to check the env and not just the result.
 */
#include "sources/thunderbird/mork/MorkStdioFile.h"

#include <cerrno>
#include <cstring>
#include <sys/types.h>

#include "sources/thunderbird/mork/MorkEnv.h"

morkStdioFile::morkStdioFile(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap,
                             FILE* ioFile, const char* inName, bool inFrozen)
    : morkFile(ev, inUsage, ioHeap, ioSlotHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!IsOpenNode()) {
        ev->NewError("file not open");
        return;
    }
    if (FileActive()) {
        ev->NewError("file already active");
        return;
    }
    if (!ioFile) {
        ev->NilPointerError();
        return;
    }
    // With the flag off, CloseStdioStream forgets the stream without calling fclose, which leaves
    // closing it to the caller.
    SetFileIoOpen(false);
    SetFileName(ev, inName);
    // The stream is taken only after the name and length are accepted; on a refusal
    // mStdioFile_File stays null.
    if (ev->Good() && CheckStreamLength(ev, ioFile)) {
        mStdioFile_File = ioFile;
        SetFileActive(true);
        SetFileFrozen(inFrozen);
    }
}

morkStdioFile::morkStdioFile(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap,
                             const char* inPath, const char* inMode)
    : morkFile(ev, inUsage, ioHeap, ioSlotHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!IsOpenNode()) {
        ev->NewError("file not open");
        return;
    }
    if (FileActive()) {
        ev->NewError("file already active");
        return;
    }
    if (!inPath || !*inPath) {
        ev->NewError("no file name");
        return;
    }
    SetFileIoOpen(false);
    SetFileName(ev, inPath);
    if (!ev->Good())
        return;
    // C library calls do not reset errno on success, so it is cleared to keep an older failure
    // from being reported as this one.
    errno = 0;
    FILE* file = std::fopen(inPath, inMode);
    if (!file) {
        ReportIoError(ev);
        return;
    }
    // The stream is not in the member yet, so neither CloseBody nor the destructor would close it
    // after a refusal.
    if (!CheckStreamLength(ev, file)) {
        std::fclose(file);
        return;
    }
    mStdioFile_File = file;
    SetFileIoOpen(true);
    SetFileActive(true);
    // Only the first letter is tested: "rb" and "rb+" both start out frozen, "wb+" does not.
    // OpenOldStdioFile corrects the "rb+" case.
    SetFileFrozen(inMode && inMode[0] == 'r');
}

morkStdioFile::~morkStdioFile()
{
    // Once this destructor ends, virtual calls no longer reach this class's CloseBody, so closing
    // has to start here.
    if (IsOpenNode() || mStdioFile_File)
        CloseNode(mObject_Env);
    if (mStdioFile_File)
        CloseStdioStream(mObject_Env);
}

// Finds the length by seeking to the end, then puts the position back so that a stream handed in
// half read continues where it was.
bool morkStdioFile::CheckStreamLength(morkEnv* ev, FILE* ioFile)
{
    const off_t here = ftello(ioFile);
    if (here < 0 || fseeko(ioFile, 0, SEEK_END) != 0) {
        // A stream that cannot seek has no length to check.
        errno = 0;
        // Write tests ferror after each fwrite, so an error flag left over from this probe would
        // be reported there as a write failure.
        std::clearerr(ioFile);
        return true;
    }
    const off_t end = ftello(ioFile);
    fseeko(ioFile, here, SEEK_SET);
    // The sign test comes first because a failed ftello gives -1, which the unsigned cast would
    // turn into a huge length. A length of 4294967295 passes; 4294967296 is refused.
    if (end >= 0 && static_cast<mork_u8>(end) > morkStdioFile_kMaxLength) {
        ev->NewError("file too large");
        return false;
    }
    return true;
}

void morkStdioFile::CloseStdioStream(morkEnv* ev)
{
    FILE* file = mStdioFile_File;
    // Cleared before the close, so a second call, such as the destructor's after CloseBody, finds
    // null and does nothing.
    mStdioFile_File = nullptr;
    if (file && FileActive() && FileIoOpen()) {
        errno = 0;
        // The env may be null when the node is closed without one; a failed close then goes
        // unreported.
        if (std::fclose(file) < 0 && ev)
            ReportIoError(ev);
        SetFileIoOpen(false);
        SetFileActive(false);
    }
}

void morkStdioFile::CloseBody(morkEnv* ev)
{
    // Runs ahead of the base class because it still needs the active and io-open flags to decide
    // whether to call fclose.
    CloseStdioStream(ev);
    morkFile::CloseBody(ev);
}

morkStdioFile* morkStdioFile::OpenOldStdioFile(morkEnv* ev, nsIMdbHeap* ioHeap, const char* inPath, bool inFrozen)
{
    if (!ioHeap || !inPath) {
        ev->NilPointerError();
        return nullptr;
    }
    // Neither mode creates a missing file: "rb+" opens an existing one for reading and writing and
    // keeps its contents.
    morkStdioFile* file = MorkNewNode<morkStdioFile>(ev, ioHeap, ioHeap, inPath, inFrozen ? "rb" : "rb+");
    // The constructor froze the file because its mode begins with 'r'; this opens it for rewriting
    // again when inFrozen is false.
    if (file)
        file->SetFileFrozen(inFrozen);
    return file;
}

morkStdioFile* morkStdioFile::CreateNewStdioFile(morkEnv* ev, nsIMdbHeap* ioHeap, const char* inPath)
{
    if (!ioHeap || !inPath) {
        ev->NilPointerError();
        return nullptr;
    }
    // This mode empties a file that already exists under the path.
    return MorkNewNode<morkStdioFile>(ev, ioHeap, ioHeap, inPath, "wb+");
}

// Returns 0 for an empty file and also for a failure, so the env tells the two apart. The stream
// position is the same before and after a successful call.
mork_u4 morkStdioFile::Length(morkEnv* ev)
{
    if (!IsOpenNode() || !FileActive()) {
        ev->NewError(IsOpenNode() ? "file not active" : "file not open");
        return 0;
    }
    if (!mStdioFile_File) {
        if (mFile_Delegate) {
            mork_u4 length = 0;
            mFile_Delegate->GetEndPosition(ev->AsMdbEnv(), &length);
            return length;
        }
        ev->NewError("file missing io");
        return 0;
    }
    errno = 0;
    const off_t here = ftello(mStdioFile_File);
    // A stream that cannot seek is an error here, although CheckStreamLength accepts it at open.
    if (here < 0 || fseeko(mStdioFile_File, 0, SEEK_END) != 0) {
        ReportIoError(ev, mStdioFile_File);
        return 0;
    }
    const off_t end = ftello(mStdioFile_File);
    if (end < 0 || fseeko(mStdioFile_File, here, SEEK_SET) != 0) {
        ReportIoError(ev, mStdioFile_File);
        return 0;
    }
    // Checked again because the file may have grown since it was opened.
    if (static_cast<mork_u8>(end) > morkStdioFile_kMaxLength) {
        ev->NewError("file too large");
        return 0;
    }
    return static_cast<mork_u4>(end);
}

// A null outPos is the one case answered with an error code of its own; a stream failure leaves
// the position at 0 and the error in the env.
mdb_err morkStdioFile::Tell(nsIMdbEnv* mev, mork_u4* outPos)
{
    if (!outPos)
        return morkResult_kInvalidArg;
    *outPos = 0;
    morkEnv* ev = CheckFileState(mev, false, false, nullptr);
    if (!ev)
        return 0;
    if (mStdioFile_File) {
        errno = 0;
        const off_t pos = ftello(mStdioFile_File);
        if (pos < 0)
            ReportIoError(ev, mStdioFile_File);
        else if (static_cast<mork_u8>(pos) > morkStdioFile_kMaxLength)
            ev->NewError("file too large");
        else
            *outPos = static_cast<mork_u4>(pos);
    } else if (mFile_Delegate) {
        return mFile_Delegate->Tell(mev, outPos);
    } else {
        ev->NewError("file missing io");
    }
    return 0;
}

mdb_err morkStdioFile::Seek(nsIMdbEnv* mev, mork_u4 inPos, mork_u4* outPos)
{
    if (outPos)
        *outPos = 0;
    morkEnv* ev = CheckFileState(mev, true, false, nullptr);
    if (!ev)
        return 0;
    if (mStdioFile_File) {
        errno = 0;
        // A position past the end is accepted by fseeko; the file grows only if something is then
        // written there.
        if (fseeko(mStdioFile_File, static_cast<off_t>(inPos), SEEK_SET) != 0)
            ReportIoError(ev, mStdioFile_File);
        else if (outPos)
            *outPos = inPos;
    } else if (mFile_Delegate) {
        return mFile_Delegate->Seek(mev, inPos, outPos);
    } else {
        ev->NewError("file missing io");
    }
    return 0;
}

mdb_err morkStdioFile::Read(nsIMdbEnv* mev, void* outBuf, mdb_size inSize, mdb_size* outActual)
{
    if (outActual)
        *outActual = 0;
    morkEnv* ev = CheckFileState(mev, false, false, nullptr);
    if (!ev)
        return 0;
    if (mStdioFile_File) {
        // A read of zero bytes succeeds before the buffer is looked at, so outBuf may be null in
        // that case.
        if (!inSize)
            return 0;
        if (!outBuf) {
            ev->NilPointerError();
            return 0;
        }
        errno = 0;
        const size_t count = std::fread(outBuf, 1, inSize, mStdioFile_File);
        // A short count alone means the end of the file: asking for 100 bytes with 30 left
        // succeeds and sets outActual to 30.
        if (count < inSize && std::ferror(mStdioFile_File)) {
            ReportIoError(ev, mStdioFile_File);
            return 0;
        }
        if (outActual)
            *outActual = static_cast<mdb_size>(count);
    } else if (mFile_Delegate) {
        return mFile_Delegate->Read(mev, outBuf, inSize, outActual);
    } else {
        ev->NewError("file missing io");
    }
    return 0;
}

mdb_err morkStdioFile::Write(nsIMdbEnv* mev, const void* inBuf, mdb_size inSize, mdb_size* outActual)
{
    if (outActual)
        *outActual = 0;
    morkEnv* ev = CheckFileState(mev, false, true, nullptr);
    if (!ev)
        return 0;
    if (mStdioFile_File) {
        if (!inSize)
            return 0;
        errno = 0;
        std::fwrite(inBuf, 1, inSize, mStdioFile_File);
        // fwrite falls short only on a write error, which sets this flag, so without it the whole
        // of inSize was accepted. The bytes may still sit in the stream's buffer until Flush.
        if (std::ferror(mStdioFile_File))
            ReportIoError(ev, mStdioFile_File);
        else if (outActual)
            *outActual = inSize;
    } else if (mFile_Delegate) {
        return mFile_Delegate->Write(mev, inBuf, inSize, outActual);
    } else {
        ev->NewError("file missing io");
    }
    return 0;
}

mdb_err morkStdioFile::Flush(nsIMdbEnv* mev)
{
    morkEnv* ev = CheckFileState(mev, true, false, nullptr);
    if (!ev)
        return 0;
    if (mStdioFile_File) {
        errno = 0;
        if (std::fflush(mStdioFile_File) != 0)
            ReportIoError(ev, mStdioFile_File);
    } else if (mFile_Delegate) {
        return mFile_Delegate->Flush(mev);
    } else {
        ev->NewError("file missing io");
    }
    return 0;
}

mdb_err morkStdioFile::SetDelegate(nsIMdbEnv* mev, nsIMdbFile* ioFile)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    // The other operations prefer the stream, so an owned one is closed and its pointer cleared to
    // let the delegate take over.
    if (mStdioFile_File && FileActive() && FileIoOpen()) {
        FILE* file = mStdioFile_File;
        mStdioFile_File = nullptr;
        errno = 0;
        if (std::fclose(file) < 0)
            ReportIoError(ev);
    }
    AssignInterface(ev, ioFile, &mFile_Delegate);
    return 0;
}

// Empties the file by opening its path again with "wb+", then hands out this same object rather
// than a new one.
mdb_err morkStdioFile::ReopenForRewrite(nsIMdbEnv* mev, nsIMdbHeap* ioHeap, nsIMdbFile** outFile)
{
    if (!outFile)
        return morkResult_kInvalidArg;
    *outFile = nullptr;
    morkEnv* ev = CheckFileState(mev, false, false, nullptr);
    if (!ev)
        return 0;
    // A file opened for reading only is never emptied: a caller that opened a user's summary
    // read-only must not be able to truncate it.
    if (FileFrozen()) {
        ev->NewError("file frozen");
        return 0;
    }
    if (mStdioFile_File) {
        // The path is needed to open the file again, and it is checked while the old stream is
        // still in place, so this failure changes nothing.
        if (!mFile_Name) {
            ev->NewError("nil mFile_Name");
            return 0;
        }
        FILE* old = mStdioFile_File;
        // Read before the flags are cleared below, since it decides whether the old stream is
        // closed or left to whoever opened it.
        const bool owned = FileIoOpen();
        mStdioFile_File = nullptr;
        SetFileIoOpen(false);
        SetFileActive(false);
        errno = 0;
        if (owned && std::fclose(old) < 0)
            ReportIoError(ev);
        errno = 0;
        FILE* file = std::fopen(mFile_Name, "wb+");
        if (file) {
            mStdioFile_File = file;
            SetFileIoOpen(true);
            SetFileActive(true);
            SetFileFrozen(false);
        } else {
            // The object is now inactive and has no stream.
            ReportIoError(ev);
        }
    } else if (mFile_Delegate) {
        return mFile_Delegate->ReopenForRewrite(mev, ioHeap, outFile);
    }
    // The caller receives both a node use and an interface reference along with the pointer.
    if (ev->Good() && morkNode::AddUse(ev)) {
        AddRef();
        *outFile = static_cast<nsIMdbFile*>(this);
    }
    return 0;
}
