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

// Every cell value set looks its bytes up here, so the members live in an open-addressed table of
// their own (linear probing, power-of-two size, each slot holding the body hash beside the atom):
// a lookup reads one slot before the atom it compares, where the chained map reads a bucket, a
// link and then the atom. The node and map kind stay those of a map.
class morkAtomBodyMap : public morkMap {
public:
    morkAtomBodyMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    ~morkAtomBodyMap() override;
    bool KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey) override;
    mork_u4 KeyHash(morkEnv* ev, const void* inKey) override;

    bool AddAtom(morkEnv* ev, morkBookAtom* ioAtom);
    morkBookAtom* CutAtom(morkEnv* ev, const morkBookAtom* inAtom);
    morkBookAtom* GetAtom(morkEnv* ev, const morkBookAtom* inAtom);
    // The same with the body's hash (MorkBodyMapHashBytes) already known.
    bool AddAtomHashed(morkEnv* ev, morkBookAtom* ioAtom, mork_u4 inHash);
    morkBookAtom* GetAtomHashed(morkEnv* ev, const morkBookAtom* inAtom, mork_u4 inHash);
    mork_count AtomCount(morkEnv* ev = nullptr);

protected:
    void CloseBody(morkEnv* ev) override;

private:
    struct Slot {
        mork_u4 mSlot_Hash;
        morkBookAtom* mSlot_Atom;  // null: the slot is empty
    };
    Slot* mBodyMap_Slots = nullptr;
    mork_u4 mBodyMap_Mask = 0;  // slot count - 1
    mork_count mBodyMap_Count = 0;
    // Atoms added since the last lookup, in the order they came. Loading a file adds every
    // value and looks none up, so the bodies are hashed and placed only when a lookup, a cut or
    // a count first needs them; placing them in their order keeps the later of two equal bodies.
    morkBookAtom** mBodyMap_Pending = nullptr;
    mork_count mBodyMap_PendingFill = 0;
    mork_count mBodyMap_PendingSize = 0;

    Slot* FindSlot(morkEnv* ev, const morkBookAtom* inAtom, mork_u4 inHash) const;
    bool GrowSlots(morkEnv* ev);
    void FreeSlots(morkEnv* ev);
    bool PlaceAtom(morkEnv* ev, morkBookAtom* ioAtom, mork_u4 inHash);
    void PlacePending(morkEnv* ev);
};
