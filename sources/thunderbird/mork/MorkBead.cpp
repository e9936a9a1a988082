/*
 * Gives a node its id at construction and clears it when the node closes.
 */
#include "sources/thunderbird/mork/MorkBead.h"

morkBead::morkBead(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, mork_color inColor)
    : morkNode(ev, inUsage, ioHeap), mBead_Color(inColor)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kBead;
}

morkBead::morkBead(mork_color inColor) : morkNode(morkUsage_kStack), mBead_Color(inColor)
{
    mNode_Derived = morkDerived_kBead;
}

morkBead::~morkBead()
{
    // Skipped when the node was already closed, so CloseBody does not run twice.
    if (IsOpenNode())
        CloseNode(DestructorEnv());
}

void morkBead::CloseBody(morkEnv* ev)
{
    mBead_Color = 0;
    morkNode::CloseBody(ev);
}
