// The environment every engine operation receives: it counts the errors and warnings reported to
// it, keeps an error code, and passes the texts to an optional hook. Failures are never thrown.
#pragma once

#include "sources/thunderbird/mork/MorkObject.h"

class morkPool;
class morkNode;

constexpr mork_derived morkDerived_kEnv = MorkKind('E', 'v');

class morkEnv : public morkObject, public nsIMdbEnv {
public:
    morkNode* mEnv_Factory = nullptr;  // the factory that made the environment (not counted)
    nsIMdbHeap* mEnv_Heap = nullptr;
    nsIMdbEnv* mEnv_SelfAsMdbEnv = nullptr;
    nsIMdbErrorHook* mEnv_ErrorHook = nullptr;
    morkPool* mEnv_HandlePool = nullptr;
    mork_u2 mEnv_ErrorCount = 0;
    mork_u2 mEnv_WarningCount = 0;
    mdb_err mEnv_ErrorCode = 0;
    mork_u1 mEnv_DoTrace = 0;
    mork_able mEnv_AutoClear = morkAble_kDisabled;
    mork_u1 mEnv_ShouldAbort = 0;
    mork_u1 mEnv_BeVerbose = 0;
    mork_u1 mEnv_OwnsHeap = 0;

    // Without a heap the environment stays unusable: its kind stays 0.
    morkEnv(mork_usage inUsage, nsIMdbHeap* ioNodeHeap, morkNode* ioFactory, nsIMdbHeap* ioSlotHeap);
    ~morkEnv() override;

    bool Good() const { return mEnv_ErrorCount == 0; }
    bool Bad() const { return mEnv_ErrorCount != 0; }
    bool IsEnv() const { return HasKind(morkDerived_kEnv); }
    nsIMdbEnv* AsMdbEnv() { return static_cast<nsIMdbEnv*>(this); }

    // The environment behind an interface, or null for anything that is not one; with
    // auto-clear on, the counts start again from zero.
    static morkEnv* FromMdbEnv(nsIMdbEnv* ioEnv);

    void NewError(const char* inText);
    void NewWarning(const char* inText);
    void NilPointerError() { NewError("nil pointer"); }
    void NilPointerWarning() { NewWarning("nil pointer"); }
    void OutOfMemoryError() { NewError("out of memory"); }
    void StubMethodOnlyError() { NewError("method is stub only"); }
    void NonNodeError() { NewError("non-morkNode"); }
    void NonOpenNodeError() { NewError("non-open-morkNode"); }
    void NonMutableNodeError() { NewError("non-mutable-morkNode"); }
    void ClearMorkErrorsAndWarnings();

    // Text helpers.
    static mork_u1 HexPairToByte(mork_ch inFirst, mork_ch inSecond);
    static mork_size TokenToHex(mork_token inToken, char* outHex);  // at least 9 bytes
    static mork_size OidToHex(const mdbOid& inOid, char* outHex);   // at least 20 bytes
    char* CopyString(nsIMdbHeap* ioHeap, const char* inString);
    void FreeString(nsIMdbHeap* ioHeap, char* oldString);
    void StringToYarn(const char* inString, mdbYarn* outYarn);

    // nsISupports: one count for both sides.
    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    // nsIMdbEnv
    mdb_err GetErrorCount(mdb_count* outCount, mdb_bool* outShouldAbort) override;
    mdb_err GetWarningCount(mdb_count* outCount, mdb_bool* outShouldAbort) override;
    mdb_err GetEnvBeVerbose(mdb_bool* outBeVerbose) override;
    mdb_err SetEnvBeVerbose(mdb_bool inBeVerbose) override;
    mdb_err GetDoTrace(mdb_bool* outDoTrace) override;
    mdb_err SetDoTrace(mdb_bool inDoTrace) override;
    mdb_err GetAutoClear(mdb_bool* outAutoClear) override;
    mdb_err SetAutoClear(mdb_bool inAutoClear) override;
    mdb_err GetErrorHook(nsIMdbErrorHook** outHook) override;
    mdb_err SetErrorHook(nsIMdbErrorHook* inHook) override;
    mdb_err GetHeap(nsIMdbHeap** outHeap) override;
    mdb_err SetHeap(nsIMdbHeap* inHeap) override;
    mdb_err ClearErrors() override;
    mdb_err ClearWarnings() override;
    mdb_err ClearErrorsAndWarnings() override;

protected:
    void CloseBody(morkEnv* ev) override;
    morkEnv* DestructorEnv() const override { return const_cast<morkEnv*>(this); }
    void* ClassInterface(const mdbIID& inIID) override;
};
