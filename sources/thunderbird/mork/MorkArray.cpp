/*
 * Keeps a heap-allocated block of pointers that grows as slots are appended and closes up when one
 * is cut. The first mArray_Fill slots are in use, and the code clears the rest to null as it
 * allocates or cuts. AppendSlot relies on Reserve for room, and Reserve may move the block, so a
 * saved mArray_Slots pointer must not be kept across an append. Errors go to the morkEnv, and
 * callers see -1, false or null.
 */
#include "sources/thunderbird/mork/MorkArray.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkEnv.h"

morkArray::morkArray(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, mork_size inSize, nsIMdbHeap* ioSlotHeap)
    : morkNode(ev, inUsage, ioNodeHeap), mArray_Seed(static_cast<mork_seed>(reinterpret_cast<uintptr_t>(this)))
{
    // An early return leaves mArray_Slots null, which AppendSlot, SafeAt and CutAllSlots later
    // report as an error.
    if (!MorkEnvGood(ev))
        return;
    if (!ioSlotHeap) {
        ev->NilPointerError();
        return;
    }
    AssignHeap(ev, ioSlotHeap, &mArray_Heap);
    // At least three slots are allocated, so a request for 0 still gives a usable array.
    const mork_size size = inSize < 3 ? 3 : inSize;
    mArray_Slots = static_cast<void**>(NewFromHeap(static_cast<mork_u8>(size) * sizeof(void*), ioSlotHeap, ev));
    if (mArray_Slots) {
        std::memset(mArray_Slots, 0, size * sizeof(void*));
        mArray_Size = size;
        // The kind is set only once the slots exist.
        mNode_Derived = morkDerived_kArray;
    }
}

morkArray::~morkArray()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkArray::CloseBody(morkEnv* ev)
{
    // The block must be freed before mArray_Heap is cleared below, since that heap owns it.
    if (mArray_Heap && mArray_Slots)
        mArray_Heap->Free(ev ? ev->AsMdbEnv() : nullptr, mArray_Slots);
    ++mArray_Seed;
    mArray_Slots = nullptr;
    mArray_Fill = 0;
    mArray_Size = 0;
    mArray_Heap = nullptr;
    morkNode::CloseBody(ev);
}

bool morkArray::Reserve(morkEnv* ev, mork_size inNewSize)
{
    ++mArray_Seed;
    if (MorkEnvGood(ev) && inNewSize > mArray_Size) {
        if (mArray_Fill > mArray_Size) {
            ev->NewError("mArray_Fill > mArray_Size");
            return false;
        }
        // Small arrays grow by three and larger ones double: 3 becomes 6, then 12. A request
        // beyond that wins, so 40 slots asked of 12 gives 40. The 64-bit sum cannot wrap before
        // the limit is tested.
        mork_u8 newSize = mArray_Size <= 3 ? mArray_Size + 3ull : mArray_Size * 2ull;
        if (newSize < inNewSize)
            newSize = inNewSize;
        if (newSize > 0x1FFFFFFFull) {
            ev->OutOfMemoryError();
            return false;
        }
        // The old block is released only after the copy, so a failed allocation leaves the
        // existing slots as they were.
        auto* slots = static_cast<void**>(NewFromHeap(newSize * sizeof(void*), mArray_Heap, ev));
        if (!slots)
            return false;
        if (mArray_Fill)
            std::memcpy(slots, mArray_Slots, mArray_Fill * sizeof(void*));
        std::memset(slots + mArray_Fill, 0, (newSize - mArray_Fill) * sizeof(void*));
        mArray_Heap->Free(ev->AsMdbEnv(), mArray_Slots);
        mArray_Slots = slots;
        mArray_Size = static_cast<mork_size>(newSize);
    }
    // An error already present in ev makes this false even when there is room.
    return MorkEnvGood(ev) && mArray_Size >= inNewSize;
}

mork_pos morkArray::AppendSlot(morkEnv* ev, void* ioSlot)
{
    if (!mArray_Slots) {
        MorkNodeError(ev, "nil mArray_Slots");
        return -1;
    }
    if (!Reserve(ev, mArray_Fill + 1))
        return -1;
    mArray_Slots[mArray_Fill] = ioSlot;
    return static_cast<mork_pos>(mArray_Fill++);
}

void morkArray::CutSlot(morkEnv*, mork_pos inPos)
{
    if (inPos < 0 || static_cast<mork_fill>(inPos) >= mArray_Fill)
        return;
    // With five slots filled, cutting position 1 moves three pointers down and clears slot 4. The
    // object pointed to is not released.
    std::memmove(mArray_Slots + inPos, mArray_Slots + inPos + 1, (mArray_Fill - inPos - 1) * sizeof(void*));
    mArray_Slots[--mArray_Fill] = nullptr;
    ++mArray_Seed;
}

void morkArray::CutAllSlots(morkEnv* ev)
{
    if (!mArray_Slots)
        MorkNodeError(ev, "nil mArray_Slots");
    else if (mArray_Fill > mArray_Size)
        MorkNodeError(ev, "mArray_Fill > mArray_Size");
    else
        std::memset(mArray_Slots, 0, mArray_Fill * sizeof(void*));
    // The block and its size are kept for reuse.
    ++mArray_Seed;
    mArray_Fill = 0;
}

void* morkArray::SafeAt(morkEnv* ev, mork_pos inPos)
{
    if (!mArray_Slots) {
        MorkNodeError(ev, "nil mArray_Slots");
        return nullptr;
    }
    if (inPos < 0 || static_cast<mork_fill>(inPos) >= mArray_Fill) {
        MorkNodeError(ev, "array index beyond end");
        return nullptr;
    }
    return mArray_Slots[inPos];
}
