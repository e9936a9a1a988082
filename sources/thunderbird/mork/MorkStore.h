// One Mork database in memory: its atom spaces and row spaces by scope, the file it came from,
// tokens for names, and the zone and pool every row, cell and atom is allocated from.
#pragma once

#include "sources/thunderbird/mork/MorkAtom.h"
#include "sources/thunderbird/mork/MorkIntMap.h"
#include "sources/thunderbird/mork/MorkObject.h"
#include "sources/thunderbird/mork/MorkPool.h"
#include "sources/thunderbird/mork/MorkStoreInterface.h"
#include "sources/thunderbird/mork/MorkZone.h"

// The store refers to these types only through pointers, so declaring them is enough here. A
// member held by value, such as mStore_Zone or mStore_RowSpaces, needs its full type from an
// included header.
class morkAtomSpace;
class morkRowSpace;
class morkStream;
class morkTable;
struct morkRow;

// Kind codes are built from two characters. IsStore below tests a node against morkDerived_kStore,
// so the constructor has to leave exactly that kind in place for a store to be recognised.
constexpr mork_derived morkDerived_kPort = MorkKind('p', 'T');
constexpr mork_derived morkDerived_kStore = MorkKind('s', 'T');
// A scope of this sort is simply the code of one letter: 'm' is 0x6D, or 109. Scope 'm' is where a
// table's meta row goes when the caller of MetaRow gives no oid.
constexpr mork_scope morkStore_kValueSpaceScope = 'v';
constexpr mork_scope morkStore_kColumnSpaceScope = 'c';
constexpr mork_scope morkStore_kMetaRowScope = 'm';
constexpr mork_kind morkStore_kNoneKind = 'n';
constexpr mork_size morkStore_kMaxInternSize = 1024;

// A reference to an object as the text names it: an oid and, optionally, a scope name.
struct morkMid {
    mdbOid mMid_Oid;
    // Null when there is no scope name. The mid only points at the yarn, so the yarn must stay
    // alive and unchanged for as long as the mid is in use; copying a mid shares the same yarn.
    const mdbYarn* mMid_Buf = nullptr;
};

// Two base classes mean two subobjects at different addresses. Callers outside the engine hold the
// nsIMdbStore side, the engine the morkObject side, and both must lead to the same reference
// count.
class morkStore : public morkObject, public nsIMdbStore {
public:
    morkEnv* mStore_Env = nullptr;
    morkNode* mStore_Factory = nullptr;  // weak node reference
    nsIMdbHeap* mPort_Heap = nullptr;
    morkAtomSpace* mStore_OidAtomSpace = nullptr;
    morkAtomSpace* mStore_GroundAtomSpace = nullptr;
    morkAtomSpace* mStore_GroundColumnSpace = nullptr;
    nsIMdbFile* mStore_File = nullptr;
    // The input stream and mStore_Builder belong together: GetBuilder makes the stream over
    // mStore_File and then the builder over the stream, and DropBuilder gives up both. Either may
    // be null at any time between loads.
    morkStream* mStore_InStream = nullptr;
    morkNode* mStore_Builder = nullptr;
    morkStream* mStore_OutStream = nullptr;
    morkRowSpaceMap mStore_RowSpaces;
    morkAtomSpaceMap mStore_AtomSpaces;
    morkZone mStore_Zone;
    morkPool mStore_Pool;
    morkFarBookAtom mStore_Probe;
    mork_gid mStore_NextGroupId = 0;
    mork_u4 mStore_FirstGroupPos = 0;
    mork_u4 mStore_SecondGroupPos = 0;
    mork_bool mStore_CanAutoAssignAtomIdentity = 0;
    // Starts at 0, so DirtyStoreIfAllowed has no effect until the flag is turned on. Code that
    // reads existing content can therefore call it without marking the store as changed.
    mork_bool mStore_CanDirty = 0;
    mork_bool mStore_CanCommitIncremental = 1;

    morkStore(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, morkNode* ioFactory, nsIMdbHeap* ioSlotHeap);
    ~morkStore() override;

    bool IsStore() const { return HasKind(morkDerived_kStore); }
    void SetStoreDirty() { SetNodeDirty(); }
    void SetStoreClean() { SetNodeClean(); }
    // The gated way to mark a change, used for example by GetBuilder when it makes the input
    // stream. SetStoreDirty ignores the gate and marks the node whatever mStore_CanDirty says.
    void DirtyStoreIfAllowed()
    {
        if (mStore_CanDirty)
            SetStoreDirty();
    }
    // The cast moves the pointer to the nsIMdbStore subobject. Going through void* would skip that
    // adjustment and make virtual calls land in the wrong table.
    nsIMdbStore* StoreInterface() { return static_cast<nsIMdbStore*>(this); }
    static void ReportNonStore(morkEnv* ev) { MorkNodeError(ev, "non morkStore"); }
    // GetBuilder reports this when a load is asked for before the store has a file.
    static void ReportNilStoreFile(morkEnv* ev) { MorkNodeError(ev, "nil mStore_File"); }
    static void ReportNoAutoIds(morkEnv* ev) { MorkNodeError(ev, "false mStore_CanAutoAssignAtomIdentity"); }

    // Spaces.
    morkRowSpace* RowSpaceForScope(morkEnv* ev, mork_scope inScope);
    morkAtomSpace* ValueAtomSpace(morkEnv* ev);
    morkAtomSpace* ColumnAtomSpace(morkEnv* ev);
    morkAtomSpace* AtomSpaceForScope(morkEnv* ev, mork_scope inScope);

    // Atoms, aliases and tokens.
    morkAtom* ValueToAtom(morkEnv* ev, const mdbYarn* inYarn, bool inCreate);
    morkAtom* ImportAtom(morkEnv* ev, const morkAtom* inAtom);
    morkBookAtom* InternAlias(morkEnv* ev, const morkMid& inMid, mork_cscode inForm);
    // An overload of the interface method of the same name further down. This one takes a morkEnv
    // and returns the token itself; the other takes an nsIMdbEnv, returns an error code and
    // delivers the token through outToken.
    mork_token NameToToken(morkEnv* ev, const char* inName);
    mork_token FindTokenOf(morkEnv* ev, const char* inName);
    mork_token BytesToToken(morkEnv* ev, const mdbYarn* inYarn);
    void TokenToYarn(morkEnv* ev, mork_token inToken, mdbYarn* outYarn);
    mork_token TranslateToken(morkEnv* ev, mork_token inToken, morkStore* inOther);
    void ProbeForText(morkEnv* ev, const void* inBytes, mork_size inLength, mork_cscode inForm,
                      morkAtomSpace* ioSpace);

    // Mids and oids.
    bool ResolveMidScope(morkEnv* ev, const morkMid& inMid, mdbOid* outOid);
    morkRow* MidToRow(morkEnv* ev, const morkMid& inMid);
    morkTable* MidToTable(morkEnv* ev, const morkMid& inMid);
    morkBookAtom* MidToAtom(morkEnv* ev, const morkMid& inMid);
    bool MidToYarn(morkEnv* ev, const morkMid& inMid, mdbYarn* outYarn);
    morkRow* OidToRow(morkEnv* ev, const mdbOid& inOid);
    morkTable* OidToTable(morkEnv* ev, const mdbOid& inOid, const mdbOid* inOptionalMetaRowOid);
    morkRow* GetRowByOid(morkEnv* ev, const mdbOid& inOid);
    morkTable* GetTableByOid(morkEnv* ev, const mdbOid& inOid);
    morkRow* NewRowInScope(morkEnv* ev, mork_scope inScope);
    morkRow* NewRowWithOidInternal(morkEnv* ev, const mdbOid& inOid);

    // Files and loading.
    bool AttachFile(morkEnv* ev, nsIMdbFile* ioFile);
    // The builder that loads the store's file, made with its input stream on first use.
    morkNode* GetBuilder(morkEnv* ev);
    // Gives up the builder and its input stream. A later GetBuilder then has to make both again
    // from mStore_File.
    void DropBuilder(morkEnv* ev);
    void SetCanDirtyEverywhere(morkEnv* ev, mork_bool inCanDirty);
    // Waste of the file past the first transaction groups, in percent, and whether it reaches
    // the given percentage.
    bool ShouldCompressInternal(morkEnv* ev, mdb_percent inPercentWaste, mdb_percent* outActualWaste);

    // nsISupports: one count for both sides.
    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        // The class name in front of the call is needed here and in AddRef and Release: without it
        // each override would call itself without end.
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    // nsIMdbObject: the store's strong holders are its interface references.
    mdb_err AddNodeRef(nsIMdbEnv* ev) override;
    mdb_err AddUse(nsIMdbEnv* ev) override;
    mdb_err CutNodeRef(nsIMdbEnv* ev) override;
    mdb_err CutUse(nsIMdbEnv* ev) override;
    mdb_err CloseObject(nsIMdbEnv* ev) override;
    using morkObject::AddUse;
    using morkObject::CutUse;
    using morkObject::AddNodeRef;
    using morkObject::CutNodeRef;
    mdb_err CloseFromInterface(morkEnv* ev) override;

    // nsIMdbStore
    mdb_err GetFilePath(nsIMdbEnv* ev, mdbYarn* outPath, mdbYarn* outFormat) override;
    mdb_err GetFile(nsIMdbEnv* ev, nsIMdbFile** outFile) override;
    mdb_err TokenToName(nsIMdbEnv* ev, mdb_token inToken, mdbYarn* outName) override;
    mdb_err NameToToken(nsIMdbEnv* ev, const char* inName, mdb_token* outToken) override;
    mdb_err FindToken(nsIMdbEnv* ev, const char* inName, mdb_token* outToken) override;
    mdb_err HasRow(nsIMdbEnv* ev, const mdbOid* inOid, mdb_bool* outHas) override;
    mdb_err GetRowTableUses(nsIMdbEnv* ev, const mdbOid* inOid, mdb_count* outUses) override;
    mdb_err FindRowOidByValue(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_column inColumn, const mdbYarn* inValue,
                              mdbOid* outRowOid) override;
    mdb_err HasTable(nsIMdbEnv* ev, const mdbOid* inOid, mdb_bool* outHas) override;
    mdb_err GetTable(nsIMdbEnv* ev, const mdbOid* inOid, nsIMdbTable** outTable) override;
    mdb_err GetTableOfKind(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_kind inTableKind, mdb_count* outTableCount,
                         mdb_bool* outMustBeUnique, nsIMdbTable** outTable) override;
    // The interface form of ShouldCompressInternal. The return value is taken by the error code,
    // so the yes or no goes to outShould instead.
    mdb_err ShouldCompress(nsIMdbEnv* ev, mdb_percent inPercentWaste, mdb_percent* outActualWaste,
                           mdb_bool* outShould) override;
    mdb_err NewTable(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_kind inTableKind, mdb_bool inMustBeUnique,
                     const mdbOid* inOptionalMetaRowOid, nsIMdbTable** outTable) override;
    mdb_err NewTableWithOid(nsIMdbEnv* ev, const mdbOid* inOid, mdb_kind inTableKind, mdb_bool inMustBeUnique,
                            const mdbOid* inOptionalMetaRowOid, nsIMdbTable** outTable) override;
    mdb_err OpenTableCursor(nsIMdbEnv* ev, mdb_scope inRowScope, mdb_kind inTableKind,
                            nsIMdbPortTableCursor** outCursor) override;
    mdb_err CommitIncremental(nsIMdbEnv* ev, nsIMdbThumb** outThumb) override;
    mdb_err CommitRewrite(nsIMdbEnv* ev, nsIMdbThumb** outThumb) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    morkAtomSpace* NewAtomSpace(morkEnv* ev, mork_scope inScope);
    // The store behind an interface call, or null (with "non morkStore") when this is none.
    morkEnv* CanUseStore(nsIMdbEnv* mev);
};
