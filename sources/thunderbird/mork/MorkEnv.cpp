/*
 * Implements the environment that collects the outcome of engine calls. Interface methods first
 * turn their nsIMdbEnv into a morkEnv through FromMdbEnv, which may reset the counts; failures
 * below them arrive in NewError, and the method then returns the stored error code. Beside this
 * the environment owns a pool built on its slot heap, and possibly that heap itself, which fixes
 * the order of teardown. The rest is text conversion for hex tokens, oids, heap strings and yarns,
 * plus plain accessors for the settings.
 */
#include "sources/thunderbird/mork/MorkEnv.h"

#include <cstring>
#include <typeinfo>

#include "sources/thunderbird/mork/MorkPool.h"

morkEnv::morkEnv(mork_usage inUsage, nsIMdbHeap* ioNodeHeap, morkNode* ioFactory, nsIMdbHeap* ioSlotHeap)
    : morkObject(inUsage, ioNodeHeap, 0), mEnv_Factory(ioFactory), mEnv_Heap(ioSlotHeap)
{
    // The kind stays 0 until the pool exists and no error was counted. IsEnv is therefore false
    // for an environment without a heap, and FromMdbEnv refuses it.
    mNode_Derived = 0;
    mObject_Env = this;
    if (ioSlotHeap) {
        // The pool object itself lies in plain memory, not in ioSlotHeap, so CloseBody has to
        // destroy it by hand and return it with MorkPlainFree.
        mEnv_HandlePool = new (MorkPlainAlloc(sizeof(morkPool))) morkPool(morkUsage_kGlobal, nullptr, ioSlotHeap);
        if (mEnv_HandlePool && Good())
            mNode_Derived = morkDerived_kEnv;
    }
}

morkEnv::~morkEnv()
{
    if (IsOpenNode())
        CloseNode(this);
    // Comes after CloseNode because the pool closed there was built on this heap. A heap supplied
    // by the caller is left alone, since mEnv_OwnsHeap is then 0.
    if (mEnv_OwnsHeap && mEnv_Heap) {
        delete mEnv_Heap;
        mEnv_Heap = nullptr;
    }
}

void morkEnv::CloseBody(morkEnv* ev)
{
    mEnv_SelfAsMdbEnv = nullptr;
    mEnv_ErrorHook = nullptr;
    // The local copy is needed because AssignNodeUse clears the member, while the pool must still
    // be closed, destroyed and freed.
    morkPool* pool = mEnv_HandlePool;
    if (pool) {
        AssignNodeUse<morkPool>(this, nullptr, &mEnv_HandlePool);
        if (pool->IsOpenNode())
            pool->CloseNode(this);
        pool->~morkPool();
        MorkPlainFree(pool);
    }
    // The base part closes last, so the environment can still serve as the one passed to the
    // pool's own close.
    morkObject::CloseBody(ev);
}

void* morkEnv::ClassInterface(const mdbIID& inIID)
{
    if (inIID == kIMdbEnvIID)
        return static_cast<nsIMdbEnv*>(this);
    return nullptr;
}

morkEnv* morkEnv::FromMdbEnv(nsIMdbEnv* ioEnv)
{
    if (!ioEnv)
        return nullptr;
    // Every call through the interfaces passes its environment here, so the common case of the
    // engine's own class is told by its type alone, without the search of a cross cast.
    morkEnv* ev = typeid(*ioEnv) == typeid(morkEnv) ? static_cast<morkEnv*>(ioEnv) : dynamic_cast<morkEnv*>(ioEnv);
    // The type alone is not enough: an environment whose construction failed has the right class
    // but not the kind.
    if (!ev || !ev->IsEnv())
        return nullptr;
    // With auto-clear on, the code a method returns covers that call alone; with it off, an old
    // failure keeps showing in later results. Engine code that calls another interface method with
    // the same environment also passes here and loses the errors counted so far. mEnv_ShouldAbort
    // is not reset.
    if (ev->mEnv_AutoClear == morkAble_kEnabled) {
        ev->mEnv_ErrorCount = 0;
        ev->mEnv_WarningCount = 0;
        ev->mEnv_ErrorCode = 0;
    }
    return ev;
}

void morkEnv::NewError(const char* inText)
{
    // The count saturates: wrapping to zero would make a failed environment good again.
    if (mEnv_ErrorCount < 0xFFFF)
        ++mEnv_ErrorCount;
    // Set even when the count is already at its ceiling. The text is not kept: without a hook only
    // the count and this code remain.
    mEnv_ErrorCode = morkResult_kFailure;
    if (mEnv_ErrorHook)
        mEnv_ErrorHook->OnErrorString(AsMdbEnv(), inText);
}

void morkEnv::NewWarning(const char* inText)
{
    // Warnings leave the error code and error count alone, so Good() stays true after them.
    if (mEnv_WarningCount < 0xFFFF)
        ++mEnv_WarningCount;
    if (mEnv_ErrorHook)
        mEnv_ErrorHook->OnWarningString(AsMdbEnv(), inText);
}

void morkEnv::ClearMorkErrorsAndWarnings()
{
    mEnv_ErrorCount = 0;
    mEnv_WarningCount = 0;
    mEnv_ErrorCode = 0;
    mEnv_ShouldAbort = 0;
}

// Characters that are neither digits nor letters count as 0, and nothing is reported for them.
static int MorkHexDigitValue(mork_ch c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return 0;
}

mork_u1 morkEnv::HexPairToByte(mork_ch inFirst, mork_ch inSecond)
{
    // For '4' and 'F' this gives 4 * 16 = 64, and 64 | 15 = 79, which is 0x4F. The mask keeps the
    // high part within one byte.
    const unsigned high = static_cast<unsigned>(MorkHexDigitValue(inFirst) * 16) & 0xFFu;
    return static_cast<mork_u1>((high | static_cast<unsigned>(MorkHexDigitValue(inSecond))) & 0xFFu);
}

mork_size morkEnv::TokenToHex(mork_token inToken, char* outHex)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Zero needs its own branch, because the loop below would produce no digit at all for it.
    if (inToken == 0) {
        outHex[0] = '0';
        outHex[1] = 0;
        return 1;
    }
    char reversed[8];
    mork_size count = 0;
    while (inToken) {
        // Digits come out lowest first, so they are gathered backwards and then turned round:
        // 0x1A3 yields '3', 'A', '1' and is written as "1A3" with a result of 3. Eight places hold
        // a full 32-bit token.
        reversed[count++] = kDigits[inToken & 0xF];
        inToken >>= 4;
    }
    for (mork_size i = 0; i < count; ++i)
        outHex[i] = reversed[count - 1 - i];
    outHex[count] = 0;
    return count;
}

static bool MorkIsNameStart(mork_scope c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

mork_size morkEnv::OidToHex(const mdbOid& inOid, char* outHex)
{
    mork_size length = TokenToHex(inOid.mOid_Id, outHex);
    outHex[length++] = ':';
    const mork_scope scope = inOid.mOid_Scope;
    // A scope that is a single name character is written as itself, any other as '^' and hex. Id
    // 0x1F with scope 0x61 becomes "1F:a" and returns 4; with scope 0x80 it becomes "1F:^80" and
    // returns 6.
    if (scope < 0x80 && MorkIsNameStart(scope)) {
        outHex[length++] = static_cast<char>(scope);
        outHex[length] = 0;
        return length;
    }
    outHex[length++] = '^';
    return length + TokenToHex(scope, outHex + length);
}

// The copy includes the terminator and belongs to the caller, who returns it through FreeString
// with the same heap. Null comes back for a missing argument or a failed allocation.
char* morkEnv::CopyString(nsIMdbHeap* ioHeap, const char* inString)
{
    if (!ioHeap || !inString) {
        NilPointerError();
        return nullptr;
    }
    const size_t size = std::strlen(inString) + 1;
    char* copy = static_cast<char*>(NewFromHeap(size, ioHeap, this));
    if (copy)
        std::memcpy(copy, inString, size);
    return copy;
}

void morkEnv::FreeString(nsIMdbHeap* ioHeap, char* oldString)
{
    // A missing heap counts as an error even if there is no string to free, while a null string
    // with a valid heap is simply ignored.
    if (!ioHeap) {
        NilPointerError();
        return;
    }
    if (oldString)
        ioHeap->Free(AsMdbEnv(), oldString);
}

void morkEnv::StringToYarn(const char* inString, mdbYarn* outYarn)
{
    if (!outYarn) {
        NilPointerError();
        return;
    }
    mdb_fill fill = 0;
    if (inString && *inString) {
        const size_t length = std::strlen(inString);
        mdb_size n = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<mdb_size>(length);
        // Copies what fits and reports the rest: "hello" into a yarn of size 3 gives mYarn_Fill 3
        // and mYarn_More 2. With size 0 the whole length lands in mYarn_More. No terminator is
        // written, so readers must go by mYarn_Fill.
        if (n > outYarn->mYarn_Size) {
            outYarn->mYarn_More = n - outYarn->mYarn_Size;
            n = outYarn->mYarn_Size;
        }
        if (outYarn->mYarn_Buf && n) {
            std::memcpy(outYarn->mYarn_Buf, inString, n);
            fill = n;
        }
    }
    outYarn->mYarn_Fill = fill;
    outYarn->mYarn_Form = 0;
}

// The accessors from here on use the members directly and do not pass through FromMdbEnv, so
// reading the count with auto-clear on does not wipe it first.
mdb_err morkEnv::GetErrorCount(mdb_count* outCount, mdb_bool* outShouldAbort)
{
    if (outCount)
        *outCount = mEnv_ErrorCount;
    if (outShouldAbort)
        *outShouldAbort = mEnv_ShouldAbort;
    return 0;
}

mdb_err morkEnv::GetWarningCount(mdb_count* outCount, mdb_bool* outShouldAbort)
{
    if (outCount)
        *outCount = mEnv_WarningCount;
    if (outShouldAbort)
        *outShouldAbort = mEnv_ShouldAbort;
    return 0;
}

mdb_err morkEnv::GetEnvBeVerbose(mdb_bool* outBeVerbose)
{
    if (!outBeVerbose)
        return morkResult_kInvalidArg;
    *outBeVerbose = mEnv_BeVerbose;
    return 0;
}

mdb_err morkEnv::SetEnvBeVerbose(mdb_bool inBeVerbose)
{
    mEnv_BeVerbose = inBeVerbose;
    return 0;
}

mdb_err morkEnv::GetDoTrace(mdb_bool* outDoTrace)
{
    if (!outDoTrace)
        return morkResult_kInvalidArg;
    *outDoTrace = mEnv_DoTrace;
    return 0;
}

mdb_err morkEnv::SetDoTrace(mdb_bool inDoTrace)
{
    mEnv_DoTrace = inDoTrace;
    return 0;
}

mdb_err morkEnv::GetAutoClear(mdb_bool* outAutoClear)
{
    if (!outAutoClear)
        return morkResult_kInvalidArg;
    *outAutoClear = mEnv_AutoClear == morkAble_kEnabled;
    return 0;
}

mdb_err morkEnv::SetAutoClear(mdb_bool inAutoClear)
{
    mEnv_AutoClear = inAutoClear ? morkAble_kEnabled : morkAble_kDisabled;
    return 0;
}

mdb_err morkEnv::GetErrorHook(nsIMdbErrorHook** outHook)
{
    if (!outHook)
        return morkResult_kInvalidArg;
    *outHook = mEnv_ErrorHook;
    // The caller receives a reference of its own and must release it. SetErrorHook takes none, so
    // whoever installs a hook keeps it alive while it is set.
    if (mEnv_ErrorHook)
        mEnv_ErrorHook->AddRef();
    return 0;
}

mdb_err morkEnv::SetErrorHook(nsIMdbErrorHook* inHook)
{
    mEnv_ErrorHook = inHook;
    return 0;
}

mdb_err morkEnv::GetHeap(nsIMdbHeap** outHeap)
{
    if (!outHeap)
        return morkResult_kInvalidArg;
    *outHeap = mEnv_Heap;
    return 0;
}

mdb_err morkEnv::SetHeap(nsIMdbHeap* inHeap)
{
    AssignHeap(this, inHeap, &mEnv_Heap);
    return 0;
}

// Also withdraws the abort request but keeps the warnings; ClearWarnings does the reverse and
// leaves the abort request standing.
mdb_err morkEnv::ClearErrors()
{
    mEnv_ErrorCount = 0;
    mEnv_ErrorCode = 0;
    mEnv_ShouldAbort = 0;
    return 0;
}

mdb_err morkEnv::ClearWarnings()
{
    mEnv_WarningCount = 0;
    return 0;
}

mdb_err morkEnv::ClearErrorsAndWarnings()
{
    ClearMorkErrorsAndWarnings();
    return 0;
}
