// The base of atom spaces and row spaces: a bead whose color is the space's scope, with a weak
// reference to its store and a flag saying whether its changes are recorded for writing.
#pragma once

#include "sources/thunderbird/mork/MorkBead.h"

class morkStore;
class morkZone;
class morkPool;

constexpr mork_derived morkDerived_kSpace = MorkKind('S', 'p');

class morkSpace : public morkBead {
public:
    morkStore* mSpace_Store = nullptr;
    mork_bool mSpace_CanDirty = 0;

    morkSpace(morkEnv* ev, mork_usage inUsage, mork_scope inScope, morkStore* ioStore, nsIMdbHeap* ioHeap,
              nsIMdbHeap* ioSlotHeap);
    ~morkSpace() override;

    mork_scope SpaceScope() const { return mBead_Color; }
    bool IsSpaceDirty() const { return IsDirty(); }
    void SetSpaceDirty() { SetNodeDirty(); }
    void SetSpaceClean() { SetNodeClean(); }
    bool DirtySpaceIfAllowed(morkEnv* ev);
    morkZone* SpaceZone() const;
    morkPool* SpacePool() const;

protected:
    void CloseBody(morkEnv* ev) override;
};
