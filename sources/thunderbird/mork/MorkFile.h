// The engine's abstract file: an engine object with the nsIMdbFile interface, a copy of its
// path, and state bytes saying whether it has a stream, owns it and may be written.
#pragma once

#include "sources/thunderbird/mork/MorkObject.h"

constexpr mork_derived morkDerived_kFile = MorkKind('F', 'i');
constexpr mork_u1 morkFile_kFrozen = 'F';
constexpr mork_u1 morkFile_kIoOpen = 'O';
constexpr mork_u1 morkFile_kActive = 'A';

class morkFile : public morkObject, public nsIMdbFile {
public:
    mork_u1 mFile_Frozen = 0;
    mork_u1 mFile_DoTrace = 0;
    mork_u1 mFile_IoOpen = 0;
    mork_u1 mFile_Active = 0;
    nsIMdbHeap* mFile_SlotHeap = nullptr;
    char* mFile_Name = nullptr;
    nsIMdbFile* mFile_Delegate = nullptr;

    morkFile(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap);
    ~morkFile() override;

    bool IsFile() const { return IsNode() && mNode_Derived == morkDerived_kFile; }
    bool FileFrozen() const { return mFile_Frozen == morkFile_kFrozen; }
    bool FileActive() const { return mFile_Active == morkFile_kActive; }
    bool FileIoOpen() const { return mFile_IoOpen == morkFile_kIoOpen; }
    void SetFileFrozen(bool inFrozen) { mFile_Frozen = inFrozen ? morkFile_kFrozen : 0; }
    void SetFileActive(bool inActive) { mFile_Active = inActive ? morkFile_kActive : 0; }
    void SetFileIoOpen(bool inIoOpen) { mFile_IoOpen = inIoOpen ? morkFile_kIoOpen : 0; }

    virtual mork_u4 Length(morkEnv* ev) = 0;
    void SetFileName(morkEnv* ev, const char* inName);
    // An error with the C runtime's text for the current error number.
    void ReportIoError(morkEnv* ev, void* ioStdioFile = nullptr);
    void ReportBadFileState(morkEnv* ev) const;

    // nsISupports: one count for both sides.
    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    // nsIMdbFile operations the base serves for every kind of file.
    mdb_err GetEndPosition(nsIMdbEnv* ev, mork_u4* outPos) override;
    mdb_err ReadAt(nsIMdbEnv* ev, void* outBuf, mdb_size inSize, mork_u4 inPos, mdb_size* outActual) override;
    mdb_err WriteAt(nsIMdbEnv* ev, const void* inBuf, mdb_size inSize, mork_u4 inPos, mdb_size* outActual) override;
    mdb_err GetPath(nsIMdbEnv* ev, mdbYarn* outFilePath) override;
    mdb_err GetDelegate(nsIMdbEnv* ev, nsIMdbFile** outFile) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;
    // The environment of an interface call on an open, active file; otherwise reports the
    // file's state (when the environment is valid) and gives null.
    morkEnv* CheckFileState(nsIMdbEnv* mev, bool inAcceptClosing, bool inWriting, morkEnv** outEnv);
};
