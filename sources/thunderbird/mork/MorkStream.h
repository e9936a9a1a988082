// A buffered file in front of another file, so the parser and the writer can read and write
// single bytes inline; and the spool, the growing byte sink the parser collects names and values in.
#pragma once

#include "sources/thunderbird/mork/MorkFile.h"
#include "sources/thunderbird/mork/MorkMap.h"

constexpr mork_size morkStream_kMinBufSize = 512;
constexpr mork_size morkStream_kMaxBufSize = 32768;
constexpr mork_size morkStream_kMaxIndentDepth = 72;
constexpr int morkStream_kEof = -1;

class morkStream : public morkFile {
public:
    mork_u1* mStream_At = nullptr;
    mork_u1* mStream_ReadEnd = nullptr;
    mork_u1* mStream_WriteEnd = nullptr;
    nsIMdbFile* mStream_ContentFile = nullptr;
    mork_u1* mStream_Buf = nullptr;
    mork_size mStream_BufSize = 0;
    mork_u4 mStream_BufPos = 0;
    mork_bool mStream_Dirty = 0;
    mork_bool mStream_HitEof = 0;

    morkStream(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbFile* ioContentFile, mork_size inBufSize,
               bool inFrozen);
    ~morkStream() override;

    // Inline byte reads, put-backs and writes; the slow paths fill or spill the buffer.
    int Getc(morkEnv* ev) { return mStream_At < mStream_ReadEnd ? *mStream_At++ : FillBuffer(ev); }
    void Ungetc(int inByte)
    {
        if (mStream_At > mStream_Buf && inByte > 0)
            *--mStream_At = static_cast<mork_u1>(inByte);
    }
    void Putc(morkEnv* ev, int inByte)
    {
        mStream_Dirty = morkBool_kTrue;
        if (mStream_At < mStream_WriteEnd)
            *mStream_At++ = static_cast<mork_u1>(inByte);
        else
            PutByte(ev, inByte);
    }

    int FillBuffer(morkEnv* ev);
    void Spill(morkEnv* ev);
    void PutByte(morkEnv* ev, int inByte);
    mork_size PutLineBreak(morkEnv* ev);
    mork_size PutByteThenLineBreak(morkEnv* ev, int inByte);
    mork_size PutIndent(morkEnv* ev, mork_size inDepth);
    mork_size PutString(morkEnv* ev, const char* inString);
    mork_size PutStringThenLineBreak(morkEnv* ev, const char* inString);

    mork_u4 Length(morkEnv* ev) override;

    mdb_err Tell(nsIMdbEnv* ev, mork_u4* outPos) override;
    mdb_err Seek(nsIMdbEnv* ev, mork_u4 inPos, mork_u4* outPos) override;
    mdb_err Read(nsIMdbEnv* ev, void* outBuf, mdb_size inSize, mdb_size* outActual) override;
    mdb_err Write(nsIMdbEnv* ev, const void* inBuf, mdb_size inSize, mdb_size* outActual) override;
    mdb_err Flush(nsIMdbEnv* ev) override;
    mdb_err SetDelegate(nsIMdbEnv* ev, nsIMdbFile* ioFile) override;
    mdb_err Sync(nsIMdbEnv* ev) override;
    mdb_err ReopenForRewrite(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile** outFile) override;

protected:
    void CloseBody(morkEnv* ev) override;

private:
    bool UsableStream(bool inAcceptClosing) const
    {
        return (IsOpenNode() || (inAcceptClosing && mNode_Access == morkAccess_kClosing)) && FileActive() &&
               mStream_ContentFile;
    }
};

// A byte sink with an inline fast path.
class morkSink {
public:
    mork_u1* mSink_At = nullptr;
    mork_u1* mSink_End = nullptr;

    virtual void SyncFill(morkEnv* ev) = 0;
    virtual void PutByteSlow(morkEnv* ev, mork_u1 inByte) = 0;
    virtual ~morkSink() = default;

    void Putc(morkEnv* ev, mork_u1 inByte)
    {
        if (mSink_At < mSink_End)
            *mSink_At++ = inByte;
        else
            PutByteSlow(ev, inByte);
    }
};

// Writes into a coil that grows geometrically, so a value of n bytes costs O(n) copies.
class morkSpool : public morkSink {
public:
    morkCoil* mSpool_Coil = nullptr;

    morkSpool(morkEnv* ev, morkCoil* ioCoil);
    void SyncFill(morkEnv* ev) override;
    void PutByteSlow(morkEnv* ev, mork_u1 inByte) override;
    bool SeekSpool(morkEnv* ev, mork_u4 inPos);

private:
    bool CheckSpool(morkEnv* ev);
};

// A node holding a yarn.
class morkYarn : public morkNode {
public:
    mdbYarn mYarn_Body;
    morkYarn(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap);
    ~morkYarn() override;
};
