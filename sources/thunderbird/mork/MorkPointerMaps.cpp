/*
 * Hash maps whose keys are pointers to beads, rows and atoms, compared by a field or the content
 * of the object pointed to. A lookup by id therefore builds a probe object holding just that id
 * and searches with its address. The bead, row and atom-id maps leave storage to morkMap, and the
 * bead map also keeps a use on each bead it holds. The atom body map has its own open-addressed
 * table and a queue: additions are only queued, and the first lookup, cut or count places them.
 */
#include "sources/thunderbird/mork/MorkPointerMaps.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkAtom.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkTable.h"

namespace {

// The map hands over the address of a stored key, whose bytes are the pointer itself. Copying them
// out makes no demand on the alignment of that storage.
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
    // The hash is the colour itself, so equal hashes mean equal keys and no separate comparison is
    // needed.
    mMap_HashIsKey = 1;
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kBeadMap;
}

morkBeadMap::~morkBeadMap()
{
    // Closing must happen in this destructor: once the base destructor runs, virtual calls no
    // longer reach this class's CloseBody, which gives back the beads' uses.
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
        // When a bead of the same colour is replaced, the new one gains a use and the old one
        // loses its own. Putting the same bead twice changes no count, so the map holds one use
        // per member.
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
    // Only the colour matters in the probe. The bead found is returned without a use added for the
    // caller.
    morkBead probe(inColor);
    morkBead* key = &probe;
    morkBead* found = nullptr;
    Get(ev, &key, &found, nullptr, nullptr);
    return found;
}

morkBead* morkBeadMap::FirstBead(morkEnv* ev, morkMapIter* ioIter)
{
    // The iterator is bound to this map here, so NextBead must be called with an iterator that has
    // been through FirstBead.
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
        // The entry leaves the map before the use is cut, because cutting the last use may end the
        // bead's life, and the map reads colours through its stored pointers.
        iter.CutHere(ev, nullptr, nullptr);
        if (bead)
            bead->CutUse(ev);
    }
}

void morkBeadMap::CloseBody(morkEnv* ev)
{
    // The uses are given back first, while the base map can still be iterated.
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
    // A table is found under its id as bead colour. The cast is unchecked, so this map must hold
    // nothing but tables.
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
    // The oid is a row's whole identity here. It must not change while the row is in the map, or
    // the row could no longer be found under its hash.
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
    // Unlike PutBead, this adds no use to the row; keeping the row alive as long as it is a member
    // is up to others.
    Put(ev, &ioRow, nullptr, nullptr, nullptr, nullptr);
    return ev->Good();
}

morkRow* morkRowMap::DropRow(morkEnv* ev, morkRow* ioRow)
{
    // The match is by oid, so the row returned may be a different object from ioRow; it is null
    // when there was none.
    morkRow* old = nullptr;
    Cut(ev, &ioRow, &old, nullptr, nullptr);
    return old;
}

morkRow* morkRowMap::LookupOid(morkEnv* ev, const mdbOid& inOid)
{
    // Hashing and comparing read just the oid, so the rest of the probe can stay zero.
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
    // As in the bead map, the hash is the key: an atom's id.
    mMap_HashIsKey = 1;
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
    // Sets up the probe with the id alone, which is all that KeyHash and KeyEqual look at.
    probe.InitIdProbe(inAid);
    return GetAtom(ev, &probe);
}

morkAtomBodyMap::morkAtomBodyMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkMap(ev, inUsage, ioNodeHeap, sizeof(morkBookAtom*), 0, 0, ioSlotHeap, false)
{
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kAtomBodyMap;
}

morkAtomBodyMap::~morkAtomBodyMap()
{
    // FreeSlots also covers a node that was no longer open. After a normal close it finds null
    // pointers and does nothing.
    if (IsOpenNode())
        CloseNode(nullptr);
    FreeSlots(nullptr);
}

void morkAtomBodyMap::CloseBody(morkEnv* ev)
{
    // The arrays must go while mMap_Heap is still set, so this precedes the base class's close.
    FreeSlots(ev);
    morkMap::CloseBody(ev);
}

void morkAtomBodyMap::FreeSlots(morkEnv* ev)
{
    // Only the arrays of pointers are freed; the atoms themselves belong to others.
    if (mBodyMap_Slots && mMap_Heap)
        mMap_Heap->Free(ev ? ev->AsMdbEnv() : nullptr, mBodyMap_Slots);
    if (mBodyMap_Pending && mMap_Heap)
        mMap_Heap->Free(ev ? ev->AsMdbEnv() : nullptr, mBodyMap_Pending);
    mBodyMap_Slots = nullptr;
    mBodyMap_Mask = 0;
    mBodyMap_Count = 0;
    mBodyMap_Pending = nullptr;
    mBodyMap_PendingFill = 0;
    mBodyMap_PendingSize = 0;
}

void morkAtomBodyMap::PlacePending(morkEnv* ev)
{
    // Places the queue in the order of adding, so of two atoms with equal bodies the later one
    // stays. Hashes are computed only now, so a queued atom must stay alive with its body
    // unchanged until then.
    for (mork_count i = 0; i < mBodyMap_PendingFill; ++i)
        PlaceAtom(ev, mBodyMap_Pending[i], mBodyMap_Pending[i]->BodyMapHash(ev));
    mBodyMap_PendingFill = 0;
}

mork_count morkAtomBodyMap::AtomCount(morkEnv* ev)
{
    // Queued atoms can have equal bodies, which collapse into one member, so the queue's length
    // cannot simply be added to the count.
    PlacePending(ev);
    return mBodyMap_Count;
}

bool morkAtomBodyMap::KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey)
{
    return MorkKeyPointer<morkBookAtom>(inMemberKey)->SameBody(ev, MorkKeyPointer<morkBookAtom>(inProbeKey));
}

mork_u4 morkAtomBodyMap::KeyHash(morkEnv* ev, const void* inKey)
{
    return MorkKeyPointer<morkBookAtom>(inKey)->BodyMapHash(ev);
}

morkAtomBodyMap::Slot* morkAtomBodyMap::FindSlot(morkEnv* ev, const morkBookAtom* inAtom, mork_u4 inHash) const
{
    // Returns the slot of an atom with the same body, or else the empty slot where it would go.
    // The loop ends only because the table keeps some slots empty. With mask 31 a probe that
    // starts at slot 31 goes on at slot 0.
    if (!mBodyMap_Slots)
        return nullptr;
    // The hash's low bits are as well mixed as its high ones (the top half of a 64-bit product).
    for (mork_u4 i = inHash & mBodyMap_Mask;; i = (i + 1) & mBodyMap_Mask) {
        Slot* slot = &mBodyMap_Slots[i];
        if (!slot->mSlot_Atom)
            return slot;
        // The stored hash is compared first, which spares most slots the full comparison of
        // bodies.
        if (slot->mSlot_Hash == inHash && slot->mSlot_Atom->SameBody(ev, inAtom))
            return slot;
    }
}

bool morkAtomBodyMap::GrowSlots(morkEnv* ev)
{
    constexpr mork_u8 kFirstSlots = 32;
    // The slot count must stay a power of two, since the mask is that count minus one.
    const mork_u8 slots = mBodyMap_Slots ? (static_cast<mork_u8>(mBodyMap_Mask) + 1) * 2 : kFirstSlots;
    const mork_u8 bytes = slots * sizeof(Slot);
    void* block = nullptr;
    if (mMap_Heap && slots <= 0x80000000ull && bytes <= 0xFFFFFFFFull)
        mMap_Heap->Alloc(ev ? ev->AsMdbEnv() : nullptr, static_cast<mdb_size>(bytes), &block);
    // On failure the old table has not been touched and stays usable.
    if (!block) {
        MorkNodeError(ev, "out of memory");
        return false;
    }
    // Zeroed slots have a null atom, which is what marks a slot as empty.
    std::memset(block, 0, bytes);
    auto* fresh = static_cast<Slot*>(block);
    const auto mask = static_cast<mork_u4>(slots - 1);
    if (Slot* old = mBodyMap_Slots) {
        const mork_u8 oldSlots = static_cast<mork_u8>(mBodyMap_Mask) + 1;
        for (mork_u8 j = 0; j < oldSlots; ++j) {
            if (!old[j].mSlot_Atom)
                continue;
            // Members are moved by their stored hashes. Their bodies are known to differ, so the
            // first empty slot will do without a comparison.
            mork_u4 i = old[j].mSlot_Hash & mask;
            while (fresh[i].mSlot_Atom)
                i = (i + 1) & mask;
            fresh[i] = old[j];
        }
        mMap_Heap->Free(ev ? ev->AsMdbEnv() : nullptr, old);
    }
    mBodyMap_Slots = fresh;
    mBodyMap_Mask = mask;
    ++mMap_Seed;
    return true;
}

bool morkAtomBodyMap::AddAtom(morkEnv* ev, morkBookAtom* ioAtom)
{
    if (!MorkEnvGood(ev) || !ioAtom)
        return false;
    // The hash argument is ignored by AddAtomHashed, so 0 serves as well as any value.
    return AddAtomHashed(ev, ioAtom, 0);
}

morkBookAtom* morkAtomBodyMap::CutAtom(morkEnv* ev, const morkBookAtom* inAtom)
{
    if (BadMapTag(ev) || !inAtom)
        return nullptr;
    // A queued atom would otherwise be missed here and still enter the table later.
    PlacePending(ev);
    Slot* slot = FindSlot(ev, inAtom, inAtom->BodyMapHash(ev));
    if (!slot || !slot->mSlot_Atom)
        return nullptr;
    morkBookAtom* old = slot->mSlot_Atom;
    // Backward shift: members after the hole that may move into it do, so no probe chain breaks.
    mork_u4 hole = static_cast<mork_u4>(slot - mBodyMap_Slots);
    for (mork_u4 i = (hole + 1) & mBodyMap_Mask; mBodyMap_Slots[i].mSlot_Atom; i = (i + 1) & mBodyMap_Mask) {
        // With the hole at 5 and a member at 6, a home of 6 means it stays, while a home of 5
        // moves it to 5 and makes 6 the new hole. Across the end of the table, with the hole at 30
        // and a member at 1, homes 31, 0 and 1 stay and home 30 moves.
        const mork_u4 home = mBodyMap_Slots[i].mSlot_Hash & mBodyMap_Mask;
        // The member stays when its home lies cyclically in (hole, i].
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!stays) {
            mBodyMap_Slots[hole] = mBodyMap_Slots[i];
            hole = i;
        }
    }
    mBodyMap_Slots[hole] = Slot{};
    --mBodyMap_Count;
    if (mMap_Fill)
        --mMap_Fill;
    ++mMap_Seed;
    return old;
}

morkBookAtom* morkAtomBodyMap::GetAtom(morkEnv* ev, const morkBookAtom* inAtom)
{
    if (!inAtom)
        return nullptr;
    return GetAtomHashed(ev, inAtom, inAtom->BodyMapHash(ev));
}

bool morkAtomBodyMap::AddAtomHashed(morkEnv* ev, morkBookAtom* ioAtom, mork_u4)
{
    if (!MorkEnvGood(ev) || BadMapTag(ev) || !ioAtom)
        return false;
    // The atom is only queued, without hashing or a search for an equal body, which keeps bulk
    // loading cheap. The queue starts at 64 entries and doubles when full.
    if (mBodyMap_PendingFill == mBodyMap_PendingSize) {
        const mork_u8 size = mBodyMap_PendingSize ? static_cast<mork_u8>(mBodyMap_PendingSize) * 2 : 64;
        const mork_u8 bytes = size * sizeof(morkBookAtom*);
        void* block = nullptr;
        if (mMap_Heap && bytes <= 0xFFFFFFFFull)
            mMap_Heap->Alloc(ev->AsMdbEnv(), static_cast<mdb_size>(bytes), &block);
        // The existing queue is left as it was when no larger block can be had.
        if (!block) {
            MorkNodeError(ev, "out of memory");
            return false;
        }
        if (mBodyMap_Pending) {
            std::memcpy(block, mBodyMap_Pending, mBodyMap_PendingFill * sizeof(morkBookAtom*));
            mMap_Heap->Free(ev->AsMdbEnv(), mBodyMap_Pending);
        }
        mBodyMap_Pending = static_cast<morkBookAtom**>(block);
        mBodyMap_PendingSize = static_cast<mork_count>(size);
    }
    mBodyMap_Pending[mBodyMap_PendingFill++] = ioAtom;
    ++mMap_Seed;
    return ev->Good();
}

// With 32 slots the limit is 32 * 3 = 96: the 24th atom gives 24 * 4 = 96 and fits, the 25th gives
// 100 and doubles the table first. Without a table the limit is 0, so the first atom creates one.
bool morkAtomBodyMap::PlaceAtom(morkEnv* ev, morkBookAtom* ioAtom, mork_u4 inHash)
{
    // At most three quarters of the slots in use keeps probe runs short.
    if ((static_cast<mork_u8>(mBodyMap_Count) + 1) * 4 > (mBodyMap_Slots ? (mBodyMap_Mask + 1ull) * 3 : 0) &&
        !GrowSlots(ev))
        return false;
    Slot* slot = FindSlot(ev, ioAtom, inHash);
    // An occupied slot means an equal body: the new atom takes the old one's place and the counts
    // stay the same.
    if (!slot->mSlot_Atom) {
        ++mBodyMap_Count;
        ++mMap_Fill;
    }
    slot->mSlot_Hash = inHash;
    slot->mSlot_Atom = ioAtom;
    ++mMap_Seed;
    return !ev || ev->Good();
}

morkBookAtom* morkAtomBodyMap::GetAtomHashed(morkEnv* ev, const morkBookAtom* inAtom, mork_u4 inHash)
{
    if (BadMapTag(ev) || !inAtom)
        return nullptr;
    // inHash must be what BodyMapHash gives for inAtom, because members are stored under that
    // hash; any other value may miss an atom that is present.
    PlacePending(ev);
    const Slot* slot = FindSlot(ev, inAtom, inHash);
    return slot ? slot->mSlot_Atom : nullptr;
}
