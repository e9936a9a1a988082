// Maps keyed by a pointer to an object whose own id, oid or body is hashed and compared, so a
// lookup can use a temporary object carrying only the searched key: beads and tables by id,
// rows by oid, book atoms by id and by body.
#pragma once

#include "sources/thunderbird/mork/MorkBead.h"
#include "sources/thunderbird/mork/MorkMap.h"

class morkTable;
struct morkRow;
struct morkBookAtom;

constexpr mork_derived morkDerived_kBeadMap = MorkKind('t', 'M');
constexpr mork_derived morkDerived_kTableMap = MorkKind('t', 'M');
constexpr mork_derived morkDerived_kRowMap = MorkKind('r', 'M');
constexpr mork_derived morkDerived_kAtomAidMap = MorkKind('a', 'A');
constexpr mork_derived morkDerived_kAtomBodyMap = MorkKind('a', 'B');

// Holds a use of every bead it maps.
class morkBeadMap : public morkMap {
public:
    morkBeadMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    ~morkBeadMap() override;
    bool KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey) override;
    mork_u4 KeyHash(morkEnv* ev, const void* inKey) override;

    bool PutBead(morkEnv* ev, morkBead* ioBead);
    morkBead* LookupBead(morkEnv* ev, mork_color inColor);
    morkBead* FirstBead(morkEnv* ev, morkMapIter* ioIter);
    morkBead* NextBead(morkEnv* ev, morkMapIter* ioIter);
    void CutAllBeads(morkEnv* ev);

protected:
    void CloseBody(morkEnv* ev) override;
};

class morkTableMap : public morkBeadMap {
public:
    morkTableMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    morkTable* GetTable(morkEnv* ev, mork_tid inTid);
};

class morkRowMap : public morkMap {
public:
    morkRowMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap, mork_size inSlots);
    bool KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey) override;
    mork_u4 KeyHash(morkEnv* ev, const void* inKey) override;
    static mork_u4 HashOid(const mdbOid& inOid) { return (inOid.mOid_Scope << 16) ^ inOid.mOid_Id; }

    bool PutRow(morkEnv* ev, morkRow* ioRow);
    morkRow* DropRow(morkEnv* ev, morkRow* ioRow);
    morkRow* LookupOid(morkEnv* ev, const mdbOid& inOid);
    morkRow* LookupRow(morkEnv* ev, const morkRow* inRow);
};

class morkAtomAidMap : public morkMap {
public:
    morkAtomAidMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    bool KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey) override;
    mork_u4 KeyHash(morkEnv* ev, const void* inKey) override;

    bool AddAtom(morkEnv* ev, morkBookAtom* ioAtom);
    morkBookAtom* CutAtom(morkEnv* ev, const morkBookAtom* inAtom);
    morkBookAtom* GetAtom(morkEnv* ev, const morkBookAtom* inAtom);
    morkBookAtom* LookupAid(morkEnv* ev, mork_aid inAid);
};

class morkAtomBodyMap : public morkMap {
public:
    morkAtomBodyMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    bool KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey) override;
    mork_u4 KeyHash(morkEnv* ev, const void* inKey) override;

    bool AddAtom(morkEnv* ev, morkBookAtom* ioAtom);
    morkBookAtom* CutAtom(morkEnv* ev, const morkBookAtom* inAtom);
    morkBookAtom* GetAtom(morkEnv* ev, const morkBookAtom* inAtom);
};
