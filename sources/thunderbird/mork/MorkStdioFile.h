// The one concrete engine file: a file over a C runtime stream, with 64-bit positions below and
// the interface's 32-bit positions above; files of 4 GiB or more are refused at open.
#pragma once

#include <cstdio>

#include "sources/thunderbird/mork/MorkFile.h"

constexpr mork_u8 morkStdioFile_kMaxLength = 0xFFFFFFFFull;

class morkStdioFile : public morkFile {
public:
    FILE* mStdioFile_File = nullptr;

    // Over a stream the creator opened; the file does not own it until the creator sets 'O'.
    morkStdioFile(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap, FILE* ioFile,
                  const char* inName, bool inFrozen);
    morkStdioFile(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap, const char* inPath,
                  const char* inMode);
    ~morkStdioFile() override;

    static morkStdioFile* OpenOldStdioFile(morkEnv* ev, nsIMdbHeap* ioHeap, const char* inPath, bool inFrozen);
    static morkStdioFile* CreateNewStdioFile(morkEnv* ev, nsIMdbHeap* ioHeap, const char* inPath);

    mork_u4 Length(morkEnv* ev) override;

    mdb_err Tell(nsIMdbEnv* ev, mork_u4* outPos) override;
    mdb_err Seek(nsIMdbEnv* ev, mork_u4 inPos, mork_u4* outPos) override;
    mdb_err Read(nsIMdbEnv* ev, void* outBuf, mdb_size inSize, mdb_size* outActual) override;
    mdb_err Write(nsIMdbEnv* ev, const void* inBuf, mdb_size inSize, mdb_size* outActual) override;
    mdb_err Flush(nsIMdbEnv* ev) override;
    mdb_err SetDelegate(nsIMdbEnv* ev, nsIMdbFile* ioFile) override;
    mdb_err Sync(nsIMdbEnv* ev) override { return Flush(ev); }
    mdb_err ReopenForRewrite(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile** outFile) override;

protected:
    void CloseBody(morkEnv* ev) override;

private:
    // Refuses a stream whose length the 32-bit positions cannot reach.
    bool CheckStreamLength(morkEnv* ev, FILE* ioFile);
    void CloseStdioStream(morkEnv* ev);
};
