#include "sources/thunderbird/mork/MorkMap.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkEnv.h"

// Keys and values are mostly one pointer or one 32-bit id: copy those as single words.
static inline void MorkCopySlot(void* outTo, const void* inFrom, mork_size inSize)
{
    if (inSize == 8)
        std::memcpy(outTo, inFrom, 8);
    else if (inSize == 4)
        std::memcpy(outTo, inFrom, 4);
    else
        std::memcpy(outTo, inFrom, inSize);
}

morkMap::morkMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, mork_size inKeySize,
                 mork_size inValSize, mork_size inSlots, nsIMdbHeap* ioSlotHeap, bool inHoldChanges)
    : morkNode(ev, inUsage, ioNodeHeap)
{
    if (!ioSlotHeap) {
        MorkNodeError(ev, "nil pointer");
        return;
    }
    mMap_Heap = ioSlotHeap;
    mMap_FormKeySize = inKeySize;
    mMap_FormValSize = inValSize;
    mMap_HoldChanges = inHoldChanges ? 1 : 0;
    mMap_KeyIsIP = inKeySize == sizeof(void*);
    mMap_ValIsIP = inValSize == sizeof(void*);
    mork_size slots = inSlots;
    if (slots < morkMap_kMinSlots)
        slots = morkMap_kMinSlots;
    else if (slots > morkMap_kMaxSlots)
        slots = morkMap_kMaxSlots;
    OldArrays old;
    if (AllocArrays(ev, &old, slots))
        mMap_Tag = morkMap_kTag;
    if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kMap;
}

morkMap::~morkMap()
{
    if (IsOpenNode())
        CloseNode(nullptr);
    if (mMap_Keys || mMap_Assocs || mMap_Buckets)
        FreeArrays(nullptr);
}

void morkMap::CloseBody(morkEnv* ev)
{
    FreeArrays(ev);
    morkNode::CloseBody(ev);
}

bool morkMap::BadMapTag(morkEnv* ev) const
{
    if (GoodMap())
        return false;
    MorkNodeError(ev, "bad morkMap tag");
    return true;
}

void* morkMap::AllocZeroed(morkEnv* ev, mork_u8 inBytes)
{
    if (!mMap_Heap) {
        MorkNodeError(ev, "nil pointer");
        return nullptr;
    }
    void* block = nullptr;
    if (inBytes <= 0xFFFFFFFFull)
        mMap_Heap->Alloc(ev ? ev->AsMdbEnv() : nullptr, static_cast<mdb_size>(inBytes), &block);
    if (block)
        std::memset(block, 0, inBytes);
    return block;
}

bool morkMap::AllocArrays(morkEnv* ev, OldArrays* outOld, mork_u8 inSlots)
{
    // Every size is computed in 64 bits; a product beyond the heap's 32-bit sizes fails.
    auto* buckets = static_cast<morkLink*>(AllocZeroed(ev, inSlots * sizeof(morkLink)));
    morkAssoc* assocs = nullptr;
    if (mMap_Heap && inSlots * sizeof(morkAssoc) <= 0xFFFFFFFFull) {
        void* block = nullptr;
        mMap_Heap->Alloc(ev ? ev->AsMdbEnv() : nullptr, static_cast<mdb_size>(inSlots * sizeof(morkAssoc)), &block);
        assocs = static_cast<morkAssoc*>(block);
    }
    const mork_u8 valBytes = inSlots * mMap_FormValSize;
    const mork_u8 keyBytes = KeysInline() ? 0 : inSlots * mMap_FormKeySize;
    mork_u1* keys = keyBytes ? static_cast<mork_u1*>(AllocZeroed(ev, keyBytes)) : nullptr;
    mork_u1* vals = valBytes ? static_cast<mork_u1*>(AllocZeroed(ev, valBytes)) : nullptr;
    mork_change* changes =
        (mMap_HoldChanges && inSlots) ? static_cast<mork_change*>(AllocZeroed(ev, inSlots)) : nullptr;
    const bool ok = buckets && assocs && (keys || !keyBytes) && (vals || !valBytes) &&
                    (changes || !mMap_HoldChanges || !inSlots) && inSlots <= 0xFFFFFFFFull;
    if (!ok) {
        nsIMdbEnv* mev = ev ? ev->AsMdbEnv() : nullptr;
        if (mMap_Heap) {
            mMap_Heap->Free(mev, buckets);
            mMap_Heap->Free(mev, assocs);
            mMap_Heap->Free(mev, keys);
            mMap_Heap->Free(mev, vals);
            mMap_Heap->Free(mev, changes);
        }
        *outOld = OldArrays();
        return false;
    }
    outOld->keys = mMap_Keys;
    outOld->vals = mMap_Vals;
    outOld->assocs = mMap_Assocs;
    outOld->changes = mMap_Changes;
    outOld->buckets = mMap_Buckets;
    outOld->slots = mMap_Slots;
    ++mMap_Seed;
    mMap_Keys = keys;
    mMap_Vals = vals;
    mMap_Assocs = assocs;
    mMap_Changes = changes;
    mMap_Buckets = buckets;
    // The links are handed out in ascending order as they are needed (TakeFreeLink).
    mMap_FreeList = 0;
    mMap_Fresh = 0;
    mMap_Slots = static_cast<mork_count>(inSlots);
    return true;
}

morkAssoc* morkMap::TakeFreeLink()
{
    if (morkAssoc* assoc = AssocOf(mMap_FreeList)) {
        mMap_FreeList = assoc->mAssoc_Next;
        return assoc;
    }
    if (mMap_Assocs && mMap_Fresh < mMap_Slots)
        return &mMap_Assocs[mMap_Fresh++];
    return nullptr;
}

void morkMap::FreeOld(morkEnv* ev, const OldArrays& inOld)
{
    if (!mMap_Heap)
        return;
    nsIMdbEnv* mev = ev ? ev->AsMdbEnv() : nullptr;
    mMap_Heap->Free(mev, inOld.keys);
    mMap_Heap->Free(mev, inOld.vals);
    mMap_Heap->Free(mev, inOld.assocs);
    mMap_Heap->Free(mev, inOld.changes);
    mMap_Heap->Free(mev, inOld.buckets);
}

void morkMap::FreeArrays(morkEnv* ev)
{
    OldArrays current;
    current.keys = mMap_Keys;
    current.vals = mMap_Vals;
    current.assocs = mMap_Assocs;
    current.changes = mMap_Changes;
    current.buckets = mMap_Buckets;
    FreeOld(ev, current);
    mMap_Keys = nullptr;
    mMap_Vals = nullptr;
    mMap_Assocs = nullptr;
    mMap_Changes = nullptr;
    mMap_Buckets = nullptr;
    mMap_FreeList = 0;
    mMap_Fresh = 0;
    mMap_FormKeySize = 0;
    mMap_FormValSize = 0;
    mMap_HoldChanges = 0;
    mMap_DummyChange = 0;
    mMap_KeyIsIP = 0;
    mMap_ValIsIP = 0;
    mMap_Tag = 0;
    if (mNode_Access != morkAccess_kDead)
        MarkShut();
}

bool morkMap::Grow(morkEnv* ev)
{
    if (!mMap_Heap) {
        MorkNodeError(ev, "out of memory");
        return false;
    }
    OldArrays old;
    if (!AllocArrays(ev, &old, static_cast<mork_u8>(mMap_Slots) * 2))
        return false;
    if (old.keys)
        std::memcpy(mMap_Keys, old.keys, static_cast<size_t>(old.slots) * mMap_FormKeySize);
    if (old.vals && mMap_FormValSize)
        std::memcpy(mMap_Vals, old.vals, static_cast<size_t>(old.slots) * mMap_FormValSize);
    // Growth happens only when every slot is in use: the first old-slots links are the members.
    const bool keysInline = KeysInline();
    for (mork_count i = 0; i < old.slots; ++i) {
        morkAssoc* assoc = &mMap_Assocs[i];
        assoc->mAssoc_Hash = old.assocs[i].mAssoc_Hash;
        if (keysInline)
            assoc->mAssoc_Key = old.assocs[i].mAssoc_Key;
        morkLink* bucket = &mMap_Buckets[assoc->mAssoc_Hash % mMap_Slots];
        assoc->mAssoc_Next = *bucket;
        *bucket = i + 1;
    }
    mMap_Fresh = old.slots;
    ++mMap_Seed;
    FreeOld(ev, old);
    return true;
}

morkLink* morkMap::FindLink(morkEnv* ev, const void* inKey, mork_u4 inHash)
{
    morkLink* ref = &mMap_Buckets[inHash % mMap_Slots];
    while (*ref) {
        morkAssoc* assoc = &mMap_Assocs[*ref - 1];
        if (assoc->mAssoc_Hash == inHash && (mMap_HashIsKey || KeyEqual(ev, KeyAt(*ref - 1), inKey)))
            return ref;
        ref = &assoc->mAssoc_Next;
    }
    return nullptr;
}

void morkMap::GetKeyAndVal(mork_num inIndex, void* outKey, void* outVal)
{
    if (outKey)
        MorkCopySlot(outKey, KeyAt(inIndex), mMap_FormKeySize);
    if (outVal && mMap_FormValSize)
        MorkCopySlot(outVal, ValAt(inIndex), mMap_FormValSize);
}

bool morkMap::PutHashed(morkEnv* ev, const void* inKey, mork_u4 inHash, const void* inVal, void* outKey,
                        void* outVal, mork_change** outChange)
{
    if (BadMapTag(ev))
        return false;
    const mork_u4 hash = inHash;
    morkLink* ref = FindLink(ev, inKey, hash);
    morkAssoc* assoc = nullptr;
    const bool present = ref != nullptr;
    if (present) {
        assoc = AssocOf(*ref);
        if (outKey || outVal)
            GetKeyAndVal(IndexOf(assoc), outKey, outVal);
    } else {
        assoc = TakeFreeLink();
        if (!assoc && Grow(ev))
            assoc = TakeFreeLink();
        if (!assoc)
            return false;
        morkLink* bucket = &mMap_Buckets[hash % mMap_Slots];
        assoc->mAssoc_Next = *bucket;
        *bucket = LinkOf(assoc);
        ++mMap_Fill;
        ++mMap_Seed;
    }
    const mork_num i = IndexOf(assoc);
    assoc->mAssoc_Hash = hash;
    if (mMap_FormValSize && inVal)
        MorkCopySlot(ValAt(i), inVal, mMap_FormValSize);
    if (inKey)
        MorkCopySlot(KeySlot(i), inKey, mMap_FormKeySize);
    ++mMap_Seed;
    if (outChange)
        *outChange = ChangeAt(i);
    return present;
}

bool morkMap::GetHashed(morkEnv* ev, const void* inKey, mork_u4 inHash, void* outKey, void* outVal,
                        mork_change** outChange)
{
    if (BadMapTag(ev))
        return false;
    morkLink* ref = FindLink(ev, inKey, inHash);
    if (!ref)
        return false;
    const mork_num i = *ref - 1;
    GetKeyAndVal(i, outKey, outVal);
    if (outChange)
        *outChange = ChangeAt(i);
    return true;
}

bool morkMap::Cut(morkEnv* ev, const void* inKey, void* outKey, void* outVal, mork_change** outChange)
{
    if (BadMapTag(ev))
        return false;
    morkLink* ref = FindLink(ev, inKey, KeyHash(ev, inKey));
    if (!ref)
        return false;
    const morkLink link = *ref;
    morkAssoc* assoc = AssocOf(link);
    const mork_num i = link - 1;
    GetKeyAndVal(i, outKey, outVal);
    *ref = assoc->mAssoc_Next;
    assoc->mAssoc_Next = mMap_FreeList;
    mMap_FreeList = link;
    if (outChange)
        *outChange = ChangeAt(i);
    ++mMap_Seed;
    if (mMap_Fill)
        --mMap_Fill;
    else
        MorkNodeWarning(ev, "member count underflow");
    return true;
}

void morkMapIter::InitMapIter(morkEnv* ev, morkMap* ioMap)
{
    *this = morkMapIter();
    if (!ioMap) {
        MorkNodeError(ev, "nil pointer");
        return;
    }
    if (ioMap->BadMapTag(ev))
        return;
    mMapIter_Map = ioMap;
    mMapIter_Seed = ioMap->mMap_Seed;
}

bool morkMapIter::CheckMap(morkEnv* ev)
{
    if (!mMapIter_Map) {
        MorkNodeError(ev, "bad morkMap tag");
        MorkNodeError(ev, "nil morkMap instance");
        return false;
    }
    return !mMapIter_Map->BadMapTag(ev);
}

mork_change* morkMapIter::Here(void* outKey, void* outVal)
{
    const mork_num i = mMapIter_Map->IndexOf(mMapIter_Assoc);
    mMapIter_Map->GetKeyAndVal(i, outKey, outVal);
    return mMapIter_Map->ChangeAt(i);
}

bool morkMapIter::StartAtBucket(morkLink* inFrom)
{
    morkMap* map = mMapIter_Map;
    morkLink* end = map->mMap_Buckets + map->mMap_Slots;
    for (morkLink* bucket = inFrom; bucket < end; ++bucket) {
        if (*bucket) {
            mMapIter_Bucket = bucket;
            mMapIter_AssocRef = bucket;
            mMapIter_Assoc = map->AssocOf(*bucket);
            mMapIter_Next = map->AssocOf(mMapIter_Assoc->mAssoc_Next);
            return true;
        }
    }
    mMapIter_Assoc = nullptr;
    mMapIter_Next = nullptr;
    return false;
}

mork_change* morkMapIter::First(morkEnv* ev, void* outKey, void* outVal)
{
    if (!CheckMap(ev))
        return nullptr;
    mMapIter_Seed = mMapIter_Map->mMap_Seed;
    if (!StartAtBucket(mMapIter_Map->mMap_Buckets))
        return nullptr;
    return Here(outKey, outVal);
}

mork_change* morkMapIter::Next(morkEnv* ev, void* outKey, void* outVal)
{
    if (!CheckMap(ev))
        return nullptr;
    if (mMapIter_Seed != mMapIter_Map->mMap_Seed) {
        MorkNodeError(ev, "map iter out of sync");
        return nullptr;
    }
    if (!mMapIter_Assoc)
        return nullptr;
    if (mMapIter_Next) {
        // A reference that already points at the next member means the current one was cut.
        morkMap* map = mMapIter_Map;
        if (*mMapIter_AssocRef != map->LinkOf(mMapIter_Next))
            mMapIter_AssocRef = &mMapIter_Assoc->mAssoc_Next;
        mMapIter_Assoc = mMapIter_Next;
        mMapIter_Next = map->AssocOf(mMapIter_Assoc->mAssoc_Next);
        return Here(outKey, outVal);
    }
    if (!StartAtBucket(mMapIter_Bucket + 1))
        return nullptr;
    return Here(outKey, outVal);
}

mork_change* morkMapIter::CutHere(morkEnv* ev, void* outKey, void* outVal)
{
    if (!CheckMap(ev))
        return nullptr;
    morkMap* map = mMapIter_Map;
    if (mMapIter_Seed != map->mMap_Seed) {
        MorkNodeError(ev, "map iter out of sync");
        return nullptr;
    }
    morkAssoc* here = mMapIter_Assoc;
    if (!here || *mMapIter_AssocRef != map->LinkOf(here))
        return nullptr;
    const mork_num i = map->IndexOf(here);
    map->GetKeyAndVal(i, outKey, outVal);
    *mMapIter_AssocRef = map->LinkOf(mMapIter_Next);
    here->mAssoc_Next = map->mMap_FreeList;
    map->mMap_FreeList = map->LinkOf(here);
    mMapIter_Seed = ++map->mMap_Seed;
    if (map->mMap_Fill)
        --map->mMap_Fill;
    else
        MorkNodeWarning(ev, "member count underflow");
    return map->ChangeAt(i);
}

void morkCoil::InitCoil(morkEnv* ev, nsIMdbHeap* ioHeap)
{
    mBuf_Body = nullptr;
    mBuf_Fill = 0;
    mBlob_Size = 0;
    mText_Form = 0;
    mCoil_Heap = ioHeap;
    if (!ioHeap)
        MorkNodeError(ev, "nil pointer");
}

bool morkCoil::GrowCoil(morkEnv* ev, mork_size inNewSize)
{
    if (!mCoil_Heap) {
        MorkNodeError(ev, "nil pointer");
        return false;
    }
    mork_size size = mBuf_Body ? mBlob_Size : 0;
    if (mBuf_Fill > size) {
        MorkNodeWarning(ev, "mBuf_Fill > mBlob_Size");
        mBuf_Fill = size;
    }
    if (inNewSize > size) {
        void* body = nullptr;
        mCoil_Heap->Alloc(ev ? ev->AsMdbEnv() : nullptr, inNewSize, &body);
        if (body && MorkEnvGood(ev)) {
            if (mBuf_Body && size)
                std::memcpy(body, mBuf_Body, size);
            void* old = mBuf_Body;
            mBlob_Size = size = inNewSize;
            mBuf_Body = body;
            if (old)
                mCoil_Heap->Free(ev->AsMdbEnv(), old);
        } else if (body) {
            mCoil_Heap->Free(ev ? ev->AsMdbEnv() : nullptr, body);
        }
    }
    if (MorkEnvGood(ev) && size < inNewSize)
        ev->NewError("mBlob_Size < inNewSize");
    return MorkEnvGood(ev);
}

void morkCoil::CloseCoil(morkEnv* ev)
{
    void* body = mBuf_Body;
    nsIMdbHeap* heap = mCoil_Heap;
    mBuf_Body = nullptr;
    mCoil_Heap = nullptr;
    if (body && heap)
        heap->Free(ev ? ev->AsMdbEnv() : nullptr, body);
}
