// The arena of a store: header-less pieces that live until the zone closes (row records, atoms)
// and runs that carry their size (cell arrays), recycled through free lists by size.
#pragma once

#include "sources/thunderbird/mork/MorkNode.h"

constexpr mork_derived morkDerived_kZone = MorkKind('Z', 'n');
constexpr mork_u8 morkZone_kNewSlabSize = 0x10000;  // 65536 data bytes per ordinary slab
constexpr mork_u8 morkZone_kMaxCachedRun = 4096;
constexpr mork_u8 morkZone_kBuckets = 256;
constexpr mork_u8 morkZone_kRoundSize = 16;
// Pieces hold pointers, so they are kept at pointer alignment.
constexpr mork_u8 morkZone_kPieceAlign = 8;

struct morkSlab {
    morkSlab* mSlab_Next;
    mork_u8 mSlab_Size;  // data bytes requested for the slab
    mork_u1* Data() { return reinterpret_cast<mork_u1*>(this + 1); }
};

// A run is a 64-bit size word followed by its body; a freed run links through its size word.
union morkRunHead {
    mork_u8 mRun_Size;
    morkRunHead* mRun_Next;
};

class morkZone : public morkNode, public nsIMdbHeap {
public:
    nsIMdbHeap* mZone_Heap = nullptr;
    morkSlab* mZone_SlabList = nullptr;
    morkRunHead* mZone_OldRuns = nullptr;
    mork_u1* mZone_At = nullptr;
    mork_u8 mZone_AtSize = 0;
    morkRunHead* mZone_FreeRuns[morkZone_kBuckets + 1] = {};

    morkZone(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioZoneHeap);
    ~morkZone() override;

    void* NewRun(morkEnv* ev, mork_u8 inSize);
    void FreeRun(morkEnv* ev, void* ioRunBody);
    void* NewPiece(morkEnv* ev, mork_u8 inSize);
    static mork_u8 RunSize(const void* inRunBody)
    {
        return static_cast<const morkRunHead*>(inRunBody)[-1].mRun_Size & 0xFFFFFFFFu;
    }

    // nsIMdbHeap: Alloc and Free are NewRun and FreeRun.
    mdb_err Alloc(nsIMdbEnv* ev, mdb_size inSize, void** outBlock) override;
    mdb_err Free(nsIMdbEnv* ev, void* inBlock) override;
    mork_u8 GetUsedSize() override { return mZone_Heap ? mZone_Heap->GetUsedSize() : 0; }

protected:
    void CloseBody(morkEnv* ev) override;

private:
    bool CheckZone(morkEnv* ev) const;
    void* CarvePiece(morkEnv* ev, mork_u8 inSize);
    morkSlab* NewSlab(morkEnv* ev, mork_u8 inSize);
};
