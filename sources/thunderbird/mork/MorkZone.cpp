#include "sources/thunderbird/mork/MorkZone.h"

#include <algorithm>

#include "sources/thunderbird/mork/MorkEnv.h"

static mork_u8 MorkRoundUp(mork_u8 inSize, mork_u8 inUnit)
{
    return (inSize + inUnit - 1) / inUnit * inUnit;
}

morkZone::morkZone(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioZoneHeap)
    : morkNode(ev, inUsage, ioNodeHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioZoneHeap) {
        ev->NilPointerError();
        return;
    }
    AssignHeap(ev, ioZoneHeap, &mZone_Heap);
    if (ev->Good())
        mNode_Derived = morkDerived_kZone;
}

morkZone::~morkZone()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkZone::CloseBody(morkEnv* ev)
{
    nsIMdbHeap* heap = mZone_Heap;
    morkSlab* slab = mZone_SlabList;
    mZone_SlabList = nullptr;
    while (slab) {
        morkSlab* next = slab->mSlab_Next;
        if (heap)
            heap->Free(ev ? ev->AsMdbEnv() : nullptr, slab);
        slab = next;
    }
    mZone_Heap = nullptr;
    mZone_OldRuns = nullptr;
    mZone_At = nullptr;
    mZone_AtSize = 0;
    std::fill(std::begin(mZone_FreeRuns), std::end(mZone_FreeRuns), nullptr);
    morkNode::CloseBody(ev);
}

bool morkZone::CheckZone(morkEnv* ev) const
{
    if (!HasKind(morkDerived_kZone)) {
        MorkNodeError(ev, "non morkZone");
        return false;
    }
    if (!mZone_Heap) {
        MorkNodeError(ev, "nil mZone_Heap");
        return false;
    }
    return true;
}

morkSlab* morkZone::NewSlab(morkEnv* ev, mork_u8 inSize)
{
    void* block = nullptr;
    if (inSize <= 0xFFFFFFFFull - sizeof(morkSlab))
        mZone_Heap->Alloc(ev ? ev->AsMdbEnv() : nullptr, static_cast<mdb_size>(inSize + sizeof(morkSlab)), &block);
    if (!block) {
        if (MorkEnvGood(ev))
            ev->OutOfMemoryError();
        return nullptr;
    }
    auto* slab = static_cast<morkSlab*>(block);
    slab->mSlab_Size = inSize;
    slab->mSlab_Next = mZone_SlabList;
    mZone_SlabList = slab;
    return slab;
}

void* morkZone::CarvePiece(morkEnv* ev, mork_u8 inSize)
{
    if (mZone_AtSize >= inSize) {
        void* piece = mZone_At;
        mZone_At += inSize;
        mZone_AtSize -= inSize;
        return piece;
    }
    if (mZone_AtSize > morkZone_kMaxCachedRun) {
        // Too much left to waste: the big request gets a slab of its own.
        morkSlab* slab = NewSlab(ev, inSize);
        return slab ? slab->Data() : nullptr;
    }
    mZone_At = nullptr;
    mZone_AtSize = 0;
    morkRunHead** link = &mZone_OldRuns;
    while (*link) {
        morkRunHead* run = *link;
        const mork_u4 stored = *reinterpret_cast<const mork_u4*>(run + 1);
        if (stored && stored >= inSize) {
            *link = run->mRun_Next;
            mZone_At = reinterpret_cast<mork_u1*>(run);
            mZone_AtSize = stored;
            if (reinterpret_cast<uintptr_t>(mZone_At) % 4)
                MorkNodeWarning(ev, "mZone_At not aligned");
            break;
        }
        link = &run->mRun_Next;
    }
    if (!mZone_At) {
        const mork_u8 slabSize = std::max<mork_u8>(inSize + 7, morkZone_kNewSlabSize);
        morkSlab* slab = NewSlab(ev, slabSize);
        if (slab) {
            mork_u1* data = slab->Data();
            const mork_u8 skip = MorkRoundUp(reinterpret_cast<uintptr_t>(data), 8) - reinterpret_cast<uintptr_t>(data);
            mZone_At = data + skip;
            mZone_AtSize = slabSize - skip;
        }
    }
    if (mZone_At && mZone_AtSize >= inSize) {
        void* piece = mZone_At;
        mZone_At += inSize;
        mZone_AtSize -= inSize;
        return piece;
    }
    if (MorkEnvGood(ev))
        ev->OutOfMemoryError();
    return nullptr;
}

void* morkZone::NewRun(morkEnv* ev, mork_u8 inSize)
{
    if (!CheckZone(ev))
        return nullptr;
    if (inSize > 0xFFFFFFFFull) {
        MorkNodeError(ev, "out of memory");
        return nullptr;
    }
    const mork_u8 size = MorkRoundUp(inSize, morkZone_kRoundSize);
    if (size <= morkZone_kMaxCachedRun) {
        morkRunHead* run = mZone_FreeRuns[size / morkZone_kRoundSize];
        if (run) {
            mZone_FreeRuns[size / morkZone_kRoundSize] = run->mRun_Next;
            run->mRun_Size = size;
            return run + 1;
        }
    }
    auto* run = static_cast<morkRunHead*>(CarvePiece(ev, size + sizeof(morkRunHead)));
    if (!run) {
        if (MorkEnvGood(ev))
            ev->OutOfMemoryError();
        return nullptr;
    }
    run->mRun_Size = size;
    return run + 1;
}

void morkZone::FreeRun(morkEnv* ev, void* ioRunBody)
{
    if (!CheckZone(ev))
        return;
    if (!ioRunBody) {
        MorkNodeError(ev, "nil pointer");
        return;
    }
    morkRunHead* run = static_cast<morkRunHead*>(ioRunBody) - 1;
    const mork_u8 size = run->mRun_Size & 0xFFFFFFFFu;
    if (size % morkZone_kRoundSize)
        MorkNodeError(ev, "bad RunSize() alignment");
    if (size <= morkZone_kMaxCachedRun) {
        morkRunHead** head = &mZone_FreeRuns[size / morkZone_kRoundSize];
        run->mRun_Next = *head;
        *head = run;
    } else {
        run->mRun_Next = mZone_OldRuns;
        mZone_OldRuns = run;
        *static_cast<mork_u4*>(ioRunBody) = static_cast<mork_u4>(size);
    }
}

void* morkZone::NewPiece(morkEnv* ev, mork_u8 inSize)
{
    if (!CheckZone(ev))
        return nullptr;
    return CarvePiece(ev, MorkRoundUp(inSize, morkZone_kPieceAlign));
}

mdb_err morkZone::Alloc(nsIMdbEnv* mev, mdb_size inSize, void** outBlock)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    void* block = nullptr;
    mdb_err result = morkResult_kOutOfMemory;
    if (ev) {
        block = NewRun(ev, inSize);
        result = ev->mEnv_ErrorCode;
    }
    if (outBlock)
        *outBlock = block;
    return result;
}

mdb_err morkZone::Free(nsIMdbEnv* mev, void* inBlock)
{
    if (!inBlock)
        return 0;
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 1;
    FreeRun(ev, inBlock);
    return ev->mEnv_ErrorCode;
}
