#include "sources/thunderbird/mork/MorkFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sources/thunderbird/mork/MorkEnv.h"

morkFile::morkFile(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap)
    : morkObject(ev, inUsage, ioHeap, 0)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioSlotHeap) {
        ev->NilPointerError();
        return;
    }
    AssignHeap(ev, ioSlotHeap, &mFile_SlotHeap);
    if (ev->Good())
        mNode_Derived = morkDerived_kFile;
}

morkFile::~morkFile()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkFile::CloseBody(morkEnv* ev)
{
    mFile_Frozen = 0;
    mFile_DoTrace = 0;
    mFile_IoOpen = 0;
    mFile_Active = 0;
    if (mFile_SlotHeap) {
        if (mFile_Name)
            mFile_SlotHeap->Free(ev ? ev->AsMdbEnv() : nullptr, mFile_Name);
    } else if (mFile_Name) {
        MorkNodeError(ev, "nil mFile_SlotHeap");
    }
    mFile_Name = nullptr;
    mFile_SlotHeap = nullptr;
    if (mFile_Delegate) {
        nsIMdbFile* delegate = mFile_Delegate;
        mFile_Delegate = nullptr;
        delegate->Release();
    }
    morkObject::CloseBody(ev);
}

void* morkFile::ClassInterface(const mdbIID& inIID)
{
    if (inIID == kIMdbFileIID)
        return static_cast<nsIMdbFile*>(this);
    return nullptr;
}

void morkFile::SetFileName(morkEnv* ev, const char* inName)
{
    if (!mFile_SlotHeap) {
        ev->NewError("nil mFile_SlotHeap");
        return;
    }
    char* old = mFile_Name;
    mFile_Name = nullptr;
    ev->FreeString(mFile_SlotHeap, old);
    if (ev->Good() && inName)
        mFile_Name = ev->CopyString(mFile_SlotHeap, inName);
}

void morkFile::ReportIoError(morkEnv* ev, void* ioStdioFile)
{
    int number = errno;
    if (number == 0 && ioStdioFile)
        number = std::ferror(static_cast<FILE*>(ioStdioFile)) ? EIO : 0;
    ev->NewError(std::strerror(number));
}

void morkFile::ReportBadFileState(morkEnv* ev) const
{
    if (!IsOpenNode())
        ev->NewError("file not open");
    else if (FileActive())
        ev->NewError(FileFrozen() ? "file frozen" : "unknown file problem");
    else
        ev->NewError("file not active");
}

morkEnv* morkFile::CheckFileState(nsIMdbEnv* mev, bool inAcceptClosing, bool inWriting, morkEnv** outEnv)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outEnv)
        *outEnv = ev;
    if (!ev)
        return nullptr;
    const bool open = IsOpenNode() || (inAcceptClosing && mNode_Access == morkAccess_kClosing && FileActive());
    if (!open) {
        ev->NewError("file not open");
        return nullptr;
    }
    if (!FileActive()) {
        ev->NewError("file not active");
        return nullptr;
    }
    if (inWriting && FileFrozen()) {
        ev->NewError("file frozen");
        return nullptr;
    }
    return ev;
}

mdb_err morkFile::GetEndPosition(nsIMdbEnv* mev, mork_u4* outPos)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    mork_u4 length = 0;
    if (ev)
        length = Length(ev);
    if (outPos)
        *outPos = length;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkFile::ReadAt(nsIMdbEnv* mev, void* outBuf, mdb_size inSize, mork_u4 inPos, mdb_size* outActual)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outActual)
        *outActual = 0;
    if (!ev)
        return 0;
    mork_u4 pos = 0;
    Seek(mev, inPos, &pos);
    if (ev->Good())
        return Read(mev, outBuf, inSize, outActual);
    return 0;
}

mdb_err morkFile::WriteAt(nsIMdbEnv* mev, const void* inBuf, mdb_size inSize, mork_u4 inPos, mdb_size* outActual)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outActual)
        *outActual = 0;
    if (!ev)
        return 0;
    mork_u4 pos = 0;
    Seek(mev, inPos, &pos);
    if (ev->Good())
        Write(mev, inBuf, inSize, outActual);
    return ev->mEnv_ErrorCode;
}

mdb_err morkFile::GetPath(nsIMdbEnv* mev, mdbYarn* outFilePath)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outFilePath)
        outFilePath->mYarn_Fill = 0;
    if (!ev)
        return 0;
    ev->StringToYarn(mFile_Name, outFilePath);
    return ev->mEnv_ErrorCode;
}

mdb_err morkFile::GetDelegate(nsIMdbEnv* mev, nsIMdbFile** outFile)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    nsIMdbFile* delegate = ev ? mFile_Delegate : nullptr;
    if (delegate)
        delegate->AddRef();
    if (outFile)
        *outFile = delegate;
    return ev ? ev->mEnv_ErrorCode : 0;
}
