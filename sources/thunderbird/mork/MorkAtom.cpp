/*
 * Builds atoms in memory their caller supplies, counts the cells that use them, and reads their
 * bytes back. Stored atoms carry their body directly behind the struct, while a far atom only
 * points at bytes held elsewhere and serves as a lookup template. MorkAtomBytes hides the layouts
 * of the stored kinds, and BookBody adds the far kind for hashing and comparing. The kind byte
 * decides which struct an atom is cast to, so the init methods must set it correctly before any
 * reader runs.
 */
#include "sources/thunderbird/mork/MorkAtom.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkEnv.h"

void morkAtom::AddCellUse()
{
    // The count sticks at 127: an atom that reaches it can no longer be counted down, because the
    // true number of uses is lost.
    if (mAtom_CellUses < morkAtom_kMaxCellUses)
        ++mAtom_CellUses;
}

mork_u1 morkAtom::CutCellUse(morkEnv* ev)
{
    // Returns the uses left, so 0 tells the caller that no cell holds the atom. Counts of 127 and
    // above, including the permanent 255, stay unchanged.
    if (mAtom_CellUses == 0)
        MorkNodeWarning(ev, "mAtom_CellUses underflow");
    else if (mAtom_CellUses < morkAtom_kMaxCellUses)
        --mAtom_CellUses;
    return mAtom_CellUses;
}

// The bytes, length and form of an atom with a body of its own.
static bool MorkAtomBytes(const morkAtom* inAtom, const mork_u1** outBody, mork_size* outSize, mork_cscode* outForm)
{
    if (!inAtom)
        return false;
    switch (inAtom->mAtom_Kind) {
    case morkAtom_kKindWeeAnon: {
        // The body starts right after the struct, at a + 1, so the cast must match the kind or the
        // bytes would be read from the wrong offset.
        auto* a = static_cast<const morkWeeAnonAtom*>(inAtom);
        *outBody = reinterpret_cast<const mork_u1*>(a + 1);
        *outSize = a->mAtom_Size;
        *outForm = 0;
        // Wee atoms have no field for a form, so theirs reads as 0.
        return true;
    }
    case morkAtom_kKindBigAnon: {
        auto* a = static_cast<const morkBigAnonAtom*>(inAtom);
        *outBody = reinterpret_cast<const mork_u1*>(a + 1);
        *outSize = a->mBigAnonAtom_Size;
        *outForm = a->mBigAnonAtom_Form;
        return true;
    }
    case morkAtom_kKindWeeBook: {
        auto* a = static_cast<const morkWeeBookAtom*>(inAtom);
        *outBody = a->Body();
        *outSize = a->mAtom_Size;
        *outForm = 0;
        return true;
    }
    case morkAtom_kKindBigBook: {
        auto* a = static_cast<const morkBigBookAtom*>(inAtom);
        *outBody = a->Body();
        *outSize = a->mBigBookAtom_Size;
        *outForm = a->mBigBookAtom_Form;
        return true;
    }
    // Far atoms land here too, as do the oid kinds, which have no byte body. BookBody handles far
    // atoms before it calls this function.
    default:
        return false;
    }
}

bool morkAtom::AtomAsYarn(const morkAtom* inAtom, mdbYarn* outYarn)
{
    outYarn->mYarn_More = 0;
    outYarn->mYarn_Form = 0;
    const mork_u1* body = nullptr;
    mork_size size = 0;
    mork_cscode form = 0;
    if (!MorkAtomBytes(inAtom, &body, &size, &form)) {
        outYarn->mYarn_Buf = nullptr;
        outYarn->mYarn_Fill = 0;
        outYarn->mYarn_Size = 0;
        return false;
    }
    // The yarn borrows the atom's own memory. It is valid only while the atom lives, and its
    // holder must not write through it or free it, although the const is cast away.
    outYarn->mYarn_Buf = const_cast<mork_u1*>(body);
    outYarn->mYarn_Fill = size;
    outYarn->mYarn_Size = size;
    outYarn->mYarn_Form = form;
    return true;
}

bool morkAtom::CopyAtomToYarn(const morkAtom* inAtom, mdbYarn* outYarn)
{
    outYarn->mYarn_More = 0;
    const mork_u1* body = nullptr;
    mork_size length = 0;
    mork_cscode form = 0;
    if (!MorkAtomBytes(inAtom, &body, &length, &form)) {
        outYarn->mYarn_Fill = 0;
        outYarn->mYarn_Form = 0;
        return false;
    }
    // The yarn's owner may enlarge the buffer. mYarn_Size is read again below, since the callback
    // may give less than asked or nothing.
    if (length > outYarn->mYarn_Size && outYarn->mYarn_Grow)
        outYarn->mYarn_Grow(outYarn, length);
    mork_size copy = length;
    // A ten-byte atom copied into a four-byte buffer that cannot grow gives mYarn_Fill 4 and
    // mYarn_More 6. Being cut short still returns true, so callers must look at mYarn_More.
    if (copy > outYarn->mYarn_Size) {
        outYarn->mYarn_More = length - outYarn->mYarn_Size;
        copy = outYarn->mYarn_Size;
    }
    // Without a buffer no bytes are copied and the fill is 0, whatever size the yarn claims.
    if (!outYarn->mYarn_Buf)
        copy = 0;
    if (copy)
        std::memcpy(outYarn->mYarn_Buf, body, copy);
    outYarn->mYarn_Fill = copy;
    outYarn->mYarn_Form = form;
    return true;
}

mork_aid morkAtom::BookAtomId(const morkAtom* inAtom)
{
    // Id 0 means no book atom, which works because the book init methods refuse a zero id.
    if (inAtom && inAtom->IsBook())
        return static_cast<const morkBookAtom*>(inAtom)->mBookAtom_Id;
    return 0;
}

mork_scope morkAtom::BookAtomScope(morkEnv* ev, const morkAtom* inAtom)
{
    if (!inAtom || !inAtom->IsBook())
        return 0;
    morkAtomSpace* space = static_cast<const morkBookAtom*>(inAtom)->mBookAtom_Space;
    // The space's own kind is tested before its scope is used. A null space is reported as an
    // error, unlike an atom that is not a book atom, which just gives 0.
    if (space && space->IsAtomSpace())
        return space->SpaceScope();
    MorkNodeError(ev, "non morkAtomSpace");
    return 0;
}

void morkAtom::ReportBadAtomKind(morkEnv* ev)
{
    MorkNodeError(ev, "bad mAtom_Kind");
}

void morkWeeAnonAtom::InitSmallAnonAtom(morkEnv* ev, const void* inBytes, mork_size inLength)
{
    // The kind stays 0 until the checks pass, so a refused atom matches none of the kinds.
    mAtom_Kind = 0;
    mAtom_Change = 0;
    // mAtom_Size is a single byte, so 255 is the longest body this form can record; 256 would be
    // stored as 0.
    if (inLength >= 256) {
        MorkNodeError(ev, "atom mAtom_Size overflow");
        return;
    }
    mAtom_Kind = morkAtom_kKindWeeAnon;
    mAtom_CellUses = 0;
    mAtom_Size = static_cast<mork_u1>(inLength);
    if (inLength && inBytes)
        std::memcpy(Body(), inBytes, inLength);
    // A zero byte follows the body and is not counted in the size, so the caller must provide
    // inLength + 1 bytes behind the struct.
    Body()[inLength] = 0;
}

void morkBigAnonAtom::InitBigAnonAtom(morkEnv*, const void* inBytes, mork_size inLength, mork_cscode inForm)
{
    mAtom_Kind = morkAtom_kKindBigAnon;
    mAtom_Change = 0;
    mAtom_CellUses = 0;
    // The one-byte size is unused in this form; the real length goes into mBigAnonAtom_Size.
    mAtom_Size = 0;
    mBigAnonAtom_Form = inForm;
    mBigAnonAtom_Size = inLength;
    if (inLength && inBytes)
        std::memcpy(Body(), inBytes, inLength);
    Body()[inLength] = 0;
}

static bool MorkBookAtomChecks(morkEnv* ev, morkAtomSpace* ioSpace, mork_aid inAid)
{
    // Shared by the three book init methods, which leave the kind at 0 when this fails.
    if (!ioSpace) {
        MorkNodeError(ev, "nil pointer");
        return false;
    }
    if (!inAid) {
        MorkNodeError(ev, "zero atom ID");
        return false;
    }
    return true;
}

void morkWeeBookAtom::InitSmallBookAtom(morkEnv* ev, const void* inBytes, mork_size inLength,
                                        morkAtomSpace* ioSpace, mork_aid inAid)
{
    mAtom_Kind = 0;
    mAtom_Change = 0;
    if (!MorkBookAtomChecks(ev, ioSpace, inAid))
        return;
    if (inLength >= 256) {
        MorkNodeError(ev, "atom mAtom_Size overflow");
        return;
    }
    mAtom_Kind = morkAtom_kKindWeeBook;
    // A new atom starts with no uses; cells add theirs through AddCellUse.
    mAtom_CellUses = 0;
    mBookAtom_Space = ioSpace;
    mBookAtom_Id = inAid;
    mAtom_Size = static_cast<mork_u1>(inLength);
    if (inLength && inBytes)
        std::memcpy(Body(), inBytes, inLength);
    Body()[inLength] = 0;
}

void morkBigBookAtom::InitBigBookAtom(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                                      morkAtomSpace* ioSpace, mork_aid inAid)
{
    mAtom_Kind = 0;
    mAtom_Change = 0;
    if (!MorkBookAtomChecks(ev, ioSpace, inAid))
        return;
    mAtom_Kind = morkAtom_kKindBigBook;
    mAtom_CellUses = 0;
    mAtom_Size = 0;
    mBookAtom_Space = ioSpace;
    mBookAtom_Id = inAid;
    mBigBookAtom_Form = inForm;
    mBigBookAtom_Size = inLength;
    if (inLength && inBytes)
        std::memcpy(Body(), inBytes, inLength);
    Body()[inLength] = 0;
}

void morkFarBookAtom::InitFarBookAtom(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                                      morkAtomSpace* ioSpace, mork_aid inAid)
{
    mAtom_Kind = 0;
    mAtom_Change = 0;
    if (!MorkBookAtomChecks(ev, ioSpace, inAid))
        return;
    mAtom_Kind = morkAtom_kKindFarBook;
    mAtom_CellUses = 0;
    mAtom_Size = 0;
    mBookAtom_Space = ioSpace;
    mBookAtom_Id = inAid;
    mFarBookAtom_Form = inForm;
    mFarBookAtom_Size = inLength;
    // Only the pointer is kept, so the caller's bytes must outlive the probe.
    mFarBookAtom_Body = static_cast<const mork_u1*>(inBytes);
}

void morkBookAtom::InitIdProbe(mork_aid inAid)
{
    // The wee kind makes the probe pass as a book atom, but it has neither a body nor a space. It
    // is fit for a search by id, not by body.
    mAtom_Kind = morkAtom_kKindWeeBook;
    mAtom_CellUses = 0;
    mAtom_Change = 0;
    mAtom_Size = 0;
    mBookAtom_Space = nullptr;
    mBookAtom_Id = inAid;
}

bool morkBookAtom::BookBody(const mork_u1** outBody, mork_size* outSize, mork_cscode* outForm) const
{
    // Far atoms must be tested first, because IsBook covers only the two stored book kinds.
    if (IsFarBook()) {
        auto* far = static_cast<const morkFarBookAtom*>(this);
        *outBody = far->mFarBookAtom_Body;
        *outSize = far->mFarBookAtom_Size;
        *outForm = far->mFarBookAtom_Form;
        return true;
    }
    if (IsBook())
        return MorkAtomBytes(this, outBody, outSize, outForm);
    return false;
}

mork_u4 morkBookAtom::BodyHash(morkEnv* ev) const
{
    const mork_u1* body = nullptr;
    mork_size size = 0;
    mork_cscode form = 0;
    if (!BookBody(&body, &size, &form)) {
        MorkNodeError(ev, "non morkBookAtom");
        return 0;
    }
    mork_u4 hash = 0;
    for (mork_size i = 0; i < size && body; ++i) {
        hash = (hash << 4) + body[i];
        // The top four bits are folded into bits 4 to 7 and then cleared, so the result stays
        // below 0x10000000. For the bytes 0x61 0x62 nothing is folded: 0x61, then 0x610 + 0x62 =
        // 0x672.
        const mork_u4 top = hash & 0xF0000000u;
        if (top)
            hash = hash ^ (top >> 24) ^ top;
    }
    return hash;
}

mork_u4 morkBookAtom::BodyMapHash(morkEnv* ev) const
{
    const mork_u1* body = nullptr;
    mork_size size = 0;
    mork_cscode form = 0;
    if (!BookBody(&body, &size, &form)) {
        MorkNodeError(ev, "non morkBookAtom");
        return 0;
    }
    // An empty body hashes to this start value. The form is left out, so equal bytes with
    // different forms share a hash and SameBody has to tell them apart.
    mork_u4 hash = 0x811C9DC5u;
    for (mork_size i = 0; i < size && body; ++i) {
        hash ^= body[i];
        hash *= 0x01000193u;
    }
    return hash;
}

bool morkBookAtom::SameBody(morkEnv* ev, const morkBookAtom* inOther) const
{
    const mork_u1* body = nullptr;
    const mork_u1* otherBody = nullptr;
    mork_size size = 0, otherSize = 0;
    mork_cscode form = 0, otherForm = 0;
    if (!inOther || !BookBody(&body, &size, &form) || !inOther->BookBody(&otherBody, &otherSize, &otherForm)) {
        MorkNodeError(ev, "non morkBookAtom");
        return false;
    }
    if (size != otherSize)
        return false;
    // Two empty bodies are equal whatever their forms, as this returns before the forms are
    // compared.
    if (size == 0)
        return true;
    // The same bytes under another form are a different value and must not share an atom.
    if (!body || !otherBody || form != otherForm)
        return false;
    return std::memcmp(body, otherBody, size) == 0;
}
