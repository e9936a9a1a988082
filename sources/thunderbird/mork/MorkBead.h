// A node carrying a 32-bit id, the key under which bead maps find it.
#pragma once

#include "sources/thunderbird/mork/MorkNode.h"

using mork_color = mork_u4;
constexpr mork_derived morkDerived_kBead = MorkKind('B', 'o');

class morkBead : public morkNode {
public:
    mork_color mBead_Color = 0;

    morkBead(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, mork_color inColor);
    // A probe on the stack that carries only the searched id.
    explicit morkBead(mork_color inColor);
    ~morkBead() override;

protected:
    void CloseBody(morkEnv* ev) override;
};
