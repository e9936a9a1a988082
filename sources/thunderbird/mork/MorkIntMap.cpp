#include "sources/thunderbird/mork/MorkIntMap.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"

morkIntMap::morkIntMap(morkEnv* ev, mork_usage inUsage, mork_size inValSize, nsIMdbHeap* ioNodeHeap,
                       nsIMdbHeap* ioSlotHeap, bool inHoldChanges)
    : morkMap(ev, inUsage, ioNodeHeap, sizeof(mork_u4), inValSize, morkIntMap_kStartSlotCount, ioSlotHeap,
              inHoldChanges)
{
    mMap_HashIsKey = 1;
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kIntMap;
}

bool morkIntMap::KeyEqual(morkEnv*, const void* inMemberKey, const void* inProbeKey)
{
    mork_u4 a, b;
    std::memcpy(&a, inMemberKey, sizeof a);
    std::memcpy(&b, inProbeKey, sizeof b);
    return a == b;
}

mork_u4 morkIntMap::KeyHash(morkEnv*, const void* inKey)
{
    mork_u4 key;
    std::memcpy(&key, inKey, sizeof key);
    return key;
}

bool morkIntMap::PutInt(morkEnv* ev, mork_u4 inKey, void* inValue)
{
    if (!MorkEnvGood(ev))
        return false;
    Put(ev, &inKey, &inValue, nullptr, nullptr, nullptr);
    return ev->Good();
}

bool morkIntMap::DropInt(morkEnv* ev, mork_u4 inKey)
{
    return Cut(ev, &inKey, nullptr, nullptr, nullptr);
}

void* morkIntMap::GetInt(morkEnv* ev, mork_u4 inKey)
{
    void* value = nullptr;
    if (mMap_FormValSize == sizeof(void*))
        Get(ev, &inKey, nullptr, &value, nullptr);
    return value;
}

morkNodeMap::morkNodeMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkIntMap(ev, inUsage, sizeof(morkNode*), ioNodeHeap, ioSlotHeap, true)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kNodeMap;
}

morkNodeMap::~morkNodeMap()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkNodeMap::CutAllNodes(morkEnv* ev)
{
    if (!GoodMap())
        return;
    morkMapIter iter(ev, this);
    morkNode* node = nullptr;
    // Only the nodes are needed: no key is copied out.
    for (mork_change* c = iter.First(ev, nullptr, &node); c; c = iter.Next(ev, nullptr, &node)) {
        if (node)
            node->CutUse(ev);
        iter.CutHere(ev, nullptr, nullptr);
    }
}

void morkNodeMap::CloseBody(morkEnv* ev)
{
    CutAllNodes(ev);
    morkIntMap::CloseBody(ev);
}

bool morkNodeMap::PutNode(morkEnv* ev, mork_u4 inKey, morkNode* ioNode)
{
    if (!ioNode) {
        MorkNodeError(ev, "nil pointer");
        return false;
    }
    if (!MorkEnvGood(ev))
        return false;
    morkNode* old = nullptr;
    const bool present = Put(ev, &inKey, &ioNode, nullptr, &old, nullptr);
    if (present && old && old != ioNode)
        old->CutUse(ev);
    if (ev->Good()) {
        if (!ioNode->AddUse(ev) || ev->Bad())
            DropInt(ev, inKey);
    }
    return ev->Good();
}

morkNode* morkNodeMap::LookupNode(morkEnv* ev, mork_u4 inKey)
{
    if (mNodeMap_LastNode && inKey == mNodeMap_LastKey && mMap_Seed == mNodeMap_LastSeed && GoodMap())
        return mNodeMap_LastNode;
    auto* node = static_cast<morkNode*>(GetInt(ev, inKey));
    if (node) {
        mNodeMap_LastKey = inKey;
        mNodeMap_LastNode = node;
        mNodeMap_LastSeed = mMap_Seed;
    }
    return node;
}

morkRowSpaceMap::morkRowSpaceMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkNodeMap(ev, inUsage, ioNodeHeap, ioSlotHeap)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kRowSpaceMap;
}

morkRowSpace* morkRowSpaceMap::GetRowSpace(morkEnv* ev, mork_scope inScope)
{
    return static_cast<morkRowSpace*>(LookupNode(ev, inScope));
}

morkAtomSpaceMap::morkAtomSpaceMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkNodeMap(ev, inUsage, ioNodeHeap, ioSlotHeap)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kAtomSpaceMap;
}

morkAtomSpace* morkAtomSpaceMap::GetAtomSpace(morkEnv* ev, mork_scope inScope)
{
    return static_cast<morkAtomSpace*>(LookupNode(ev, inScope));
}

morkAtomRowMap::morkAtomRowMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap,
                               mork_column inIndexColumn)
    : morkIntMap(ev, inUsage, sizeof(morkRow*), ioNodeHeap, ioSlotHeap, false),
      mAtomRowMap_IndexColumn(inIndexColumn)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kAtomRowMap;
}

void morkAtomRowMap::AddRow(morkEnv* ev, morkRow* ioRow)
{
    const mork_aid aid = ioRow->ColumnAtomId(ev, mAtomRowMap_IndexColumn);
    if (aid)
        PutInt(ev, aid, ioRow);
}

void morkAtomRowMap::CutRow(morkEnv* ev, morkRow* ioRow)
{
    const mork_aid aid = ioRow->ColumnAtomId(ev, mAtomRowMap_IndexColumn);
    if (aid)
        DropInt(ev, aid);
}
