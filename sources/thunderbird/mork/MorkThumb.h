// A long job done one step per call: loading a store from its file, or committing it.
#pragma once

#include "sources/thunderbird/mork/MorkObject.h"
#include "sources/thunderbird/mork/MorkStoreInterface.h"

class morkBuilder;
class morkStore;
class morkWriter;

// The destructor is protected, so code that holds this interface cannot delete it and has to end
// its use with Release().
class nsIMdbThumb : public nsISupports {
public:
    virtual mdb_err GetProgress(nsIMdbEnv* ev, mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone,
                                mdb_bool* outBroken) = 0;
    virtual mdb_err DoStep(nsIMdbEnv* ev, mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone,
                           mdb_bool* outBroken) = 0;
    virtual mdb_err CancelThumb(nsIMdbEnv* ev) = 0;

protected:
    ~nsIMdbThumb() = default;
};

constexpr mork_derived morkDerived_kThumb = MorkKind('T', 'h');
// These numbers select the worker in DoStep: 2 runs the builder, 5 to 7 run the writer. 0 is the
// value of a closed thumb.
constexpr mork_u4 morkThumb_kMagic_OpenFileStore = 2;
constexpr mork_u4 morkThumb_kMagic_LargeCommit = 5;
constexpr mork_u4 morkThumb_kMagic_SessionCommit = 6;
constexpr mork_u4 morkThumb_kMagic_CompressCommit = 7;

class morkThumb : public morkObject, public nsIMdbThumb {
public:
    mork_u4 mThumb_Magic = 0;
    // The unit depends on the job: bytes of the file when loading, counted atoms, rows and tables
    // when committing.
    mork_count mThumb_Total = 0;
    mork_count mThumb_Current = 0;
    // Done and broken are separate: a job that fails in the writer has both set, a job that
    // succeeds has just done. Either one stops further work.
    mork_bool mThumb_Done = 0;
    mork_bool mThumb_Broken = 0;
    morkStore* mThumb_Store = nullptr;  // one interface reference
    nsIMdbFile* mThumb_File = nullptr;  // one interface reference
    // Owned by the thumb outright and deleted in CloseBody, not released like the file and the
    // store.
    morkWriter* mThumb_Writer = nullptr;
    morkBuilder* mThumb_Builder = nullptr;  // strong use

    morkThumb(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap, mork_u4 inMagic);
    ~morkThumb() override;

    bool IsThumb() const { return HasKind(morkDerived_kThumb); }
    nsIMdbThumb* ThumbInterface() { return static_cast<nsIMdbThumb*>(this); }

    static morkThumb* NewOpenThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore);
    static morkThumb* NewIncrementalCommitThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore);
    static morkThumb* NewRewriteCommitThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore);

    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    // Both bases lead to the one count in morkObject, so it does not matter through which of them
    // a reference is taken or released.
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    mdb_err GetProgress(nsIMdbEnv* ev, mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone,
                        mdb_bool* outBroken) override;
    mdb_err DoStep(nsIMdbEnv* ev, mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone,
                   mdb_bool* outBroken) override;
    mdb_err CancelThumb(nsIMdbEnv* ev) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    // The magic decides between a numbered group and a rewrite; the two public commit makers
    // differ in nothing else.
    static morkThumb* NewCommitThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore, mork_u4 inMagic);
    void ReportProgress(mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone, mdb_bool* outBroken) const;
};
