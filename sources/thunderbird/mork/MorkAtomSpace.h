// The atom space of one scope: it interns byte strings as book atoms with small integer ids and
// finds them again by id and by body.
#pragma once

#include "sources/thunderbird/mork/MorkPointerMaps.h"
#include "sources/thunderbird/mork/MorkSpace.h"

struct morkBookAtom;
struct morkFarBookAtom;

constexpr mork_derived morkDerived_kAtomSpace = MorkKind('a', 'S');
// Automatic ids start here, leaving the lower values to ids that callers choose themselves.
constexpr mork_aid morkAtomSpace_kMinUnderId = 0x80;
// Limits how many taken ids InternAtomAutoId steps over before it gives up and returns null.
constexpr mork_num morkAtomSpace_kIdTries = 8;

class morkAtomSpace : public morkSpace {
public:
    // The next id to try, a hint rather than a promise that it is free.
    mork_aid mAtomSpace_HighUnderId = morkAtomSpace_kMinUnderId;
    // Both maps refer to the same atoms, so an atom added to or removed from one must be treated
    // likewise in the other.
    morkAtomAidMap mAtomSpace_AtomAids;
    morkAtomBodyMap mAtomSpace_AtomBodies;

    morkAtomSpace(morkEnv* ev, mork_usage inUsage, mork_scope inScope, morkStore* ioStore, nsIMdbHeap* ioHeap,
                  nsIMdbHeap* ioSlotHeap);
    ~morkAtomSpace() override;

    bool IsAtomSpace() const { return HasKind(morkDerived_kAtomSpace); }
    morkBookAtom* InternAtomAutoId(morkEnv* ev, const morkFarBookAtom& inTemplate);
    morkBookAtom* InternAtomWithId(morkEnv* ev, const morkFarBookAtom& inTemplate, mork_aid inAid);
    morkBookAtom* LookupAid(morkEnv* ev, mork_aid inAid) { return mAtomSpace_AtomAids.LookupAid(ev, inAid); }
    // The template may be a far atom, so a search needs no copy of the bytes.
    morkBookAtom* LookupBody(morkEnv* ev, const morkBookAtom* inTemplate)
    {
        return mAtomSpace_AtomBodies.GetAtom(ev, inTemplate);
    }

protected:
    void CloseBody(morkEnv* ev) override;

private:
    void FinishIntern(morkEnv* ev, morkBookAtom* ioAtom);
};
