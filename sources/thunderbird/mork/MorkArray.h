// A growable array of pointers: a table's rows in table order.
#pragma once

#include "sources/thunderbird/mork/MorkNode.h"

constexpr mork_derived morkDerived_kArray = MorkKind('A', 'y');

class morkArray : public morkNode {
public:
    // Block of mArray_Size slots from mArray_Heap, freed in CloseBody.
    void** mArray_Slots = nullptr;
    nsIMdbHeap* mArray_Heap = nullptr;
    mork_fill mArray_Fill = 0;
    mork_size mArray_Size = 0;
    // Changes when slots are reserved, cut or cleared, so a holder can notice that saved positions
    // may be stale.
    mork_seed mArray_Seed = 0;

    morkArray(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, mork_size inSize, nsIMdbHeap* ioSlotHeap);
    ~morkArray() override;

    mork_pos AppendSlot(morkEnv* ev, void* ioSlot);
    void CutSlot(morkEnv* ev, mork_pos inPos);
    void CutAllSlots(morkEnv* ev);
    bool Reserve(morkEnv* ev, mork_size inNewSize);
    void* SafeAt(morkEnv* ev, mork_pos inPos);
    // Makes no check: inPos must lie in 0 to mArray_Fill - 1. SafeAt reports a bad position
    // instead.
    void* At(mork_pos inPos) const { return mArray_Slots[inPos]; }

protected:
    void CloseBody(morkEnv* ev) override;
};
