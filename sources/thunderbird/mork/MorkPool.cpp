/*
 * Carves row records, cell arrays and atoms out of a morkZone that the caller passes to each call;
 * the pool keeps no list of what it made. Row records and atoms are pieces that stay until their
 * zone goes, while cell arrays are runs that can be handed back singly through FreeRun.
 * AddRowCells and CutRowCells resize a row's array, often by moving it to another run, and raise
 * mRow_Seed when they change it. A failed allocation comes back as null or false, with the row's
 * cells left as they were.
 */
#include "sources/thunderbird/mork/MorkPool.h"

#include <algorithm>
#include <cstring>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkZone.h"

// Cells per run that a row growing one cell at a time is given room for.
constexpr mork_u8 morkPool_kCellRoom = 4;

// Has no environment to report to, so a null slot heap raises no error and just leaves
// mNode_Derived without the pool's mark.
morkPool::morkPool(mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkNode(inUsage, ioNodeHeap), mPool_Heap(ioSlotHeap)
{
    if (ioSlotHeap)
        mNode_Derived = morkDerived_kPool;
}

morkPool::morkPool(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap)
    : morkNode(ev, inUsage, ioNodeHeap), mPool_Heap(ioSlotHeap)
{
    if (!ioSlotHeap)
        MorkNodeError(ev, "nil pointer");
    else if (MorkEnvGood(ev))
        mNode_Derived = morkDerived_kPool;
}

morkPool::~morkPool()
{
    // Closing has to happen here: once this destructor has finished, a virtual call on the object
    // no longer reaches morkPool::CloseBody. The test skips a node that was closed earlier.
    if (IsOpenNode())
        CloseNode(nullptr);
}

void morkPool::CloseBody(morkEnv* ev)
{
    // No handle frames are ever made, so both frame lists are empty.
    mPool_UsedFrames = nullptr;
    mPool_FreeFrames = nullptr;
    mPool_UsedFramesCount = 0;
    mPool_FreeFramesCount = 0;
    morkNode::CloseBody(ev);
}

// The piece is only zeroed and no constructor runs, so the record has no tag, oid or space until
// morkRow::SetUpRow fills it in.
morkRow* morkPool::NewRowRecord(morkEnv* ev, morkZone* ioZone)
{
    void* piece = ioZone->NewPiece(ev, sizeof(morkRow));
    if (piece)
        std::memset(piece, 0, sizeof(morkRow));
    return static_cast<morkRow*>(piece);
}

void morkPool::DiscardPiece(morkEnv* ev, void* ioPiece, morkZone*)
{
    // Pieces go back only with their zone.
    if (!ioPiece)
        MorkNodeWarning(ev, "nil pointer");
}

// Zeroed cells have a null atom, which lets callers store an atom without first releasing an old
// one. A count of 0 gives null without touching the zone, so null means failure only for a nonzero
// count.
morkCell* morkPool::NewCells(morkEnv* ev, mork_size inCount, morkZone* ioZone)
{
    if (!inCount)
        return nullptr;
    // Widened before multiplying, so a large count cannot wrap to a small run.
    const mork_u8 bytes = static_cast<mork_u8>(inCount) * sizeof(morkCell);
    void* run = ioZone->NewRun(ev, bytes);
    if (run)
        std::memset(run, 0, bytes);
    return static_cast<morkCell*>(run);
}

// Grows the row to inNewLength cells, with the added cells zeroed at the end. A length the row
// already has or exceeds changes nothing and succeeds while the environment is good. Growth may
// move the array, so cell pointers taken earlier must be fetched again.
bool morkPool::AddRowCells(morkEnv* ev, morkRow* ioRow, mork_size inNewLength, morkZone* ioZone)
{
    if (MorkEnvGood(ev) && ioRow->mRow_Length < inNewLength && inNewLength) {
        if (inNewLength > morkRow_kMaxLength) {
            ev->NewError("mRow_Length over max");
            return false;
        }
        morkCell* old = ioRow->mRow_Cells;
        const mork_size kept = old ? ioRow->mRow_Length : 0;
        // A run left with room by an earlier one-cell growth takes the new cells in place.
        if (old && morkZone::RunSize(old) >= static_cast<mork_u8>(inNewLength) * sizeof(morkCell)) {
            std::memset(static_cast<void*>(old + kept), 0, (inNewLength - kept) * sizeof(morkCell));
            ++ioRow->mRow_Seed;
            ioRow->mRow_Length = static_cast<mork_u2>(inNewLength);
            return MorkEnvGood(ev);
        }
        // Rows set cell by cell grow by one cell at a time: room for up to four cells per run
        // saves most copies for at most three unused cells per row.
        mork_u8 room = inNewLength;
        // Going from 4 cells to 5 asks for (5 + 3) / 4 * 4 = 8, so lengths 6 to 8 can then be
        // reached in place. A jump such as 0 to 3 gets exactly 3. The cap keeps the rounding from
        // passing the longest permitted row.
        if (inNewLength == kept + 1)
            room = std::min<mork_u8>((inNewLength + morkPool_kCellRoom - 1) / morkPool_kCellRoom * morkPool_kCellRoom,
                                    morkRow_kMaxLength);
        // The old cells are copied over the new run's start; only its tail needs clearing.
        auto* cells = static_cast<morkCell*>(ioZone->NewRun(ev, room * sizeof(morkCell)));
        if (cells) {
            if (kept)
                std::memcpy(static_cast<void*>(cells), old, kept * sizeof(morkCell));
            // Clears the spare room as well as the new cells, since the run is not cleared by this
            // method before use.
            std::memset(static_cast<void*>(cells + kept), 0, (room - kept) * sizeof(morkCell));
            ++ioRow->mRow_Seed;
            ioRow->mRow_Cells = cells;
            ioRow->mRow_Length = static_cast<mork_u2>(inNewLength);
            // Freed last, because the copy above reads it. The atoms' use counts stay as they are:
            // the copied pointers replace the old ones one for one.
            if (old)
                ioZone->FreeRun(ev, old);
        }
    }
    return MorkEnvGood(ev) && ioRow->mRow_Length >= inNewLength;
}

// Shortens the row from its end. A nonzero length releases the atoms of the cells cut off, but a
// length of 0 drops the array without touching any atom, so the caller must have released or moved
// those uses before.
bool morkPool::CutRowCells(morkEnv* ev, morkRow* ioRow, mork_size inNewLength, morkZone* ioZone)
{
    if (MorkEnvGood(ev) && ioRow->mRow_Length > inNewLength) {
        morkCell* old = ioRow->mRow_Cells;
        if (inNewLength > 0) {
            morkCell* cells = NewCells(ev, inNewLength, ioZone);
            // If no run could be had, the row and its atoms are still untouched and the length
            // test at the end returns false.
            if (cells) {
                std::memcpy(static_cast<void*>(cells), old, inNewLength * sizeof(morkCell));
                // Uses are dropped only after the new run exists, and before the old run, which is
                // still being read here, is freed.
                for (mork_size i = inNewLength; i < ioRow->mRow_Length; ++i)
                    if (old[i].mCell_Atom)
                        old[i].SetCellAtom(ev, nullptr);
                ++ioRow->mRow_Seed;
                ioRow->mRow_Cells = cells;
                ioRow->mRow_Length = static_cast<mork_u2>(inNewLength);
                ioZone->FreeRun(ev, old);
            }
        } else {
            ++ioRow->mRow_Seed;
            ioRow->mRow_Cells = nullptr;
            ioRow->mRow_Length = 0;
            if (old)
                ioZone->FreeRun(ev, old);
        }
    }
    return MorkEnvGood(ev) && ioRow->mRow_Length <= inNewLength;
}

morkAtom* morkPool::NewAnonAtom(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                                morkZone* ioZone)
{
    // The small layout has no place for a form, so it serves only form 0 with up to 255 bytes. A
    // 256-byte body, or a 3-byte body with a nonzero form, takes the big layout. The same split is
    // made for book atoms.
    if (inForm == 0 && inLength <= 255) {
        auto* atom = static_cast<morkWeeAnonAtom*>(ioZone->NewPiece(ev, sizeof(morkWeeAnonAtom) + inLength + 1));
        if (atom)
            atom->InitSmallAnonAtom(ev, inBytes, inLength);
        return atom;
    }
    auto* atom = static_cast<morkBigAnonAtom*>(
        ioZone->NewPiece(ev, static_cast<mork_u8>(sizeof(morkBigAnonAtom)) + inLength + 1));
    if (atom)
        atom->InitBigAnonAtom(ev, inBytes, inLength, inForm);
    return atom;
}

// Makes a lasting atom from the caller's far atom, with the same body, space and id. Entering it
// in a space's maps is not done in this method.
morkBookAtom* morkPool::NewBookAtomCopy(morkEnv* ev, const morkFarBookAtom& inAtom, morkZone* ioZone)
{
    const mork_size length = inAtom.mFarBookAtom_Size;
    if (inAtom.mFarBookAtom_Form == 0 && length <= 255) {
        auto* atom = static_cast<morkWeeBookAtom*>(ioZone->NewPiece(ev, sizeof(morkWeeBookAtom) + length + 1));
        if (atom)
            atom->InitSmallBookAtom(ev, inAtom.mFarBookAtom_Body, length, inAtom.mBookAtom_Space,
                                    inAtom.mBookAtom_Id);
        return atom;
    }
    // The size sum is widened first so that a length near the 32-bit limit cannot wrap.
    auto* atom = static_cast<morkBigBookAtom*>(
        ioZone->NewPiece(ev, static_cast<mork_u8>(sizeof(morkBigBookAtom)) + length + 1));
    if (atom)
        atom->InitBigBookAtom(ev, inAtom.mFarBookAtom_Body, length, inAtom.mFarBookAtom_Form,
                              inAtom.mBookAtom_Space, inAtom.mBookAtom_Id);
    return atom;
}

static morkOidAtom* MorkNewOidAtom(morkEnv* ev, const mdbOid& inOid, morkZone* ioZone, mork_u1 inKind)
{
    auto* atom = static_cast<morkOidAtom*>(ioZone->NewPiece(ev, sizeof(morkOidAtom)));
    if (atom) {
        // No constructor runs on the piece and it is not zeroed here, so each header field is set
        // by hand. The use count starts at 0 and rises when a cell takes the atom.
        atom->mAtom_Kind = inKind;
        atom->mAtom_CellUses = 0;
        atom->mAtom_Change = 0;
        atom->mAtom_Size = 0;
        atom->mOidAtom_Oid = inOid;
    }
    return atom;
}

morkOidAtom* morkPool::NewRowOidAtom(morkEnv* ev, const mdbOid& inOid, morkZone* ioZone)
{
    return MorkNewOidAtom(ev, inOid, ioZone, morkAtom_kKindRowOid);
}

morkOidAtom* morkPool::NewTableOidAtom(morkEnv* ev, const mdbOid& inOid, morkZone* ioZone)
{
    return MorkNewOidAtom(ev, inOid, ioZone, morkAtom_kKindTableOid);
}
