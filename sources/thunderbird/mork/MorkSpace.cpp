/*
 * Ties a bead to its store and passes dirtiness upward, so that a change in a space also marks the
 * store dirty when the store's flag allows it.
 */
#include "sources/thunderbird/mork/MorkSpace.h"

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStore.h"

morkSpace::morkSpace(morkEnv* ev, mork_usage inUsage, mork_scope inScope, morkStore* ioStore, nsIMdbHeap* ioHeap,
                     nsIMdbHeap* ioSlotHeap)
    : morkBead(ev, inUsage, ioHeap, inScope)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioStore || !ioSlotHeap) {
        ev->NilPointerError();
        return;
    }
    AssignNodeRef(ev, ioStore, &mSpace_Store);
    if (ioStore->mStore_CanDirty) {
        ioStore->SetStoreDirty();
        mSpace_CanDirty = 1;
        SetSpaceDirty();
    }
    // Set last, so a space whose construction failed does not carry the space kind.
    if (ev->Good())
        mNode_Derived = morkDerived_kSpace;
}

morkSpace::~morkSpace()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkSpace::CloseBody(morkEnv* ev)
{
    AssignNodeRef<morkStore>(ev, nullptr, &mSpace_Store);
    morkBead::CloseBody(ev);
}

bool morkSpace::DirtySpaceIfAllowed(morkEnv*)
{
    if (mSpace_Store && mSpace_Store->mStore_CanDirty) {
        mSpace_Store->SetStoreDirty();
        mSpace_CanDirty = 1;
    }
    // The space's own flag still counts when the store's is clear, so switching dirtying off has
    // to reset both, as SetCanDirtyEverywhere does.
    if (mSpace_CanDirty) {
        SetSpaceDirty();
        return true;
    }
    return false;
}

// Null before a store is attached and after CloseBody lets it go.
morkZone* morkSpace::SpaceZone() const
{
    return mSpace_Store ? &mSpace_Store->mStore_Zone : nullptr;
}

morkPool* morkSpace::SpacePool() const
{
    return mSpace_Store ? &mSpace_Store->mStore_Pool : nullptr;
}
