#include "sources/thunderbird/mork/MorkNode.h"

#include <cstdio>
#include <cstdlib>

#include "sources/thunderbird/mork/MorkEnv.h"

void MorkNodeError(morkEnv* ev, const char* inText)
{
    if (ev)
        ev->NewError(inText);
}

void MorkNodeWarning(morkEnv* ev, const char* inText)
{
    if (ev)
        ev->NewWarning(inText);
}

bool MorkEnvGood(morkEnv* ev)
{
    return ev && ev->Good();
}

morkNode::morkNode(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap)
    : mNode_Heap(ioHeap), mNode_Usage(inUsage)
{
    if (inUsage == morkUsage_kHeap && !ioHeap)
        MorkNodeError(ev, "nil mNode_Heap");
}

morkNode::morkNode(mork_usage inUsage, nsIMdbHeap* ioHeap) : mNode_Heap(ioHeap), mNode_Usage(inUsage) {}

morkNode::morkNode(mork_usage inUsage) : mNode_Usage(inUsage) {}

morkNode::~morkNode()
{
    if (IsOpenNode())
        CloseNode(DestructorEnv());
    BaseTeardown();
}

void morkNode::CloseBody(morkEnv*) {}

void morkNode::CloseNode(morkEnv* ev)
{
    if (!IsOpenNode())
        return;
    mNode_Access = morkAccess_kClosing;
    if (IsNode())
        CloseBody(ev);
    else
        MorkNodeError(ev, "non-morkNode");
    mNode_Access = morkAccess_kShut;
}

mdb_err morkNode::CloseFromInterface(morkEnv* ev)
{
    if (mNode_Uses == 1)
        return CutUse(ev);
    if (IsNode() && IsOpenNode() && ev) {
        CloseNode(ev);
        return ev->mEnv_ErrorCode;
    }
    return 0;
}

mork_uses morkNode::AddUse(morkEnv* ev)
{
    if (!IsNode()) {
        MorkNodeError(ev, "non-morkNode");
        return 0;
    }
    if (mNode_Refs < mNode_Uses) {
        MorkNodeError(ev, "mNode_Refs < mNode_Uses");
        mNode_Refs = mNode_Uses;
    }
    if (mNode_Refs == morkNode_kMaxRefCount) {
        MorkNodeWarning(ev, "mNode_Refs overflow");
        return mNode_Uses;
    }
    ++mNode_Refs;
    return ++mNode_Uses;
}

mork_refs morkNode::AddNodeRef(morkEnv* ev)
{
    if (!IsNode()) {
        MorkNodeError(ev, "non-morkNode");
        return 0;
    }
    if (mNode_Refs == morkNode_kMaxRefCount) {
        MorkNodeWarning(ev, "mNode_Refs overflow");
        return mNode_Refs;
    }
    return ++mNode_Refs;
}

mork_refs morkNode::CutUse(morkEnv* ev)
{
    if (!IsNode()) {
        MorkNodeError(ev, "non-morkNode");
        return 0;
    }
    if (mNode_Uses > 0)
        --mNode_Uses;
    else
        MorkNodeWarning(ev, "mNode_Uses underflow");
    if (mNode_Uses == 0 && IsOpenNode()) {
        if (mNode_Refs == 0) {
            MorkNodeWarning(ev, "mNode_Refs underflow");
            ++mNode_Refs;
        }
        CloseNode(ev);
    }
    return CutNodeRef(ev);
}

mork_refs morkNode::CutNodeRef(morkEnv* ev)
{
    if (!IsNode()) {
        MorkNodeError(ev, "non-morkNode");
        return 0;
    }
    if (mNode_Refs > 0)
        --mNode_Refs;
    else
        MorkNodeWarning(ev, "mNode_Refs underflow");
    if (mNode_Refs < mNode_Uses) {
        MorkNodeError(ev, "mNode_Refs < mNode_Uses");
        mNode_Refs = mNode_Uses;
        return mNode_Refs;
    }
    if (mNode_Refs == 0) {
        ZapNode(ev);
        return 0;
    }
    return mNode_Refs;
}

void morkNode::ZapNode(morkEnv* ev)
{
    nsIMdbHeap* heap = mNode_Heap;
    if (!heap) {
        BaseTeardown();
        return;
    }
    // The node is closed already, so its destructors only end the C++ object.
    void* block = dynamic_cast<void*>(this);
    this->~morkNode();
    heap->Free(ev ? ev->AsMdbEnv() : nullptr, block);
}

void MorkDeleteNode(morkEnv* ev, morkNode* ioNode)
{
    if (!ioNode)
        return;
    if (ioNode->IsOpenNode())
        ioNode->CloseNode(ev);
    ioNode->ZapNode(ev);
}

void* NewFromHeap(mork_u8 inSize, nsIMdbHeap* ioHeap, morkEnv* ev)
{
    if (!ioHeap) {
        MorkNodeError(ev, "nil pointer");
        return nullptr;
    }
    void* block = nullptr;
    if (inSize <= 0xFFFFFFFFu)
        ioHeap->Alloc(ev ? ev->AsMdbEnv() : nullptr, static_cast<mdb_size>(inSize), &block);
    if (!block)
        MorkNodeError(ev, "out of memory");
    return block;
}

void AssignNodeUseImpl(morkEnv* ev, morkNode* inNew, morkNode** ioSlot)
{
    morkNode* old = *ioSlot;
    if (inNew == old)
        return;
    if (old) {
        *ioSlot = nullptr;
        old->CutUse(ev);
    }
    if (inNew && inNew->AddUse(ev))
        *ioSlot = inNew;
}

void AssignNodeRefImpl(morkEnv* ev, morkNode* inNew, morkNode** ioSlot)
{
    morkNode* old = *ioSlot;
    if (inNew == old)
        return;
    if (old) {
        *ioSlot = nullptr;
        old->CutNodeRef(ev);
    }
    if (inNew) {
        if (!inNew->IsNode()) {
            MorkNodeError(ev, "non-morkNode");
            return;
        }
        inNew->AddNodeRef(ev);
        *ioSlot = inNew;
    }
}

void AssignInterfaceImpl(morkEnv* ev, nsISupports* inNew, nsISupports** ioSlot)
{
    nsISupports* old = *ioSlot;
    if (inNew == old)
        return;
    if (old) {
        *ioSlot = nullptr;
        old->Release();
    }
    if (inNew && MorkEnvGood(ev)) {
        inNew->AddRef();
        *ioSlot = inNew;
    }
}

void AssignHeap(morkEnv* ev, nsIMdbHeap* inNew, nsIMdbHeap** ioSlot)
{
    *ioSlot = nullptr;
    if (inNew && MorkEnvGood(ev))
        *ioSlot = inNew;
}

void* MorkPlainAlloc(size_t inSize)
{
    void* block = std::malloc(inSize ? inSize : 1);
    if (!block) {
        std::fprintf(stderr, "out of memory: 0x%016llX bytes requested\n",
                     static_cast<unsigned long long>(inSize));
        std::fflush(stderr);
        std::abort();
    }
    return block;
}

void MorkPlainFree(void* inBlock)
{
    std::free(inBlock);
}

mdb_err orkinHeap::Alloc(nsIMdbEnv*, mdb_size inSize, void** outBlock)
{
    if (!outBlock)
        return morkResult_kInvalidArg;
    *outBlock = std::malloc(inSize ? inSize : 1);
    return *outBlock ? morkResult_kOk : morkResult_kOutOfMemory;
}

mdb_err orkinHeap::Free(nsIMdbEnv*, void* inBlock)
{
    std::free(inBlock);
    return morkResult_kOk;
}
