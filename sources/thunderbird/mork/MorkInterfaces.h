// The interfaces through which callers reach the Mork engine's objects. Every interface begins
// with the three reference-counting operations, which answer exactly as the object's own.
#pragma once

#include "sources/thunderbird/mork/MorkTypes.h"

class nsIMdbEnv;
class nsIMdbFile;
class nsIMdbTable;

class nsISupports {
public:
    virtual mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) = 0;
    virtual mork_u4 AddRef() = 0;
    virtual mork_u4 Release() = 0;

protected:
    ~nsISupports() = default;
};

constexpr mdbIID kISupportsIID{0x00000000, 0x00000000, 0xC0000000, 0x00000046};
constexpr mdbIID kIMdbObjectIID{0x5533EA4B, 0x14C34BEF, 0xAC6022F9, 0xE9A49084};
constexpr mdbIID kIMdbEnvIID{0xA765E46B, 0xEFB641E6, 0xB75BC5D6, 0xBD710594};
// The file answers the factory's identifier: the two are the same value.
constexpr mdbIID kIMdbFactoryIID{0xF04AA4AB, 0x01FE4115, 0xA4A56819, 0xDFF1103D};
constexpr mdbIID kIMdbFileIID = kIMdbFactoryIID;
constexpr mdbIID kIMdbStoreIID{0x74D6218D, 0x44B043B5, 0x9EBE69A1, 0x7DFB562C};
constexpr mdbIID kIMdbThumbIID{0x6D3AD7C1, 0xA8094E74, 0x857749FA, 0x9A4562FA};
// The table's identifier is the engine's own choice.
constexpr mdbIID kIMdbTableIID{0x4D6F726B, 0x5461626C, 0x65000000, 0x00000001};

class nsIMdbHeap {
public:
    virtual mdb_err Alloc(nsIMdbEnv* ev, mdb_size inSize, void** outBlock) = 0;
    virtual mdb_err Free(nsIMdbEnv* ev, void* inBlock) = 0;
    virtual mork_u8 GetUsedSize() = 0;
    virtual ~nsIMdbHeap() = default;
};

class nsIMdbObject : public nsISupports {
public:
    virtual mdb_err IsFrozen(nsIMdbEnv* ev, mdb_bool* outFrozen) = 0;
    virtual mdb_err GetMdbFactory(nsIMdbEnv* ev, void** outFactory) = 0;
    virtual mdb_err GetWeakCount(nsIMdbEnv* ev, mdb_count* outCount) = 0;
    virtual mdb_err GetUseCount(nsIMdbEnv* ev, mdb_count* outCount) = 0;
    virtual mdb_err AddNodeRef(nsIMdbEnv* ev) = 0;
    virtual mdb_err AddUse(nsIMdbEnv* ev) = 0;
    virtual mdb_err CutNodeRef(nsIMdbEnv* ev) = 0;
    virtual mdb_err CutUse(nsIMdbEnv* ev) = 0;
    virtual mdb_err CloseObject(nsIMdbEnv* ev) = 0;
    virtual mdb_err IsOpen(nsIMdbEnv* ev, mdb_bool* outOpen) = 0;

protected:
    ~nsIMdbObject() = default;
};

// Optional sink of an environment's error and warning texts; the product installs none.
class nsIMdbErrorHook : public nsISupports {
public:
    virtual mdb_err OnErrorString(nsIMdbEnv* ev, const char* inAscii) = 0;
    virtual mdb_err OnErrorYarn(nsIMdbEnv* ev, const mdbYarn* inYarn) = 0;
    virtual mdb_err OnWarningString(nsIMdbEnv* ev, const char* inAscii) = 0;
    virtual mdb_err OnWarningYarn(nsIMdbEnv* ev, const mdbYarn* inYarn) = 0;
    virtual mdb_err OnAbortHintString(nsIMdbEnv* ev, const char* inAscii) = 0;
    virtual mdb_err OnAbortHintYarn(nsIMdbEnv* ev, const mdbYarn* inYarn) = 0;

protected:
    ~nsIMdbErrorHook() = default;
};

class nsIMdbEnv : public nsISupports {
public:
    virtual mdb_err GetErrorCount(mdb_count* outCount, mdb_bool* outShouldAbort) = 0;
    virtual mdb_err GetWarningCount(mdb_count* outCount, mdb_bool* outShouldAbort) = 0;
    virtual mdb_err GetEnvBeVerbose(mdb_bool* outBeVerbose) = 0;
    virtual mdb_err SetEnvBeVerbose(mdb_bool inBeVerbose) = 0;
    virtual mdb_err GetDoTrace(mdb_bool* outDoTrace) = 0;
    virtual mdb_err SetDoTrace(mdb_bool inDoTrace) = 0;
    virtual mdb_err GetAutoClear(mdb_bool* outAutoClear) = 0;
    virtual mdb_err SetAutoClear(mdb_bool inAutoClear) = 0;
    virtual mdb_err GetErrorHook(nsIMdbErrorHook** outHook) = 0;
    virtual mdb_err SetErrorHook(nsIMdbErrorHook* inHook) = 0;
    virtual mdb_err GetHeap(nsIMdbHeap** outHeap) = 0;
    virtual mdb_err SetHeap(nsIMdbHeap* inHeap) = 0;
    virtual mdb_err ClearErrors() = 0;
    virtual mdb_err ClearWarnings() = 0;
    virtual mdb_err ClearErrorsAndWarnings() = 0;

protected:
    ~nsIMdbEnv() = default;
};

class nsIMdbFile : public nsISupports {
public:
    virtual mdb_err Tell(nsIMdbEnv* ev, mork_u4* outPos) = 0;
    virtual mdb_err Seek(nsIMdbEnv* ev, mork_u4 inPos, mork_u4* outPos) = 0;
    virtual mdb_err GetEndPosition(nsIMdbEnv* ev, mork_u4* outPos) = 0;
    virtual mdb_err Read(nsIMdbEnv* ev, void* outBuf, mdb_size inSize, mdb_size* outActual) = 0;
    virtual mdb_err ReadAt(nsIMdbEnv* ev, void* outBuf, mdb_size inSize, mork_u4 inPos,
                           mdb_size* outActual) = 0;
    virtual mdb_err Write(nsIMdbEnv* ev, const void* inBuf, mdb_size inSize, mdb_size* outActual) = 0;
    virtual mdb_err WriteAt(nsIMdbEnv* ev, const void* inBuf, mdb_size inSize, mork_u4 inPos,
                            mdb_size* outActual) = 0;
    virtual mdb_err Flush(nsIMdbEnv* ev) = 0;
    virtual mdb_err GetPath(nsIMdbEnv* ev, mdbYarn* outFilePath) = 0;
    virtual mdb_err SetDelegate(nsIMdbEnv* ev, nsIMdbFile* ioFile) = 0;
    virtual mdb_err GetDelegate(nsIMdbEnv* ev, nsIMdbFile** outFile) = 0;
    virtual mdb_err Sync(nsIMdbEnv* ev) = 0;
    virtual mdb_err ReopenForRewrite(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile** outFile) = 0;

protected:
    ~nsIMdbFile() = default;
};
