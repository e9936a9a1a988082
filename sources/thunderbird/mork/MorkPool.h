// The constructors of the engine's records in a zone: row records, cell arrays and atoms.
#pragma once

#include "sources/thunderbird/mork/MorkAtom.h"
#include "sources/thunderbird/mork/MorkNode.h"

class morkZone;
struct morkRow;
struct morkCell;
struct morkFarBookAtom;

constexpr mork_derived morkDerived_kPool = MorkKind('p', 'l');

// Holds no zone of its own: the caller names one in each call and must use the zone that a row's
// cells came from when resizing that row, because the old run is freed into it.
class morkPool : public morkNode {
public:
    nsIMdbHeap* mPool_Heap = nullptr;  // heap of the handle frames (none are made in this system)
    void* mPool_UsedFrames = nullptr;
    void* mPool_FreeFrames = nullptr;
    mork_count mPool_UsedFramesCount = 0;
    mork_count mPool_FreeFramesCount = 0;

    morkPool(mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    morkPool(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    // Closes the node if it is still open.
    ~morkPool() override;

    morkRow* NewRowRecord(morkEnv* ev, morkZone* ioZone);
    void DiscardPiece(morkEnv* ev, void* ioPiece, morkZone* ioZone);
    morkCell* NewCells(morkEnv* ev, mork_size inCount, morkZone* ioZone);
    // Both resizing methods can replace mRow_Cells, so a morkCell pointer or reference held across
    // a call may dangle.
    bool AddRowCells(morkEnv* ev, morkRow* ioRow, mork_size inNewLength, morkZone* ioZone);
    bool CutRowCells(morkEnv* ev, morkRow* ioRow, mork_size inNewLength, morkZone* ioZone);
    // The atom makers return null when the zone yields no piece, and callers have to test for it.
    morkAtom* NewAnonAtom(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                          morkZone* ioZone);
    morkBookAtom* NewBookAtomCopy(morkEnv* ev, const morkFarBookAtom& inAtom, morkZone* ioZone);
    morkOidAtom* NewRowOidAtom(morkEnv* ev, const mdbOid& inOid, morkZone* ioZone);
    morkOidAtom* NewTableOidAtom(morkEnv* ev, const mdbOid& inOid, morkZone* ioZone);

protected:
    // Resets the frame fields, then lets the base class close its part.
    void CloseBody(morkEnv* ev) override;
};
