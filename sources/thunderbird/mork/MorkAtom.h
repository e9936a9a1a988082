// Atoms: the value records that cells point to. Every atom starts with four bytes (kind, cell
// uses, change, small size); the rest depends on the kind. Atoms live in a store's zone.
#pragma once

#include "sources/thunderbird/mork/MorkTypes.h"

class morkEnv;
class morkAtomSpace;

constexpr mork_u1 morkAtom_kKindWeeAnon = 'a';
constexpr mork_u1 morkAtom_kKindBigAnon = 'A';
constexpr mork_u1 morkAtom_kKindWeeBook = 'b';
constexpr mork_u1 morkAtom_kKindBigBook = 'B';
constexpr mork_u1 morkAtom_kKindFarBook = 'f';
constexpr mork_u1 morkAtom_kKindRowOid = 'r';
constexpr mork_u1 morkAtom_kKindTableOid = 't';
constexpr mork_u1 morkAtom_kMaxCellUses = 127;
constexpr mork_u1 morkAtom_kPermanentCellUses = 255;
constexpr mork_change morkChange_kAdd = 'a';
constexpr mork_change morkChange_kCut = 'c';
constexpr mork_change morkChange_kDup = 'd';
constexpr mork_change morkChange_kNil = 0;

struct morkAtom {
    mork_u1 mAtom_Kind = 0;
    mork_u1 mAtom_CellUses = 0;
    mork_change mAtom_Change = 0;
    mork_u1 mAtom_Size = 0;

    bool IsWeeAnon() const { return mAtom_Kind == morkAtom_kKindWeeAnon; }
    bool IsBigAnon() const { return mAtom_Kind == morkAtom_kKindBigAnon; }
    bool IsWeeBook() const { return mAtom_Kind == morkAtom_kKindWeeBook; }
    bool IsBigBook() const { return mAtom_Kind == morkAtom_kKindBigBook; }
    bool IsFarBook() const { return mAtom_Kind == morkAtom_kKindFarBook; }
    bool IsBook() const { return IsWeeBook() || IsBigBook(); }
    bool IsRowOid() const { return mAtom_Kind == morkAtom_kKindRowOid; }
    bool IsTableOid() const { return mAtom_Kind == morkAtom_kKindTableOid; }
    bool IsCellUseForever() const { return mAtom_CellUses >= morkAtom_kMaxCellUses; }
    void MakeCellUseForever() { mAtom_CellUses = morkAtom_kPermanentCellUses; }

    void AddCellUse();
    mork_u1 CutCellUse(morkEnv* ev);
    // Shows the atom's bytes through the yarn without copying them.
    static bool AtomAsYarn(const morkAtom* inAtom, mdbYarn* outYarn);
    static bool CopyAtomToYarn(const morkAtom* inAtom, mdbYarn* outYarn);
    static mork_aid BookAtomId(const morkAtom* inAtom);
    static mork_scope BookAtomScope(morkEnv* ev, const morkAtom* inAtom);
    static void ReportBadAtomKind(morkEnv* ev);
};

struct morkWeeAnonAtom : morkAtom {
    mork_u1* Body() { return reinterpret_cast<mork_u1*>(this + 1); }
    void InitSmallAnonAtom(morkEnv* ev, const void* inBytes, mork_size inLength);
};

struct morkBigAnonAtom : morkAtom {
    mork_cscode mBigAnonAtom_Form = 0;
    mork_size mBigAnonAtom_Size = 0;
    mork_u1* Body() { return reinterpret_cast<mork_u1*>(this + 1); }
    void InitBigAnonAtom(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm);
};

struct morkBookAtom : morkAtom {
    morkAtomSpace* mBookAtom_Space = nullptr;
    mork_aid mBookAtom_Id = 0;

    // The bytes, length and form of a book atom ('b', 'B' or 'f'); false for other kinds.
    bool BookBody(const mork_u1** outBody, mork_size* outSize, mork_cscode* outForm) const;
    // ELF hash of the bytes; the form is not hashed.
    mork_u4 BodyHash(morkEnv* ev) const;
    bool SameBody(morkEnv* ev, const morkBookAtom* inOther) const;
    // FNV-1a hash of the bytes: the body map's key hash. The ELF hash leaves values that differ
    // in a few digits (ids, dates, counters) on a fraction of the hash values, and the map's
    // chains then grow to hundreds of members.
    mork_u4 BodyMapHash(morkEnv* ev) const;
    // A book atom with the id only: the key for a lookup by id.
    void InitIdProbe(mork_aid inAid);
};

struct morkWeeBookAtom : morkBookAtom {
    mork_u1* Body() { return reinterpret_cast<mork_u1*>(this + 1); }
    const mork_u1* Body() const { return reinterpret_cast<const mork_u1*>(this + 1); }
    void InitSmallBookAtom(morkEnv* ev, const void* inBytes, mork_size inLength, morkAtomSpace* ioSpace,
                           mork_aid inAid);
};

struct morkBigBookAtom : morkBookAtom {
    mork_cscode mBigBookAtom_Form = 0;
    mork_size mBigBookAtom_Size = 0;
    mork_u1* Body() { return reinterpret_cast<mork_u1*>(this + 1); }
    const mork_u1* Body() const { return reinterpret_cast<const mork_u1*>(this + 1); }
    void InitBigBookAtom(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                         morkAtomSpace* ioSpace, mork_aid inAid);
};

// A probe describing bytes owned by the caller; never stored.
struct morkFarBookAtom : morkBookAtom {
    mork_cscode mFarBookAtom_Form = 0;
    mork_size mFarBookAtom_Size = 0;
    const mork_u1* mFarBookAtom_Body = nullptr;
    void InitFarBookAtom(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                         morkAtomSpace* ioSpace, mork_aid inAid);
};

struct morkOidAtom : morkAtom {
    mdbOid mOidAtom_Oid;
};

constexpr size_t morkBookAtom_kMaxBodySize = 1024;  // longer byte strings are never interned
