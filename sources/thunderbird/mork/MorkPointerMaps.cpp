#include "sources/thunderbird/mork/MorkPointerMaps.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkAtom.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkTable.h"

namespace {

template <class T>
T* MorkKeyPointer(const void* inKey)
{
    T* pointer = nullptr;
    std::memcpy(&pointer, inKey, sizeof pointer);
    return pointer;
}

}  // namespace

morkBeadMap::morkBeadMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkMap(ev, inUsage, ioNodeHeap, sizeof(morkBead*), 0, 11, ioSlotHeap, false)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kBeadMap;
}

morkBeadMap::~morkBeadMap()
{
    if (IsOpenNode())
        CloseNode(nullptr);
}

bool morkBeadMap::KeyEqual(morkEnv*, const void* inMemberKey, const void* inProbeKey)
{
    return MorkKeyPointer<morkBead>(inMemberKey)->mBead_Color == MorkKeyPointer<morkBead>(inProbeKey)->mBead_Color;
}

mork_u4 morkBeadMap::KeyHash(morkEnv*, const void* inKey)
{
    return MorkKeyPointer<morkBead>(inKey)->mBead_Color;
}

bool morkBeadMap::PutBead(morkEnv* ev, morkBead* ioBead)
{
    if (!ioBead) {
        MorkNodeError(ev, "nil pointer");
        return false;
    }
    if (!MorkEnvGood(ev))
        return false;
    morkBead* old = nullptr;
    const bool present = Put(ev, &ioBead, nullptr, &old, nullptr, nullptr);
    if (present) {
        if (old != ioBead) {
            ioBead->AddUse(ev);
            if (old)
                old->CutUse(ev);
        }
    } else if (ev->Good()) {
        ioBead->AddUse(ev);
    }
    return ev->Good();
}

morkBead* morkBeadMap::LookupBead(morkEnv* ev, mork_color inColor)
{
    morkBead probe(inColor);
    morkBead* key = &probe;
    morkBead* found = nullptr;
    Get(ev, &key, &found, nullptr, nullptr);
    return found;
}

morkBead* morkBeadMap::FirstBead(morkEnv* ev, morkMapIter* ioIter)
{
    ioIter->InitMapIter(ev, this);
    morkBead* bead = nullptr;
    return ioIter->First(ev, &bead, nullptr) ? bead : nullptr;
}

morkBead* morkBeadMap::NextBead(morkEnv* ev, morkMapIter* ioIter)
{
    morkBead* bead = nullptr;
    return ioIter->Next(ev, &bead, nullptr) ? bead : nullptr;
}

void morkBeadMap::CutAllBeads(morkEnv* ev)
{
    if (!GoodMap())
        return;
    morkMapIter iter(ev, this);
    morkBead* bead = nullptr;
    for (mork_change* c = iter.First(ev, &bead, nullptr); c; c = iter.Next(ev, &bead, nullptr)) {
        iter.CutHere(ev, nullptr, nullptr);
        if (bead)
            bead->CutUse(ev);
    }
}

void morkBeadMap::CloseBody(morkEnv* ev)
{
    CutAllBeads(ev);
    morkMap::CloseBody(ev);
}

morkTableMap::morkTableMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkBeadMap(ev, inUsage, ioNodeHeap, ioSlotHeap)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kTableMap;
}

morkTable* morkTableMap::GetTable(morkEnv* ev, mork_tid inTid)
{
    return static_cast<morkTable*>(LookupBead(ev, inTid));
}

morkRowMap::morkRowMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap,
                       mork_size inSlots)
    : morkMap(ev, inUsage, ioNodeHeap, sizeof(morkRow*), 0, inSlots, ioSlotHeap, false)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kRowMap;
}

bool morkRowMap::KeyEqual(morkEnv*, const void* inMemberKey, const void* inProbeKey)
{
    return SameOid(MorkKeyPointer<morkRow>(inMemberKey)->mRow_Oid, MorkKeyPointer<morkRow>(inProbeKey)->mRow_Oid);
}

mork_u4 morkRowMap::KeyHash(morkEnv*, const void* inKey)
{
    return HashOid(MorkKeyPointer<morkRow>(inKey)->mRow_Oid);
}

bool morkRowMap::PutRow(morkEnv* ev, morkRow* ioRow)
{
    if (!MorkEnvGood(ev))
        return false;
    Put(ev, &ioRow, nullptr, nullptr, nullptr, nullptr);
    return ev->Good();
}

morkRow* morkRowMap::DropRow(morkEnv* ev, morkRow* ioRow)
{
    morkRow* old = nullptr;
    Cut(ev, &ioRow, &old, nullptr, nullptr);
    return old;
}

morkRow* morkRowMap::LookupOid(morkEnv* ev, const mdbOid& inOid)
{
    morkRow probe{};
    probe.mRow_Oid = inOid;
    return LookupRow(ev, &probe);
}

morkRow* morkRowMap::LookupRow(morkEnv* ev, const morkRow* inRow)
{
    morkRow* found = nullptr;
    Get(ev, &inRow, &found, nullptr, nullptr);
    return found;
}

morkAtomAidMap::morkAtomAidMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkMap(ev, inUsage, ioNodeHeap, sizeof(morkBookAtom*), 0, 23, ioSlotHeap, false)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kAtomAidMap;
}

bool morkAtomAidMap::KeyEqual(morkEnv*, const void* inMemberKey, const void* inProbeKey)
{
    return MorkKeyPointer<morkBookAtom>(inMemberKey)->mBookAtom_Id ==
           MorkKeyPointer<morkBookAtom>(inProbeKey)->mBookAtom_Id;
}

mork_u4 morkAtomAidMap::KeyHash(morkEnv*, const void* inKey)
{
    return MorkKeyPointer<morkBookAtom>(inKey)->mBookAtom_Id;
}

bool morkAtomAidMap::AddAtom(morkEnv* ev, morkBookAtom* ioAtom)
{
    if (!MorkEnvGood(ev))
        return false;
    Put(ev, &ioAtom, nullptr, nullptr, nullptr, nullptr);
    return ev->Good();
}

morkBookAtom* morkAtomAidMap::CutAtom(morkEnv* ev, const morkBookAtom* inAtom)
{
    morkBookAtom* old = nullptr;
    Cut(ev, &inAtom, &old, nullptr, nullptr);
    return old;
}

morkBookAtom* morkAtomAidMap::GetAtom(morkEnv* ev, const morkBookAtom* inAtom)
{
    morkBookAtom* found = nullptr;
    Get(ev, &inAtom, &found, nullptr, nullptr);
    return found;
}

morkBookAtom* morkAtomAidMap::LookupAid(morkEnv* ev, mork_aid inAid)
{
    morkBookAtom probe;
    probe.InitIdProbe(inAid);
    return GetAtom(ev, &probe);
}

morkAtomBodyMap::morkAtomBodyMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkMap(ev, inUsage, ioNodeHeap, sizeof(morkBookAtom*), 0, 23, ioSlotHeap, false)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kAtomBodyMap;
}

bool morkAtomBodyMap::KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey)
{
    return MorkKeyPointer<morkBookAtom>(inMemberKey)->SameBody(ev, MorkKeyPointer<morkBookAtom>(inProbeKey));
}

mork_u4 morkAtomBodyMap::KeyHash(morkEnv* ev, const void* inKey)
{
    return MorkKeyPointer<morkBookAtom>(inKey)->BodyMapHash(ev);
}

bool morkAtomBodyMap::AddAtom(morkEnv* ev, morkBookAtom* ioAtom)
{
    if (!MorkEnvGood(ev))
        return false;
    Put(ev, &ioAtom, nullptr, nullptr, nullptr, nullptr);
    return ev->Good();
}

morkBookAtom* morkAtomBodyMap::CutAtom(morkEnv* ev, const morkBookAtom* inAtom)
{
    morkBookAtom* old = nullptr;
    Cut(ev, &inAtom, &old, nullptr, nullptr);
    return old;
}

morkBookAtom* morkAtomBodyMap::GetAtom(morkEnv* ev, const morkBookAtom* inAtom)
{
    morkBookAtom* found = nullptr;
    Get(ev, &inAtom, &found, nullptr, nullptr);
    return found;
}
