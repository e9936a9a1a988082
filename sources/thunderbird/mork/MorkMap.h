// The one generic hash map of the engine: fixed-size keys and values in parallel arrays that are
// allocated once per slot count, members chained through an array of links; hashing and key
// equality come from the subclass.
#pragma once

#include "sources/thunderbird/mork/MorkNode.h"

constexpr mork_u4 morkMap_kTag = 0x6D4D6150;
constexpr mork_derived morkDerived_kMap = MorkKind('M', 'p');
constexpr mork_count morkMap_kMinSlots = 3;
constexpr mork_count morkMap_kMaxSlots = 0x20000;

// A link word names a member by its index + 1; 0 ends a chain or the free list. Links of 32 bits
// keep a map's bucket and link arrays at half the size of pointers (a map has at most 2^32 slots).
using morkLink = mork_u4;

// A member's link, beside the member's key hash and, for keys of at most eight bytes (every map of
// the engine), the key itself: a chain walk reads one 16-byte record per member, compares hashes
// before keys, and growth rehashes without reaching the objects that pointer keys point to.
struct morkAssoc {
    morkLink mAssoc_Next;
    mork_u4 mAssoc_Hash;
    mork_u8 mAssoc_Key;
};
constexpr mork_size morkAssoc_kInlineKeySize = sizeof(mork_u8);

class morkMap : public morkNode {
public:
    nsIMdbHeap* mMap_Heap = nullptr;
    mork_u4 mMap_Tag = 0;
    mork_size mMap_FormKeySize = 0;
    mork_size mMap_FormValSize = 0;
    mork_u1 mMap_HoldChanges = 0;
    mork_change mMap_DummyChange = 0;
    mork_u1 mMap_KeyIsIP = 0;
    mork_u1 mMap_ValIsIP = 0;
    // Set by maps whose hash is the whole key (an id): equal hashes are equal keys, so a lookup
    // never reads the member to compare it, which for keys that point at atoms or beads saves a
    // load from memory far from the map per probe.
    mork_u1 mMap_HashIsKey = 0;
    mork_seed mMap_Seed = 0;
    mork_count mMap_Slots = 0;
    mork_fill mMap_Fill = 0;
    mork_u1* mMap_Keys = nullptr;
    mork_u1* mMap_Vals = nullptr;
    morkAssoc* mMap_Assocs = nullptr;
    mork_change* mMap_Changes = nullptr;
    morkLink* mMap_Buckets = nullptr;
    // Links given back by cuts, most recent first; links never used yet follow from index
    // mMap_Fresh in ascending order, so together they are the free list of ascending links a new
    // array starts with, without writing every link of a new array before it is needed.
    morkLink mMap_FreeList = 0;
    mork_count mMap_Fresh = 0;

    morkMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, mork_size inKeySize, mork_size inValSize,
            mork_size inSlots, nsIMdbHeap* ioSlotHeap, bool inHoldChanges);
    ~morkMap() override;

    virtual bool KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey) = 0;
    virtual mork_u4 KeyHash(morkEnv* ev, const void* inKey) = 0;

    bool Put(morkEnv* ev, const void* inKey, const void* inVal, void* outKey, void* outVal,
             mork_change** outChange)
    {
        return !BadMapTag(ev) && PutHashed(ev, inKey, KeyHash(ev, inKey), inVal, outKey, outVal, outChange);
    }
    bool Get(morkEnv* ev, const void* inKey, void* outKey, void* outVal, mork_change** outChange)
    {
        return !BadMapTag(ev) && GetHashed(ev, inKey, KeyHash(ev, inKey), outKey, outVal, outChange);
    }
    // Put and Get with the key's hash already known (it must equal KeyHash of the key), so a
    // caller that looks a key up and then adds it hashes it once. The map tag is checked by Put
    // and Get; these check it again only in the cheap form.
    bool PutHashed(morkEnv* ev, const void* inKey, mork_u4 inHash, const void* inVal, void* outKey, void* outVal,
                   mork_change** outChange);
    bool GetHashed(morkEnv* ev, const void* inKey, mork_u4 inHash, void* outKey, void* outVal,
                   mork_change** outChange);
    bool Cut(morkEnv* ev, const void* inKey, void* outKey, void* outVal, mork_change** outChange);
    morkLink* FindLink(morkEnv* ev, const void* inKey, mork_u4 inHash);

    bool GoodMap() const { return IsNode() && mMap_Tag == morkMap_kTag; }
    bool BadMapTag(morkEnv* ev) const;
    mork_num IndexOf(const morkAssoc* inAssoc) const { return static_cast<mork_num>(inAssoc - mMap_Assocs); }
    morkAssoc* AssocOf(morkLink inLink) const { return inLink ? mMap_Assocs + (inLink - 1) : nullptr; }
    morkLink LinkOf(const morkAssoc* inAssoc) const { return inAssoc ? IndexOf(inAssoc) + 1 : 0; }
    const void* KeyAt(mork_num inIndex) const
    {
        if (!mMap_Keys)
            return &mMap_Assocs[inIndex].mAssoc_Key;
        return mMap_Keys + static_cast<size_t>(inIndex) * mMap_FormKeySize;
    }
    void* KeySlot(mork_num inIndex) { return const_cast<void*>(KeyAt(inIndex)); }
    void* ValAt(mork_num inIndex) { return mMap_Vals + static_cast<size_t>(inIndex) * mMap_FormValSize; }
    mork_change* ChangeAt(mork_num inIndex)
    {
        return mMap_Changes ? mMap_Changes + inIndex : &mMap_DummyChange;
    }
    void GetKeyAndVal(mork_num inIndex, void* outKey, void* outVal);
    void FreeArrays(morkEnv* ev);

protected:
    void CloseBody(morkEnv* ev) override;

private:
    struct OldArrays {
        mork_u1* keys = nullptr;
        mork_u1* vals = nullptr;
        morkAssoc* assocs = nullptr;
        mork_change* changes = nullptr;
        morkLink* buckets = nullptr;
        mork_count slots = 0;
    };
    bool AllocArrays(morkEnv* ev, OldArrays* outOld, mork_u8 inSlots);
    bool KeysInline() const { return mMap_FormKeySize <= morkAssoc_kInlineKeySize; }
    morkAssoc* TakeFreeLink();
    void* AllocZeroed(morkEnv* ev, mork_u8 inBytes);
    void FreeOld(morkEnv* ev, const OldArrays& inOld);
    bool Grow(morkEnv* ev);
};

// Walks a map in bucket order; survives the removal of its own current member.
class morkMapIter {
public:
    morkMap* mMapIter_Map = nullptr;
    mork_seed mMapIter_Seed = 0;
    morkLink* mMapIter_Bucket = nullptr;
    morkLink* mMapIter_AssocRef = nullptr;
    morkAssoc* mMapIter_Assoc = nullptr;
    morkAssoc* mMapIter_Next = nullptr;

    morkMapIter() = default;
    morkMapIter(morkEnv* ev, morkMap* ioMap) { InitMapIter(ev, ioMap); }
    void InitMapIter(morkEnv* ev, morkMap* ioMap);
    mork_change* First(morkEnv* ev, void* outKey, void* outVal);
    mork_change* Next(morkEnv* ev, void* outKey, void* outVal);
    mork_change* CutHere(morkEnv* ev, void* outKey, void* outVal);

private:
    bool CheckMap(morkEnv* ev);
    mork_change* Here(void* outKey, void* outVal);
    bool StartAtBucket(morkLink* inFrom);
};

// A growable byte buffer owned by whoever embeds it (the parser and the spools).
struct morkCoil {
    void* mBuf_Body = nullptr;
    mork_fill mBuf_Fill = 0;
    mork_size mBlob_Size = 0;
    mork_cscode mText_Form = 0;
    nsIMdbHeap* mCoil_Heap = nullptr;

    void InitCoil(morkEnv* ev, nsIMdbHeap* ioHeap);
    bool GrowCoil(morkEnv* ev, mork_size inNewSize);
    void CloseCoil(morkEnv* ev);
};
