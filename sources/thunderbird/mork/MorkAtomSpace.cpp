/*
 * Interns byte strings as book atoms for one scope, filing each new atom in two maps, one by id
 * and one by body. Both intern methods copy a far template into the store's zone, give the copy an
 * id and pass it to FinishIntern. Neither looks for an equal body first, so callers that want one
 * atom per value should call LookupBody beforehand.
 */
#include "sources/thunderbird/mork/MorkAtomSpace.h"

#include "sources/thunderbird/mork/MorkAtom.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStore.h"

morkAtomSpace::morkAtomSpace(morkEnv* ev, mork_usage inUsage, mork_scope inScope, morkStore* ioStore,
                             nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap)
    : morkSpace(ev, inUsage, inScope, ioStore, ioHeap, ioSlotHeap),
      mAtomSpace_AtomAids(ev, morkUsage_kMember, nullptr, ioSlotHeap),
      mAtomSpace_AtomBodies(ev, morkUsage_kMember, nullptr, ioSlotHeap)
{
    // The kind is set last, so IsAtomSpace is false for a space whose construction failed.
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kAtomSpace;
}

morkAtomSpace::~morkAtomSpace()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkAtomSpace::CloseBody(morkEnv* ev)
{
    // The maps are closed before the base space, the reverse of the order in which they were
    // built.
    mAtomSpace_AtomBodies.CloseNode(ev);
    mAtomSpace_AtomAids.CloseNode(ev);
    morkSpace::CloseBody(ev);
    mAtomSpace_HighUnderId = 0;
}

void morkAtomSpace::FinishIntern(morkEnv* ev, morkBookAtom* ioAtom)
{
    // The id must already be set here, because the first map files the atom under it.
    ioAtom->mBookAtom_Space = this;
    mAtomSpace_AtomAids.AddAtom(ev, ioAtom);
    mAtomSpace_AtomBodies.AddAtom(ev, ioAtom);
    // Column names are never released.
    if (SpaceScope() == 'c')
        ioAtom->MakeCellUseForever();
}

morkBookAtom* morkAtomSpace::InternAtomAutoId(morkEnv* ev, const morkFarBookAtom& inTemplate)
{
    morkStore* store = mSpace_Store;
    if (!MorkEnvGood(ev) || !store)
        return nullptr;
    if (!store->mStore_CanAutoAssignAtomIdentity) {
        ev->NewError("false mStore_CanAutoAssignAtomIdentity");
        return nullptr;
    }
    morkBookAtom* atom = store->mStore_Pool.NewBookAtomCopy(ev, inTemplate, &store->mStore_Zone);
    if (!atom || ev->Bad())
        return nullptr;
    // The atom itself serves as the search key while ids are tried. If 0x80 is taken and 0x81 is
    // free, the atom gets 0x81 and the counter moves to 0x82.
    mork_aid id = mAtomSpace_HighUnderId;
    mork_aid found = 0;
    for (mork_num tries = 0; tries < morkAtomSpace_kIdTries && !found; ++tries) {
        atom->mBookAtom_Id = id;
        if (!mAtomSpace_AtomAids.GetAtom(ev, atom))
            found = id;
        else
            ++id;
    }
    mAtomSpace_HighUnderId = id + 1;
    if (!found) {
        // The copy is in neither map yet, so it can be given straight back to the pool.
        store->mStore_Pool.DiscardPiece(ev, atom, &store->mStore_Zone);
        return nullptr;
    }
    // Changes are marked only when the store may become dirty.
    if (store->mStore_CanDirty) {
        atom->mAtom_Change = morkChange_kAdd;
        if (!IsSpaceDirty())
            DirtySpaceIfAllowed(ev);
    }
    FinishIntern(ev, atom);
    return atom;
}

morkBookAtom* morkAtomSpace::InternAtomWithId(morkEnv* ev, const morkFarBookAtom& inTemplate, mork_aid inAid)
{
    morkStore* store = mSpace_Store;
    if (!MorkEnvGood(ev) || !store)
        return nullptr;
    morkBookAtom* atom = store->mStore_Pool.NewBookAtomCopy(ev, inTemplate, &store->mStore_Zone);
    if (!atom || ev->Bad())
        return nullptr;
    if (store->mStore_CanDirty) {
        atom->mAtom_Change = morkChange_kAdd;
        if (!IsSpaceDirty())
            DirtySpaceIfAllowed(ev);
    }
    // The caller's id is taken without a check for an atom that already has it.
    atom->mBookAtom_Id = inAid;
    FinishIntern(ev, atom);
    // The highest id leaves the counter where it is rather than wrapping it to zero.
    if (inAid >= mAtomSpace_HighUnderId && inAid != morkId_kMinusOne)
        mAtomSpace_HighUnderId = inAid + 1;
    return atom;
}
