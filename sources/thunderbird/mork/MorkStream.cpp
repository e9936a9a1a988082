/*
 * Buffers a content file in one direction per stream: a frozen stream reads and has
 * mStream_ReadEnd set, any other writes and has mStream_WriteEnd set, and the methods choose their
 * path by which end is non-null. mStream_BufPos is the file position of the buffer's first byte,
 * so the stream stands at mStream_BufPos plus the distance from mStream_Buf to mStream_At. Written
 * bytes wait in the buffer until Spill, while large transfers bypass it. Errors are left in the
 * environment, which callers test after a call. morkSpool does similar cursor work over a coil in
 * memory that grows as bytes arrive.
 */
#include "sources/thunderbird/mork/MorkStream.h"

#include <algorithm>
#include <cstring>

#include "sources/thunderbird/mork/MorkEnv.h"

// The open and active flags are set last, so a stream that fails on the way, for want of a file,
// heap or buffer, never gets them. The buffer comes from ioHeap while CloseBody frees it through
// mNode_Heap, which is why the base class must be given the same heap.
morkStream::morkStream(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbFile* ioContentFile,
                       mork_size inBufSize, bool inFrozen)
    : morkFile(ev, inUsage, ioHeap, ioHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioContentFile || !ioHeap) {
        ev->NilPointerError();
        return;
    }
    const mork_size size = std::clamp(inBufSize, morkStream_kMinBufSize, morkStream_kMaxBufSize);
    mStream_BufSize = size;
    AssignInterface(ev, ioContentFile, &mStream_ContentFile);
    mStream_Buf = static_cast<mork_u1*>(NewFromHeap(size, ioHeap, ev));
    if (!mStream_Buf)
        return;
    mStream_At = mStream_Buf;
    if (inFrozen) {
        // An empty range: no byte is buffered yet, so the first read has to go to the file.
        mStream_ReadEnd = mStream_Buf;
        SetFileFrozen(true);
    } else {
        mStream_WriteEnd = mStream_Buf + size;
    }
    SetFileIoOpen(true);
    SetFileActive(true);
}

morkStream::~morkStream()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

// Pending bytes are not written here; the buffer is freed as it stands, so a writer must call
// Flush before closing. All pointers end up null, which makes a second pass harmless.
void morkStream::CloseBody(morkEnv* ev)
{
    if (mStream_ContentFile) {
        nsIMdbFile* content = mStream_ContentFile;
        // The field is cleared before the release, so nothing reached from Release can find the
        // file through this stream.
        mStream_ContentFile = nullptr;
        content->Release();
    }
    if (mStream_Buf && mNode_Heap)
        mNode_Heap->Free(ev ? ev->AsMdbEnv() : nullptr, mStream_Buf);
    mStream_Buf = nullptr;
    mStream_At = nullptr;
    mStream_ReadEnd = nullptr;
    mStream_WriteEnd = nullptr;
    morkFile::CloseBody(ev);
}

// Loads the next block and returns its first byte, already consumed. It must be called only when
// the buffer is used up, since unread bytes are skipped. With a full 8192-byte buffer at position
// 0 the next block starts at 8192; if that yields 100 bytes, the following call reads at 8292,
// gets none and reports the end.
int morkStream::FillBuffer(morkEnv* ev)
{
    if (!UsableStream(false) || !mStream_ReadEnd) {
        ReportBadFileState(ev);
        return morkStream_kEof;
    }
    // Summed in 64 bits, because a 32-bit sum would wrap round to the start of the file.
    const mork_u8 next = static_cast<mork_u8>(mStream_BufPos) + static_cast<mork_u8>(mStream_ReadEnd - mStream_Buf);
    if (next > 0xFFFFFFFFull) {
        // Positions are 32 bits: nothing lies beyond.
        mStream_At = mStream_ReadEnd = mStream_Buf;
        mStream_HitEof = morkBool_kTrue;
        return morkStream_kEof;
    }
    mStream_BufPos = static_cast<mork_u4>(next);
    mdb_size count = 0;
    mStream_ContentFile->ReadAt(ev->AsMdbEnv(), mStream_Buf, mStream_BufSize, mStream_BufPos, &count);
    // The buffer is emptied before the error test, so a failed read cannot expose old bytes. An
    // error also returns morkStream_kEof but leaves mStream_HitEof alone; the environment tells
    // the two cases apart.
    mStream_At = mStream_ReadEnd = mStream_Buf;
    if (ev->Bad())
        return morkStream_kEof;
    count = std::min(count, mStream_BufSize);
    mStream_ReadEnd = mStream_Buf + count;
    if (!count) {
        mStream_HitEof = morkBool_kTrue;
        return morkStream_kEof;
    }
    mStream_HitEof = morkBool_kFalse;
    // The byte is unsigned, so 0xFF comes back as 255 and not as -1.
    return *mStream_At++;
}

// Writes the buffered bytes at mStream_BufPos and empties the buffer. The buffer is emptied and
// marked not dirty even when WriteAt reports an error, so callers must check the environment
// before going on.
void morkStream::Spill(morkEnv* ev)
{
    if (!UsableStream(true)) {
        ReportBadFileState(ev);
        return;
    }
    if (!mStream_Dirty) {
        ev->NewWarning("stream:spill:not:dirty");
        return;
    }
    if (!mStream_WriteEnd || mStream_At < mStream_Buf || mStream_At > mStream_WriteEnd) {
        ev->NewError("bad stream cursor order");
        return;
    }
    mork_size count = static_cast<mork_size>(mStream_At - mStream_Buf);
    // The cursor has already been checked against mStream_WriteEnd, so this is reached only if
    // that end lies past the real buffer. It is put back and the write is cut to the buffer's
    // size.
    if (count > mStream_BufSize) {
        mStream_WriteEnd = mStream_Buf + mStream_BufSize;
        ev->NewError("bad stream cursor slots");
        count = mStream_BufSize;
    }
    if (count) {
        // The whole block must end within 32-bit positions. For example, 0x2000 bytes at
        // 0xFFFFF000 would end at 0x100001000 and are refused, with the buffer left as it was.
        if (static_cast<mork_u8>(mStream_BufPos) + count > 0xFFFFFFFFull) {
            ev->NewError("file too large");
            return;
        }
        mdb_size written = 0;
        mStream_ContentFile->WriteAt(ev->AsMdbEnv(), mStream_Buf, count, mStream_BufPos, &written);
        mStream_BufPos += written;
    }
    mStream_At = mStream_Buf;
    mStream_Dirty = morkBool_kFalse;
}

void morkStream::PutByte(morkEnv* ev, int inByte)
{
    // Set before the loop because Spill only warns about a stream that is not dirty and leaves the
    // buffer full, which would keep the loop turning.
    mStream_Dirty = morkBool_kTrue;
    // On a reading stream mStream_WriteEnd is null, so the loop is entered and Spill's error ends
    // it before any byte is stored.
    while (mStream_At >= mStream_WriteEnd) {
        if (ev->Bad())
            return;
        Spill(ev);
        if (ev->Bad())
            return;
        // Spill has cleared the flag, yet the byte stored next is again unwritten.
        mStream_Dirty = morkBool_kTrue;
    }
    *mStream_At++ = static_cast<mork_u1>(inByte);
}

mork_size morkStream::PutLineBreak(morkEnv* ev)
{
    Putc(ev, '\n');
    return 1;
}

mork_size morkStream::PutByteThenLineBreak(morkEnv* ev, int inByte)
{
    Putc(ev, inByte);
    return 1 + PutLineBreak(ev);
}

// Returns the number of spaces, which is the column reached, and leaves out the line break: depth
// 3 writes four bytes and returns 3. PutByteThenLineBreak and PutStringThenLineBreak do count
// theirs.
mork_size morkStream::PutIndent(morkEnv* ev, mork_size inDepth)
{
    // The literal must match morkStream_kMaxIndentDepth. If the constant grew alone, the array
    // would be filled up with zero bytes and deep indents would write them to the file.
    static const char kSpaces[morkStream_kMaxIndentDepth + 1] =
        "                                                                        ";
    PutLineBreak(ev);
    const mork_size depth = std::min(inDepth, morkStream_kMaxIndentDepth);
    if (depth) {
        mdb_size written = 0;
        Write(ev->AsMdbEnv(), kSpaces, depth, &written);
    }
    return depth;
}

// Returns the length of the text whether or not Write succeeded. A null string counts as empty.
mork_size morkStream::PutString(morkEnv* ev, const char* inString)
{
    if (!inString)
        return 0;
    const mork_size length = static_cast<mork_size>(std::strlen(inString));
    if (length) {
        mdb_size written = 0;
        Write(ev->AsMdbEnv(), inString, length, &written);
    }
    return length;
}

mork_size morkStream::PutStringThenLineBreak(morkEnv* ev, const char* inString)
{
    const mork_size length = PutString(ev, inString);
    return length + PutLineBreak(ev);
}

// For a writer, bytes still in the buffer count too. With a file end of 100 and a buffer at 90, 30
// pending bytes give 120, while 5 pending bytes lie inside the file and give 100.
mork_u4 morkStream::Length(morkEnv* ev)
{
    if (!UsableStream(false)) {
        ReportBadFileState(ev);
        return 0;
    }
    mork_u4 end = 0;
    mStream_ContentFile->GetEndPosition(ev->AsMdbEnv(), &end);
    if (mStream_WriteEnd) {
        if (mStream_At < mStream_Buf) {
            ev->NewError("bad stream cursor order");
            return 0;
        }
        const mork_u8 here = static_cast<mork_u8>(mStream_BufPos) + static_cast<mork_u8>(mStream_At - mStream_Buf);
        end = static_cast<mork_u4>(std::min<mork_u8>(std::max<mork_u8>(end, here), 0xFFFFFFFFull));
    }
    return end;
}

// A buffer at 8192 with the cursor 10 bytes in gives 8202. The position is stored only after the
// cursor checks; Seek, Read and Write instead zero their result first.
mdb_err morkStream::Tell(nsIMdbEnv* mev, mork_u4* outPos)
{
    if (!outPos)
        return morkResult_kInvalidArg;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    mork_u1* end = mStream_ReadEnd ? mStream_ReadEnd : mStream_WriteEnd;
    if (!end)
        return ev->mEnv_ErrorCode;
    if (mStream_At < mStream_Buf || mStream_At > end) {
        ev->NewError("bad stream cursor order");
        return ev->mEnv_ErrorCode;
    }
    *outPos = mStream_BufPos + static_cast<mork_u4>(mStream_At - mStream_Buf);
    return ev->mEnv_ErrorCode;
}

mdb_err morkStream::Seek(nsIMdbEnv* mev, mork_u4 inPos, mork_u4* outPos)
{
    if (!outPos)
        return morkResult_kInvalidArg;
    *outPos = 0;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (!UsableStream(true)) {
        ReportBadFileState(ev);
        return ev->mEnv_ErrorCode;
    }
    // Buffered bytes belong to the old position, so they are flushed before mStream_BufPos moves;
    // otherwise they would be written at the new place.
    if (mStream_WriteEnd) {
        if (mStream_Dirty)
            Flush(mev);
        if (ev->Bad())
            return ev->mEnv_ErrorCode;
        // After the flush the buffer must be empty. A cursor further on means bytes that were
        // never marked dirty.
        if (mStream_At != mStream_Buf) {
            ev->NewError("bad stream cursor order");
            return ev->mEnv_ErrorCode;
        }
        if (inPos != mStream_BufPos) {
            mork_u4 end = 0;
            mStream_ContentFile->GetEndPosition(mev, &end);
            if (ev->Bad())
                return ev->mEnv_ErrorCode;
            // Seeking exactly to the end is allowed, for appending, but not past it, so a seek
            // cannot leave a gap in the file.
            if (end < inPos) {
                ev->NewError("stream pos beyond eof");
                return ev->mEnv_ErrorCode;
            }
            mStream_BufPos = inPos;
        }
        *outPos = inPos;
        return ev->mEnv_ErrorCode;
    }
    if (!mStream_ReadEnd || mStream_At < mStream_Buf || mStream_At > mStream_ReadEnd) {
        ev->NewError("bad stream cursor order");
        return ev->mEnv_ErrorCode;
    }
    mork_u4 end = 0;
    mStream_ContentFile->GetEndPosition(mev, &end);
    if (ev->Bad())
        return ev->mEnv_ErrorCode;
    if (end < inPos) {
        ev->NewError("stream pos beyond eof");
        return ev->mEnv_ErrorCode;
    }
    *outPos = inPos;
    // Buffered bytes are dropped even if inPos falls inside them; the next read starts from the
    // file at inPos.
    mStream_BufPos = inPos;
    mStream_At = mStream_ReadEnd = mStream_Buf;
    mStream_HitEof = inPos == end;
    return ev->mEnv_ErrorCode;
}

// Takes what the buffer holds first, then the rest from the file. With 105 bytes buffered from
// position 0 and the cursor at 95, a request for 50 copies 10, then reads 40 at 105 and leaves the
// stream at 145. Fewer bytes than asked is no error and shows only in outActual.
mdb_err morkStream::Read(nsIMdbEnv* mev, void* outBuf, mdb_size inSize, mdb_size* outActual)
{
    if (!outActual)
        return morkResult_kInvalidArg;
    *outActual = 0;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (!UsableStream(false)) {
        ReportBadFileState(ev);
        return ev->mEnv_ErrorCode;
    }
    if (!mStream_ReadEnd) {
        ev->NewError("cant read stream sink");
        return ev->mEnv_ErrorCode;
    }
    if (!inSize)
        return ev->mEnv_ErrorCode;
    if (!outBuf) {
        ev->NewError("null stream buffer");
        return ev->mEnv_ErrorCode;
    }
    if (mStream_At < mStream_Buf || mStream_At > mStream_ReadEnd) {
        ev->NewError("bad stream cursor order");
        return ev->mEnv_ErrorCode;
    }
    auto* out = static_cast<mork_u1*>(outBuf);
    const mdb_size buffered = static_cast<mdb_size>(mStream_ReadEnd - mStream_At);
    const mdb_size first = std::min(buffered, inSize);
    if (first) {
        std::memcpy(out, mStream_At, first);
        mStream_At += first;
    }
    mdb_size total = first;
    if (inSize > first) {
        // The rest goes straight from the content file into the caller's memory; the buffer
        // then starts after what was read.
        mStream_BufPos += static_cast<mork_u4>(mStream_At - mStream_Buf);
        mStream_At = mStream_ReadEnd = mStream_Buf;
        mdb_size count = 0;
        mStream_ContentFile->ReadAt(mev, out + first, inSize - first, mStream_BufPos, &count);
        if (ev->Bad())
            return ev->mEnv_ErrorCode;
        // Keeps the total within the size the caller asked for, whatever count the file reports.
        count = std::min(count, inSize - first);
        mStream_BufPos += count;
        total += count;
    }
    // Only a read that yields nothing marks the end; a short read does not, the next one will.
    mStream_HitEof = total == 0;
    *outActual = total;
    return ev->mEnv_ErrorCode;
}

// Fills the room left, flushes, then deals with the rest. With an 8192-byte buffer and 100 bytes
// free, a write of 500 leaves 400 in the buffer, while one of 20000 sends 19900 straight to the
// file. outActual is inSize on success and stays 0 on error, even if some bytes were taken.
mdb_err morkStream::Write(nsIMdbEnv* mev, const void* inBuf, mdb_size inSize, mdb_size* outActual)
{
    if (!outActual)
        return morkResult_kInvalidArg;
    *outActual = 0;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (!UsableStream(false) || FileFrozen()) {
        ReportBadFileState(ev);
        return ev->mEnv_ErrorCode;
    }
    if (!mStream_WriteEnd) {
        ev->NewError("cant write stream source");
        return ev->mEnv_ErrorCode;
    }
    if (!inSize)
        return ev->mEnv_ErrorCode;
    if (!inBuf) {
        ev->NewError("null stream buffer");
        return ev->mEnv_ErrorCode;
    }
    if (mStream_At < mStream_Buf || mStream_At > mStream_WriteEnd) {
        ev->NewError("bad stream cursor order");
        return ev->mEnv_ErrorCode;
    }
    const auto* in = static_cast<const mork_u1*>(inBuf);
    const mdb_size room = static_cast<mdb_size>(mStream_WriteEnd - mStream_At);
    const mdb_size first = std::min(room, inSize);
    if (first) {
        std::memcpy(mStream_At, in, first);
        mStream_At += first;
        mStream_Dirty = morkBool_kTrue;
    }
    mdb_size rest = inSize - first;
    if (rest) {
        // The flush must come first: it frees the buffer for the rest and moves mStream_BufPos
        // past the earlier bytes, so a direct write lands after them.
        Flush(mev);
        if (ev->Bad())
            return ev->mEnv_ErrorCode;
        if (rest <= mStream_BufSize) {
            std::memcpy(mStream_At, in + first, rest);
            mStream_At += rest;
            mStream_Dirty = morkBool_kTrue;
        } else {
            if (static_cast<mork_u8>(mStream_BufPos) + rest > 0xFFFFFFFFull) {
                ev->NewError("file too large");
                return ev->mEnv_ErrorCode;
            }
            mdb_size written = 0;
            mStream_ContentFile->WriteAt(mev, in + first, rest, mStream_BufPos, &written);
            mStream_BufPos += written;
            if (ev->Bad())
                return ev->mEnv_ErrorCode;
        }
    }
    *outActual = inSize;
    return ev->mEnv_ErrorCode;
}

// The content file is flushed even when the buffer had nothing to write, since earlier spills may
// still be held there.
mdb_err morkStream::Flush(nsIMdbEnv* mev)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    if (!UsableStream(true)) {
        ReportBadFileState(ev);
        return morkResult_kFailure;
    }
    if (mStream_Dirty)
        Spill(ev);
    mStream_ContentFile->Flush(mev);
    return ev->mEnv_ErrorCode;
}

mdb_err morkStream::SetDelegate(nsIMdbEnv* mev, nsIMdbFile*)
{
    if (morkEnv* ev = morkEnv::FromMdbEnv(mev))
        ev->StubMethodOnlyError();
    return morkResult_kNotImplemented;
}

mdb_err morkStream::Sync(nsIMdbEnv* mev)
{
    if (morkEnv* ev = morkEnv::FromMdbEnv(mev))
        ev->StubMethodOnlyError();
    return morkResult_kNotImplemented;
}

// The result is the same either way; only the error put in the environment tells a usable stream
// from a bad one. outFile is nulled so the caller is not left with a stale pointer.
mdb_err morkStream::ReopenForRewrite(nsIMdbEnv* mev, nsIMdbHeap*, nsIMdbFile** outFile)
{
    if (outFile)
        *outFile = nullptr;
    if (morkEnv* ev = morkEnv::FromMdbEnv(mev)) {
        if (UsableStream(false))
            ev->StubMethodOnlyError();
        else
            ReportBadFileState(ev);
    }
    return morkResult_kNotImplemented;
}

// Starts an empty run over the coil: its storage is reused, but the fill goes back to 0. The end
// comes from the coil's real size, so a coil larger than 64 bytes is used in full.
morkSpool::morkSpool(morkEnv* ev, morkCoil* ioCoil) : mSpool_Coil(ioCoil)
{
    if (!ioCoil) {
        ev->NilPointerError();
        return;
    }
    if (ioCoil->mBlob_Size < 64 || !ioCoil->mBuf_Body)
        ioCoil->GrowCoil(ev, 64);
    ioCoil->mBuf_Fill = 0;
    if (!ioCoil->mBuf_Body) {
        ev->NewError("nil mBuf_Body");
        return;
    }
    mSink_At = static_cast<mork_u1*>(ioCoil->mBuf_Body);
    mSink_End = mSink_At + ioCoil->mBlob_Size;
}

// Besides checking, this stores the cursor's offset in mBuf_Fill, and PutByteSlow relies on that.
// The range check also catches a body that was replaced since the cursor was set.
bool morkSpool::CheckSpool(morkEnv* ev)
{
    morkCoil* coil = mSpool_Coil;
    if (!coil) {
        ev->NewError("nil mSpool_Coil");
        return false;
    }
    if (!coil->mBuf_Body) {
        ev->NewError("nil mBuf_Body");
        return false;
    }
    auto* body = static_cast<mork_u1*>(coil->mBuf_Body);
    if (mSink_At < body || mSink_At > mSink_End || mSink_End > body + coil->mBlob_Size) {
        ev->NewError("bad morkSpool cursor order");
        return false;
    }
    coil->mBuf_Fill = static_cast<mork_fill>(mSink_At - body);
    return true;
}

void morkSpool::SyncFill(morkEnv* ev)
{
    CheckSpool(ev);
}

void morkSpool::PutByteSlow(morkEnv* ev, mork_u1 inByte)
{
    if (!CheckSpool(ev))
        return;
    morkCoil* coil = mSpool_Coil;
    if (mSink_At == mSink_End) {
        // Geometric growth past 2 KiB as below it: a value of n bytes costs O(n) copies.
        const mork_u8 size = coil->mBlob_Size;
        // The step is at least 64 bytes: a size of 64 grows by 85 to 149, and 4096 grows by 2048
        // to 6144.
        const mork_u8 grow = size > 2048 ? size / 2 : std::max<mork_u8>(64, 4 * size / 3);
        const mork_u8 newSize = size + grow;
        if (newSize > 0xFFFFFFFFull) {
            ev->OutOfMemoryError();
            return;
        }
        // Growing may move the body, so the cursor is kept as an offset and both pointers are
        // rebuilt from the new body.
        const mork_fill fill = coil->mBuf_Fill;
        if (!coil->GrowCoil(ev, static_cast<mork_size>(newSize)))
            return;
        auto* body = static_cast<mork_u1*>(coil->mBuf_Body);
        mSink_At = body + fill;
        mSink_End = body + coil->mBlob_Size;
    }
    *mSink_At++ = inByte;
    ++coil->mBuf_Fill;
}

// Makes inPos the new fill, so seeking back drops what follows and seeking forward takes in bytes
// the spool has not written. It also ensures 64 bytes beyond: position 1000 needs a coil of at
// least 1064.
bool morkSpool::SeekSpool(morkEnv* ev, mork_u4 inPos)
{
    morkCoil* coil = mSpool_Coil;
    if (!coil) {
        ev->NewError("nil mSpool_Coil");
        return false;
    }
    const mork_u8 minSize = static_cast<mork_u8>(inPos) + 64;
    if (minSize > 0xFFFFFFFFull) {
        ev->OutOfMemoryError();
        return false;
    }
    if (coil->mBlob_Size < minSize || !coil->mBuf_Body)
        coil->GrowCoil(ev, static_cast<mork_size>(minSize));
    if (ev->Bad() || !coil->mBuf_Body)
        return false;
    coil->mBuf_Fill = inPos;
    auto* body = static_cast<mork_u1*>(coil->mBuf_Body);
    mSink_At = body + inPos;
    mSink_End = body + coil->mBlob_Size;
    return ev->Good();
}

morkYarn::morkYarn(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap) : morkNode(ev, inUsage, ioHeap)
{
    if (MorkEnvGood(ev))
        mNode_Derived = MorkKind('y', 'n');
}

// Closes with a null environment, so the closing code for a yarn must do without one.
morkYarn::~morkYarn()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}
