/*
 * Holds a database's rows, tables and interned text in one space per scope, each made when its
 * scope is first asked for. Text arrives as a yarn, is set up in one shared probe atom, looked up
 * by body in an atom space and added there if new. Column names turn into tokens: a single byte
 * below 0x80 stands for itself, and other names become atom ids in the column space. Interface
 * methods that find or create things unwrap the env first, call the internal methods and return
 * the env's error code, with outputs cleared when nothing was found.
 */
#include "sources/thunderbird/mork/MorkStore.h"

#include <algorithm>
#include <cstring>

#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStream.h"
#include "sources/thunderbird/mork/MorkTable.h"

// The maps, zone and pool are members built on the slot heap, so they exist even when the checks
// below fail and leave the store without its kind.
morkStore::morkStore(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, morkNode* ioFactory,
                     nsIMdbHeap* ioSlotHeap)
    : morkObject(ev, inUsage, ioNodeHeap, 0),
      mStore_Env(ev),
      mStore_RowSpaces(ev, morkUsage_kMember, nullptr, ioSlotHeap),
      mStore_AtomSpaces(ev, morkUsage_kMember, nullptr, ioSlotHeap),
      mStore_Zone(ev, morkUsage_kMember, nullptr, ioSlotHeap),
      mStore_Pool(ev, morkUsage_kMember, nullptr, ioSlotHeap)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioFactory || !ioSlotHeap) {
        ev->NilPointerError();
        return;
    }
    AssignNodeRef(ev, ioFactory, &mStore_Factory);
    AssignHeap(ev, ioSlotHeap, &mPort_Heap);
    // The kind is raised step by step and only while the env is good, so a store that failed to
    // build is turned away by CanUseStore.
    if (ev->Good())
        mNode_Derived = morkDerived_kPort;
    if (ev->Good())
        mNode_Derived = morkDerived_kStore;
}

morkStore::~morkStore()
{
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkStore::CloseBody(morkEnv* ev)
{
    nsIMdbFile* file = mStore_File;
    // An extra reference keeps the file alive through the teardown below, even after the store's
    // own reference is gone.
    if (file)
        file->AddRef();
    AssignNodeRef<morkNode>(ev, nullptr, &mStore_Factory);
    mPort_Heap = nullptr;
    // These members hold a use of their own besides the one in mStore_AtomSpaces, so both have to
    // be dropped before the spaces can go away.
    AssignNodeUse<morkAtomSpace>(ev, nullptr, &mStore_OidAtomSpace);
    AssignNodeUse<morkAtomSpace>(ev, nullptr, &mStore_GroundAtomSpace);
    AssignNodeUse<morkAtomSpace>(ev, nullptr, &mStore_GroundColumnSpace);
    mStore_RowSpaces.CloseNode(ev);
    mStore_AtomSpaces.CloseNode(ev);
    AssignNodeUse<morkNode>(ev, nullptr, &mStore_Builder);
    if (mStore_File) {
        // The member is cleared before Release, so code that runs during the release finds no file
        // in the store.
        nsIMdbFile* held = mStore_File;
        mStore_File = nullptr;
        held->Release();
    }
    if (file)
        file->Release();
    AssignNodeUse<morkStream>(ev, nullptr, &mStore_InStream);
    AssignNodeUse<morkStream>(ev, nullptr, &mStore_OutStream);
    // Pool and zone close after the spaces, because atoms are allocated from them and the spaces
    // still refer to those atoms while closing.
    mStore_Pool.CloseNode(ev);
    mStore_Zone.CloseNode(ev);
    morkObject::CloseBody(ev);
}

void* morkStore::ClassInterface(const mdbIID& inIID)
{
    if (inIID == kIMdbStoreIID)
        return static_cast<nsIMdbStore*>(this);
    return nullptr;
}

// ---- spaces

morkRowSpace* morkStore::RowSpaceForScope(morkEnv* ev, mork_scope inScope)
{
    // An existing space is returned even when the env already holds an error; only the creation of
    // a new one needs a good env.
    if (morkRowSpace* space = static_cast<morkRowSpace*>(mStore_RowSpaces.LookupNode(ev, inScope)))
        return space;
    if (!MorkEnvGood(ev))
        return nullptr;
    void* block = NewFromHeap(sizeof(morkRowSpace), mPort_Heap, ev);
    morkRowSpace* space =
        block ? new (block) morkRowSpace(ev, morkUsage_kHeap, inScope, this, mPort_Heap, mPort_Heap) : nullptr;
    if (!space)
        return nullptr;
    DirtyStoreIfAllowed();
    // The map takes its own use of the space, so the creation use is cut on both paths. If the
    // space was not added, that cut gives up the only use held here.
    if (ev->Good() && mStore_RowSpaces.PutNode(ev, inScope, space)) {
        space->CutUse(ev);
        return space;
    }
    space->CutUse(ev);
    return nullptr;
}

// The result carries its creation use, which the caller must either keep, as the two ground spaces
// do, or cut once a map holds the space.
morkAtomSpace* morkStore::NewAtomSpace(morkEnv* ev, mork_scope inScope)
{
    void* block = NewFromHeap(sizeof(morkAtomSpace), mPort_Heap, ev);
    morkAtomSpace* space =
        block ? new (block) morkAtomSpace(ev, morkUsage_kHeap, inScope, this, mPort_Heap, mPort_Heap) : nullptr;
    if (space)
        DirtyStoreIfAllowed();
    return space;
}

// Creates the space at the first call and caches it in a member, so later calls skip the map. The
// space is also entered in the map, where lookups by scope and SetCanDirtyEverywhere find it.
morkAtomSpace* morkStore::ValueAtomSpace(morkEnv* ev)
{
    if (!mStore_GroundAtomSpace && MorkEnvGood(ev)) {
        morkAtomSpace* space = NewAtomSpace(ev, morkStore_kValueSpaceScope);
        if (space) {
            mStore_GroundAtomSpace = space;  // keeps the creation use
            mStore_AtomSpaces.PutNode(ev, morkStore_kValueSpaceScope, space);
        }
    }
    return mStore_GroundAtomSpace;
}

// Works like ValueAtomSpace, but for the space whose atom ids serve as column tokens.
morkAtomSpace* morkStore::ColumnAtomSpace(morkEnv* ev)
{
    if (!mStore_GroundColumnSpace && MorkEnvGood(ev)) {
        morkAtomSpace* space = NewAtomSpace(ev, morkStore_kColumnSpaceScope);
        if (space) {
            mStore_GroundColumnSpace = space;
            mStore_AtomSpaces.PutNode(ev, morkStore_kColumnSpaceScope, space);
        }
    }
    return mStore_GroundColumnSpace;
}

morkAtomSpace* morkStore::AtomSpaceForScope(morkEnv* ev, mork_scope inScope)
{
    if (morkAtomSpace* space = static_cast<morkAtomSpace*>(mStore_AtomSpaces.LookupNode(ev, inScope)))
        return space;
    // The value and column scopes go through their own methods so that the cached member and the
    // map refer to the same space. Creating them by the general path would leave the member null.
    if (inScope == morkStore_kValueSpaceScope)
        return ValueAtomSpace(ev);
    if (inScope == morkStore_kColumnSpaceScope)
        return ColumnAtomSpace(ev);
    if (!MorkEnvGood(ev))
        return nullptr;
    morkAtomSpace* space = NewAtomSpace(ev, inScope);
    if (!space)
        return nullptr;
    if (ev->Good() && mStore_AtomSpaces.PutNode(ev, inScope, space)) {
        space->CutUse(ev);
        return space;
    }
    space->CutUse(ev);
    return nullptr;
}

// ---- atoms and tokens

void morkStore::ProbeForText(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                             morkAtomSpace* ioSpace)
{
    // There is one probe per store, and each call overwrites it, so it has to be looked up or
    // interned before the next text is set up. The id 1 is provisional; InternAlias puts the real
    // id in its place.
    mStore_Probe.InitFarBookAtom(ev, inBytes, inLength, inForm, ioSpace, 1);
}

// Short texts are shared: equal bytes and form lead to the same atom in the value space. A text
// longer than morkStore_kMaxInternSize skips the space and inCreate and gets a new anonymous atom
// from the pool on each call.
morkAtom* morkStore::ValueToAtom(morkEnv* ev, const mdbYarn* inYarn, bool inCreate)
{
    if (!MorkEnvGood(ev))
        return nullptr;
    morkAtomSpace* space = ValueAtomSpace(ev);
    if (!space)
        return nullptr;
    if (!inYarn || !inYarn->mYarn_Buf) {
        // An empty value needs no bytes.
        if (!inYarn || inYarn->mYarn_Fill) {
            ev->NilPointerError();
            return nullptr;
        }
    }
    const mork_fill fill = inYarn->mYarn_Fill;
    if (fill <= morkStore_kMaxInternSize) {
        ProbeForText(ev, inYarn->mYarn_Buf, fill, inYarn->mYarn_Form, space);
        if (ev->Bad())
            return nullptr;
        // Finding an existing atom changes nothing, so the store is marked dirty only further
        // down, just before an atom is added.
        if (morkBookAtom* found = space->LookupBody(ev, &mStore_Probe))
            return found;
        if (!inCreate)
            return nullptr;
        DirtyStoreIfAllowed();
        return space->InternAtomAutoId(ev, mStore_Probe);
    }
    return mStore_Pool.NewAnonAtom(ev, inYarn->mYarn_Buf, fill, inYarn->mYarn_Form, &mStore_Zone);
}

// Goes through the text because an atom belongs to the spaces and pool of its own store; the
// result is an atom of this store with the same text.
morkAtom* morkStore::ImportAtom(morkEnv* ev, const morkAtom* inAtom)
{
    mdbYarn yarn;
    if (!MorkEnvGood(ev) || !morkAtom::AtomAsYarn(inAtom, &yarn))
        return nullptr;
    return ValueToAtom(ev, &yarn, true);
}

// Adds a text under an id chosen by the caller, whereas ValueToAtom lets the space pick one.
morkBookAtom* morkStore::InternAlias(morkEnv* ev, const morkMid& inMid, mork_cscode inForm)
{
    if (!MorkEnvGood(ev))
        return nullptr;
    morkAtomSpace* space = AtomSpaceForScope(ev, inMid.mMid_Oid.mOid_Scope);
    if (!space)
        return nullptr;
    const mdbYarn* yarn = inMid.mMid_Buf;
    if (!yarn || (!yarn->mYarn_Buf && yarn->mYarn_Fill)) {
        ev->NilPointerError();
        return nullptr;
    }
    // A text too long to intern gives null without recording an error, so callers must test the
    // result as well as the env.
    if (yarn->mYarn_Fill > morkStore_kMaxInternSize)
        return nullptr;
    ProbeForText(ev, yarn->mYarn_Buf, yarn->mYarn_Fill, inForm, space);
    if (ev->Bad())
        return nullptr;
    const mork_aid aid = inMid.mMid_Oid.mOid_Id;
    // An id that is already taken yields the atom that holds it. If id 0x90 holds "subject" and
    // the new text is "sender", an error is recorded and the "subject" atom is still returned.
    if (morkBookAtom* found = space->LookupAid(ev, aid)) {
        if (!found->SameBody(ev, &mStore_Probe))
            ev->NewError("duplicate alias ID");
        return found;
    }
    if (!aid) {
        ev->NewError("zero atom ID");
        return nullptr;
    }
    DirtyStoreIfAllowed();
    // Replaces the provisional id before the probe is interned.
    mStore_Probe.mBookAtom_Id = aid;
    return space->InternAtomWithId(ev, mStore_Probe, aid);
}

// Interns a name of more than one byte in the column space; the token is the atom's id.
static mork_token MorkInternName(morkEnv* ev, morkStore* ioStore, const void* inBytes, size_t inLength, bool inCreate)
{
    morkAtomSpace* space = ioStore->ColumnAtomSpace(ev);
    // Token 0 stands for no token, and an overlong name ends here without an error in the env.
    if (!space || inLength > morkStore_kMaxInternSize)
        return 0;
    ioStore->ProbeForText(ev, inBytes, static_cast<mork_size>(inLength), 0, space);
    if (ev->Bad())
        return 0;
    if (morkBookAtom* found = space->LookupBody(ev, &ioStore->mStore_Probe)) {
        // Tokens are kept as plain numbers that no cell use accounts for, so the atom is pinned to
        // keep its id valid.
        found->MakeCellUseForever();
        return found->mBookAtom_Id;
    }
    if (!inCreate)
        return 0;
    ioStore->DirtyStoreIfAllowed();
    morkBookAtom* atom = space->InternAtomAutoId(ev, ioStore->mStore_Probe);
    if (!atom)
        return 0;
    atom->MakeCellUseForever();
    return atom->mBookAtom_Id;
}

// A one-character ASCII name is its own token and needs no atom: "a" gives 0x61, "ab" gives an
// atom id, and an empty name gives 0. TokenToYarn splits at the same bound, so ids in the column
// space must not fall below 0x80.
mork_token morkStore::NameToToken(morkEnv* ev, const char* inName)
{
    if (!inName || !MorkEnvGood(ev))
        return 0;
    const auto first = static_cast<mork_u1>(inName[0]);
    // The test for a zero first byte comes before inName[1] is read, as an empty string has no
    // second byte.
    if (first < 0x80 && (first == 0 || inName[1] == 0))
        return first;
    return MorkInternName(ev, this, inName, std::strlen(inName), true);
}

mork_token morkStore::FindTokenOf(morkEnv* ev, const char* inName)
{
    if (!inName || !MorkEnvGood(ev))
        return 0;
    const auto first = static_cast<mork_u1>(inName[0]);
    if (first < 0x80 && (first == 0 || inName[1] == 0))
        return first;
    // Uses the member directly, because ColumnAtomSpace would create the space and a mere lookup
    // should leave the store unchanged.
    morkAtomSpace* space = mStore_GroundColumnSpace;
    const size_t length = std::strlen(inName);
    if (!space || length > morkStore_kMaxInternSize)
        return 0;
    ProbeForText(ev, inName, static_cast<mork_size>(length), 0, space);
    morkBookAtom* found = space->LookupBody(ev, &mStore_Probe);
    if (!found)
        return 0;
    found->MakeCellUseForever();
    return found->mBookAtom_Id;
}

// Works by length, so the bytes need no terminator and may contain zeros. An empty yarn gives
// token 0, the single byte 0x41 gives 0x41, and a single byte such as 0xE9 is interned like a
// longer name.
mork_token morkStore::BytesToToken(morkEnv* ev, const mdbYarn* inYarn)
{
    if (!inYarn || !MorkEnvGood(ev))
        return 0;
    const auto* bytes = static_cast<const mork_u1*>(inYarn->mYarn_Buf);
    if (inYarn->mYarn_Fill < 2) {
        const mork_u1 first = (inYarn->mYarn_Fill && bytes) ? bytes[0] : 0;
        if (first < 0x80)
            return first;
    }
    // Reached with a null buffer only when the yarn claims two or more bytes.
    if (!bytes)
        return 0;
    return MorkInternName(ev, this, bytes, inYarn->mYarn_Fill, true);
}

// The reverse of NameToToken: values below 0x80 are written as one byte, others are looked up as
// atom ids in the column space.
void morkStore::TokenToYarn(morkEnv* ev, mork_token inToken, mdbYarn* outYarn)
{
    if (!outYarn)
        return;
    if (inToken >= 0x80) {
        morkAtomSpace* space = mStore_GroundColumnSpace;
        morkBookAtom* atom = space ? space->LookupAid(ev, inToken) : nullptr;
        if (!atom || !morkAtom::CopyAtomToYarn(atom, outYarn)) {
            // An unknown id comes out as an empty yarn and not as an error; TranslateToken relies
            // on this.
            outYarn->mYarn_Fill = 0;
            outYarn->mYarn_More = 0;
        }
        return;
    }
    if (outYarn->mYarn_Buf && outYarn->mYarn_Size) {
        *static_cast<mork_u1*>(outYarn->mYarn_Buf) = static_cast<mork_u1>(inToken);
        outYarn->mYarn_Fill = 1;
        outYarn->mYarn_More = 0;
    } else {
        // With no room for the byte, nothing is written and mYarn_More says that one byte is
        // missing.
        outYarn->mYarn_Fill = 0;
        outYarn->mYarn_More = 1;
    }
}

// A token of 0x80 or above is an id that means something only in its own store, so it is turned
// into its name there and interned here. Lower tokens are the same in each store. Returns 0 when
// the other store does not know the token.
mork_token morkStore::TranslateToken(morkEnv* ev, mork_token inToken, morkStore* inOther)
{
    if (inOther == this || inToken < 0x80)
        return inToken;
    if (!inOther)
        return 0;
    mork_u1 buffer[512];
    mdbYarn yarn;
    yarn.mYarn_Buf = buffer;
    yarn.mYarn_Size = sizeof buffer;
    inOther->TokenToYarn(ev, inToken, &yarn);
    if (!yarn.mYarn_Fill)
        return 0;
    return BytesToToken(ev, &yarn);
}

// ---- mids and oids

bool morkStore::ResolveMidScope(morkEnv* ev, const morkMid& inMid, mdbOid* outOid)
{
    *outOid = inMid.mMid_Oid;
    const mdbYarn* name = inMid.mMid_Buf;
    // A name is used only when the oid has no numeric scope. With scope 0 and the one-byte name
    // "m" the scope becomes 0x6D; a longer name is interned, and its token becomes the scope.
    if (name && outOid->mOid_Scope == 0 && name->mYarn_Buf) {
        if (name->mYarn_Fill == 1)
            outOid->mOid_Scope = *static_cast<const mork_u1*>(name->mYarn_Buf);
        else if (name->mYarn_Fill > 1 && name->mYarn_Fill <= morkStore_kMaxInternSize)
            outOid->mOid_Scope = MorkInternName(ev, this, name->mYarn_Buf, name->mYarn_Fill, true);
    }
    // The result reports the state of the env, not whether a scope was found; the scope can still
    // be 0 when this returns true.
    return MorkEnvGood(ev);
}

morkRow* morkStore::MidToRow(morkEnv* ev, const morkMid& inMid)
{
    mdbOid oid;
    if (!ResolveMidScope(ev, inMid, &oid))
        return nullptr;
    // A row that does not exist yet is created by this call.
    return OidToRow(ev, oid);
}

morkTable* morkStore::MidToTable(morkEnv* ev, const morkMid& inMid)
{
    mdbOid oid;
    if (!ResolveMidScope(ev, inMid, &oid))
        return nullptr;
    return OidToTable(ev, oid, nullptr);
}

// Looks only in spaces and atoms that already exist, unlike MidToRow and MidToTable, which create
// what they do not find. Resolving a scope name can still intern that name.
morkBookAtom* morkStore::MidToAtom(morkEnv* ev, const morkMid& inMid)
{
    mdbOid oid;
    if (!ResolveMidScope(ev, inMid, &oid))
        return nullptr;
    auto* space = static_cast<morkAtomSpace*>(mStore_AtomSpaces.LookupNode(ev, oid.mOid_Scope));
    return space ? space->LookupAid(ev, oid.mOid_Id) : nullptr;
}

// outYarn must not be null, because its length is set to 0 on failure.
bool morkStore::MidToYarn(morkEnv* ev, const morkMid& inMid, mdbYarn* outYarn)
{
    morkBookAtom* atom = MidToAtom(ev, inMid);
    if (!atom || !morkAtom::CopyAtomToYarn(atom, outYarn)) {
        outYarn->mYarn_Fill = 0;
        return false;
    }
    return true;
}

// Finds or creates: the row space, and then the row, are made if they are missing. Use GetRowByOid
// to ask without creating a row.
morkRow* morkStore::OidToRow(morkEnv* ev, const mdbOid& inOid)
{
    morkRowSpace* space = RowSpaceForScope(ev, inOid.mOid_Scope);
    if (!space)
        return nullptr;
    if (morkRow* row = space->mRowSpace_Rows.LookupOid(ev, inOid))
        return row;
    return MorkEnvGood(ev) ? space->CreateRowWithOid(ev, inOid) : nullptr;
}

// The meta row oid matters only for a table created here; an existing table is returned as it is,
// whatever oid is passed.
morkTable* morkStore::OidToTable(morkEnv* ev, const mdbOid& inOid, const mdbOid* inOptionalMetaRowOid)
{
    morkRowSpace* space = RowSpaceForScope(ev, inOid.mOid_Scope);
    if (!space)
        return nullptr;
    if (morkTable* table = space->FindTableByTid(ev, inOid.mOid_Id))
        return table;
    return MorkEnvGood(ev) ? space->CreateTableWithId(ev, inOid.mOid_Id, morkStore_kNoneKind, inOptionalMetaRowOid)
                           : nullptr;
}

// Does not create a row, but RowSpaceForScope may create an empty space for a new scope and mark
// the store dirty, so even HasRow can change the store.
morkRow* morkStore::GetRowByOid(morkEnv* ev, const mdbOid& inOid)
{
    morkRowSpace* space = RowSpaceForScope(ev, inOid.mOid_Scope);
    return space ? space->mRowSpace_Rows.LookupOid(ev, inOid) : nullptr;
}

morkTable* morkStore::GetTableByOid(morkEnv* ev, const mdbOid& inOid)
{
    morkRowSpace* space = RowSpaceForScope(ev, inOid.mOid_Scope);
    return space ? space->FindTableByTid(ev, inOid.mOid_Id) : nullptr;
}

morkRow* morkStore::NewRowInScope(morkEnv* ev, mork_scope inScope)
{
    morkRowSpace* space = RowSpaceForScope(ev, inScope);
    return space ? space->CreateRow(ev) : nullptr;
}

// Makes no lookup of its own, so an oid that is already in use is left to CreateRowWithOid.
morkRow* morkStore::NewRowWithOidInternal(morkEnv* ev, const mdbOid& inOid)
{
    morkRowSpace* space = RowSpaceForScope(ev, inOid.mOid_Scope);
    return space ? space->CreateRowWithOid(ev, inOid) : nullptr;
}

// ---- files

bool morkStore::AttachFile(morkEnv* ev, nsIMdbFile* ioFile)
{
    AssignInterface(ev, ioFile, &mStore_File);
    return MorkEnvGood(ev);
}

// Copies the flag into each space as well as the store. This is needed because DirtySpaceIfAllowed
// falls back on the space's own flag, so a space left at 1 would still mark itself dirty after the
// store's flag was cleared.
void morkStore::SetCanDirtyEverywhere(morkEnv* ev, mork_bool inCanDirty)
{
    mStore_CanDirty = inCanDirty;
    if (!MorkEnvGood(ev))
        return;
    for (morkNodeMap* map : {static_cast<morkNodeMap*>(&mStore_AtomSpaces), static_cast<morkNodeMap*>(&mStore_RowSpaces)}) {
        const bool atoms = map == &mStore_AtomSpaces;
        // One loop serves both maps; the atoms flag picks the kind check that belongs to the map
        // being walked.
        morkMapIter iter(ev, map);
        mork_u4 scope = 0;
        morkNode* node = nullptr;
        for (mork_change* c = iter.First(ev, &scope, &node); c && ev->Good(); c = iter.Next(ev, &scope, &node)) {
            auto* space = static_cast<morkSpace*>(node);
            const bool right = atoms ? static_cast<morkAtomSpace*>(space)->IsAtomSpace()
                                     : static_cast<morkRowSpace*>(space)->IsRowSpace();
            // A node of the wrong kind stops the walk, leaving the spaces already visited with the
            // new flag and the rest with the old one.
            if (!right) {
                ev->NewError(atoms ? "non morkAtomSpace" : "non morkRowSpace");
                return;
            }
            space->mSpace_CanDirty = inCanDirty;
        }
    }
}

// Counts the part of the file after the base position as waste, in percent of the whole length.
// With a first group at 600 and a length of 2400, waste is 1800 * 100 / 2400 = 75.
bool morkStore::ShouldCompressInternal(morkEnv* ev, mdb_percent inPercentWaste, mdb_percent* outActualWaste)
{
    mork_u4 waste = 0;
    if (!mStore_File) {
        ReportNilStoreFile(ev);
    } else if (mStore_FirstGroupPos || mStore_SecondGroupPos) {
        // A first position of 512 or more is used as it is. Below that the larger of the two
        // positions counts, so 100 and 900 give a base of 900.
        const mork_u4 base = mStore_FirstGroupPos >= 512 ? mStore_FirstGroupPos
                                                         : std::max(mStore_FirstGroupPos, mStore_SecondGroupPos);
        mork_u4 length = 0;
        mStore_File->GetEndPosition(ev->AsMdbEnv(), &length);
        // Requiring a length above the base keeps the subtraction from wrapping and the divisor
        // from being zero. The product is formed in 64 bits because a 32-bit length times 100 can
        // overflow.
        if (ev->Good() && length > base)
            waste = static_cast<mork_u4>((static_cast<mork_u8>(length - base) * 100) / length);
    }
    if (outActualWaste)
        *outActualWaste = static_cast<mdb_percent>(waste);
    // The threshold is capped at 100, and a threshold of 0 is met even when the waste is 0 or
    // there is no file.
    return waste >= std::min<mork_u4>(inPercentWaste, 100);
}

// ---- interface

morkEnv* morkStore::CanUseStore(nsIMdbEnv* mev)
{
    // Null means the env could not be unwrapped or this is not a usable store. Callers then clear
    // their outputs and return 0, so a result of 0 alone does not prove success.
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (ev && !IsStore()) {
        ReportNonStore(ev);
        return nullptr;
    }
    return ev;
}

mdb_err morkStore::AddNodeRef(nsIMdbEnv* mev)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    return ev ? morkNode::AddNodeRef(ev) : 0;
}

mdb_err morkStore::CutNodeRef(nsIMdbEnv* mev)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    return ev ? morkNode::CutNodeRef(ev) : 0;
}

// At the interface, uses are counted as object references and the env plays no part; the node's
// own use count is handled by morkNode.
mdb_err morkStore::AddUse(nsIMdbEnv*)
{
    return AddRef();
}

mdb_err morkStore::CutUse(nsIMdbEnv*)
{
    return Release();
}

mdb_err morkStore::CloseFromInterface(morkEnv* ev)
{
    // Closing comes first because Release may destroy the store; nothing of this object may be
    // touched after it.
    CloseNode(ev);
    Release();
    return 0;
}

mdb_err morkStore::CloseObject(nsIMdbEnv* mev)
{
    return CloseFromInterface(morkEnv::FromMdbEnv(mev));
}

mdb_err morkStore::GetFilePath(nsIMdbEnv* mev, mdbYarn* outPath, mdbYarn* outFormat)
{
    if (outPath)
        outPath->mYarn_Fill = 0;
    if (outFormat)
        outFormat->mYarn_Fill = 0;
    morkEnv* ev = CanUseStore(mev);
    if (!ev)
        return 0;
    if (!mStore_File)
        ReportNilStoreFile(ev);
    else
        mStore_File->GetPath(mev, outPath);
    // The code is the env's current state, so an error recorded before this call shows up here
    // too.
    return ev->mEnv_ErrorCode;
}

mdb_err morkStore::GetFile(nsIMdbEnv* mev, nsIMdbFile** outFile)
{
    nsIMdbFile* file = nullptr;
    morkEnv* ev = CanUseStore(mev);
    if (ev) {
        if (mStore_File) {
            // The caller gets a reference of its own and has to release it.
            file = mStore_File;
            file->AddRef();
        } else {
            ReportNilStoreFile(ev);
        }
    }
    if (outFile)
        *outFile = file;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::TokenToName(nsIMdbEnv* mev, mdb_token inToken, mdbYarn* outName)
{
    morkEnv* ev = CanUseStore(mev);
    if (!ev) {
        if (outName)
            outName->mYarn_Fill = 0;
        return 0;
    }
    TokenToYarn(ev, inToken, outName);
    return ev->mEnv_ErrorCode;
}

mdb_err morkStore::NameToToken(nsIMdbEnv* mev, const char* inName, mdb_token* outToken)
{
    morkEnv* ev = CanUseStore(mev);
    const mdb_token token = ev ? NameToToken(ev, inName) : 0;
    if (outToken)
        *outToken = token;
    return ev ? ev->mEnv_ErrorCode : 0;
}

// An unknown name gives token 0 and is not interned, whereas NameToToken would add it.
mdb_err morkStore::FindToken(nsIMdbEnv* mev, const char* inName, mdb_token* outToken)
{
    morkEnv* ev = CanUseStore(mev);
    const mdb_token token = ev ? FindTokenOf(ev, inName) : 0;
    if (outToken)
        *outToken = token;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::HasRow(nsIMdbEnv* mev, const mdbOid* inOid, mdb_bool* outHas)
{
    morkEnv* ev = CanUseStore(mev);
    const bool has = ev && inOid && GetRowByOid(ev, *inOid);
    if (outHas)
        *outHas = has;
    return ev ? ev->mEnv_ErrorCode : 0;
}

// A count of 0 means either that the row has no uses or that there is no such row; HasRow tells
// them apart.
mdb_err morkStore::GetRowTableUses(nsIMdbEnv* mev, const mdbOid* inOid, mdb_count* outUses)
{
    morkEnv* ev = CanUseStore(mev);
    morkRow* row = (ev && inOid) ? GetRowByOid(ev, *inOid) : nullptr;
    if (outUses)
        *outUses = row ? row->mRow_GcUses : 0;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::FindRowOidByValue(nsIMdbEnv* mev, mdb_scope inRowScope, mdb_column inColumn,
                                     const mdbYarn* inValue, mdbOid* outRowOid)
{
    morkEnv* ev = CanUseStore(mev);
    morkRow* row = nullptr;
    if (ev) {
        morkRowSpace* space = RowSpaceForScope(ev, inRowScope);
        if (space)
            row = space->RowByColumnValue(ev, inColumn, inValue);
    }
    // When no row matches, the caller gets scope 0 with the id morkId_kMinusOne, so the id is what
    // to test for failure.
    if (outRowOid)
        *outRowOid = row ? row->mRow_Oid : mdbOid{0, morkId_kMinusOne};
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::HasTable(nsIMdbEnv* mev, const mdbOid* inOid, mdb_bool* outHas)
{
    morkEnv* ev = CanUseStore(mev);
    const bool has = ev && inOid && GetTableByOid(ev, *inOid);
    if (outHas)
        *outHas = has;
    return ev ? ev->mEnv_ErrorCode : 0;
}

// Takes a reference on the caller's behalf and turns a missing table into a null output, so that
// the table methods below share one rule of ownership.
static void MorkHandOutTable(morkTable* inTable, nsIMdbTable** outTable)
{
    nsIMdbTable* table = nullptr;
    if (inTable) {
        table = inTable->TableInterface();
        table->AddRef();
    }
    if (outTable)
        *outTable = table;
}

mdb_err morkStore::GetTable(nsIMdbEnv* mev, const mdbOid* inOid, nsIMdbTable** outTable)
{
    morkEnv* ev = CanUseStore(mev);
    morkTable* table = (ev && inOid) ? GetTableByOid(ev, *inOid) : nullptr;
    // A table found while the env holds an error is withheld, so the output is null in that case.
    MorkHandOutTable(ev && ev->Good() ? table : nullptr, outTable);
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::GetTableOfKind(nsIMdbEnv* mev, mdb_scope inRowScope, mdb_kind inTableKind,
                                  mdb_count* outTableCount, mdb_bool* outMustBeUnique, nsIMdbTable** outTable)
{
    morkEnv* ev = CanUseStore(mev);
    morkTable* table = nullptr;
    if (ev)
        if (morkRowSpace* space = RowSpaceForScope(ev, inRowScope))
            table = space->TableOfKind(ev, inTableKind);
    // A count of 0 is given for an empty table and for a missing one; only the table output shows
    // which it was.
    if (outTableCount)
        *outTableCount = table ? table->GetRowCount() : 0;
    if (outMustBeUnique)
        *outMustBeUnique = table ? (table->mTable_Flags & morkTable_kUniqueBit) != 0 : 0;
    MorkHandOutTable(table, outTable);
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::ShouldCompress(nsIMdbEnv* mev, mdb_percent inPercentWaste, mdb_percent* outActualWaste,
                                  mdb_bool* outShould)
{
    morkEnv* ev = CanUseStore(mev);
    mdb_percent waste = 0;
    bool should = false;
    if (ev)
        should = ShouldCompressInternal(ev, inPercentWaste, &waste);
    // Both outputs are written even without a usable env, as 0 and false.
    if (outActualWaste)
        *outActualWaste = waste;
    if (outShould)
        *outShould = should;
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::NewTable(nsIMdbEnv* mev, mdb_scope inRowScope, mdb_kind inTableKind, mdb_bool inMustBeUnique,
                            const mdbOid* inOptionalMetaRowOid, nsIMdbTable** outTable)
{
    morkEnv* ev = CanUseStore(mev);
    morkTable* table = nullptr;
    // The table gets an automatic id from the row space; NewTableWithOid is the way to choose the
    // id.
    if (ev)
        if (morkRowSpace* space = RowSpaceForScope(ev, inRowScope))
            table = space->CreateTable(ev, inTableKind, inMustBeUnique, inOptionalMetaRowOid);
    MorkHandOutTable(table, outTable);
    return ev ? ev->mEnv_ErrorCode : 0;
}

mdb_err morkStore::NewTableWithOid(nsIMdbEnv* mev, const mdbOid* inOid, mdb_kind inTableKind, mdb_bool inMustBeUnique,
                                   const mdbOid* inOptionalMetaRowOid, nsIMdbTable** outTable)
{
    morkEnv* ev = CanUseStore(mev);
    morkTable* table = nullptr;
    if (ev && inOid) {
        // This may return a table that already exists, and the settings below are then applied to
        // that one.
        table = OidToTable(ev, *inOid, inOptionalMetaRowOid);
        if (table) {
            // A kind of 0 leaves the present kind alone, and the unique bit is only ever added
            // here: passing false for inMustBeUnique does not clear it on an existing table.
            if (inTableKind)
                table->mTable_Kind = inTableKind;
            if (inMustBeUnique)
                table->mTable_Flags |= morkTable_kUniqueBit;
        }
    }
    MorkHandOutTable(table, outTable);
    return ev ? ev->mEnv_ErrorCode : 0;
}
