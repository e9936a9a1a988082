#include "sources/thunderbird/mork/MorkObject.h"

#include "sources/thunderbird/mork/MorkEnv.h"

morkObject::morkObject(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, mork_color inColor)
    : morkBead(ev, inUsage, ioHeap, inColor), mObject_Env(ev)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kObject;
}

morkObject::morkObject(mork_usage inUsage, nsIMdbHeap* ioHeap, mork_color inColor)
    : morkBead(nullptr, inUsage, ioHeap, inColor)
{
    mNode_Derived = morkDerived_kObject;
}

morkObject::~morkObject()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkObject::CloseBody(morkEnv* ev)
{
    morkBead::CloseBody(ev);
}

void* morkObject::ClassInterface(const mdbIID&)
{
    return nullptr;
}

mdb_err morkObject::QueryInterface(const mdbIID& inIID, void** outInterface)
{
    if (!outInterface)
        return morkResult_kInvalidArg;
    void* found = ClassInterface(inIID);
    if (!found && (inIID == kIMdbObjectIID || inIID == kISupportsIID))
        found = static_cast<nsIMdbObject*>(this);
    *outInterface = found;
    if (!found)
        return morkResult_kNoInterface;
    ++mObject_InterfaceRefs;
    return morkResult_kOk;
}

mork_u4 morkObject::AddRef()
{
    return static_cast<mork_u4>(++mObject_InterfaceRefs);
}

mork_u4 morkObject::Release()
{
    if (mObject_InterfaceRefs == 0)
        return 0;
    if (--mObject_InterfaceRefs != 0)
        return static_cast<mork_u4>(mObject_InterfaceRefs);
    // Calls made while the object deletes itself must not delete it again.
    mObject_InterfaceRefs = 1;
    DeleteFromRelease();
    return 0;
}

void morkObject::DeleteFromRelease()
{
    morkEnv* ev = mObject_Env;
    nsIMdbHeap* heap = mNode_Heap;
    if (!heap) {
        CloseNode(ev);
        mObject_InterfaceRefs = 0;
        return;
    }
    void* block = dynamic_cast<void*>(this);
    // An environment that deletes itself is no environment for freeing its own memory.
    nsIMdbEnv* mev = (ev && dynamic_cast<void*>(ev) != block) ? ev->AsMdbEnv() : nullptr;
    this->~morkObject();
    heap->Free(mev, block);
}

mdb_err morkObject::IsFrozen(nsIMdbEnv* mev, mdb_bool* outFrozen)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    mdb_bool frozen = 0;
    mdb_err result = 0;
    if (ev) {
        frozen = IsFrozenNode();
        result = ev->mEnv_ErrorCode;
    }
    if (outFrozen)
        *outFrozen = frozen;
    return result;
}

mdb_err morkObject::GetMdbFactory(nsIMdbEnv*, void** outFactory)
{
    if (outFactory)
        *outFactory = nullptr;
    return morkResult_kNotImplemented;
}

mdb_err morkObject::GetWeakCount(nsIMdbEnv* mev, mdb_count* outCount)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outCount)
        *outCount = ev ? static_cast<mork_u2>(mNode_Refs - mNode_Uses) : 0;
    return 0;
}

mdb_err morkObject::GetUseCount(nsIMdbEnv* mev, mdb_count* outCount)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outCount)
        *outCount = ev ? mNode_Uses : 0;
    return 0;
}

static morkEnv* MorkEnvAsGiven(nsIMdbEnv* mev)
{
    return mev ? dynamic_cast<morkEnv*>(mev) : nullptr;
}

mdb_err morkObject::AddNodeRef(nsIMdbEnv* mev)
{
    return morkNode::AddNodeRef(MorkEnvAsGiven(mev));
}

mdb_err morkObject::AddUse(nsIMdbEnv* mev)
{
    return static_cast<morkNode*>(this)->AddUse(MorkEnvAsGiven(mev));
}

mdb_err morkObject::CutNodeRef(nsIMdbEnv* mev)
{
    return morkNode::CutNodeRef(MorkEnvAsGiven(mev));
}

mdb_err morkObject::CutUse(nsIMdbEnv* mev)
{
    return static_cast<morkNode*>(this)->CutUse(MorkEnvAsGiven(mev));
}

mdb_err morkObject::CloseObject(nsIMdbEnv* mev)
{
    return CloseFromInterface(MorkEnvAsGiven(mev));
}

mdb_err morkObject::IsOpen(nsIMdbEnv* mev, mdb_bool* outOpen)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outOpen)
        *outOpen = ev ? IsOpenNode() : 0;
    return ev ? ev->mEnv_ErrorCode : 0;
}
