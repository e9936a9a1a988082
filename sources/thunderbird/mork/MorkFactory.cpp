/*
 * Makes the top-level objects of the engine: files, environments, heaps, thumbs and stores. The
 * factory contains its own environment and heap, used while no caller's environment exists yet,
 * above all in CreateEnvironment. An existing store is opened in two steps, first
 * OpenStoreFromFile, which returns a thumb, then StoreFromThumb, which takes the store out of it;
 * CreateStoreInFile delivers a new store directly. Methods given an environment convert it first
 * and return its error code, and the objects they hand out carry a reference for the caller.
 */
#include "sources/thunderbird/mork/MorkFactory.h"

#include <cstring>

#include "sources/thunderbird/mork/MorkStdioFile.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkThumb.h"

namespace MorkFactoryHeaps {

// Memory of objects that must outlive a heap they delete themselves: an environment that owns
// its heap, and the factory. Never destroyed: the process's factory is released by a static
// holder whose destructor may run after this function's statics are gone.
nsIMdbHeap* PlainNodeHeap()
{
    static nsIMdbHeap* const heap = new orkinHeap;
    return heap;
}

}  // namespace MorkFactoryHeaps

morkFactory::morkFactory(nsIMdbHeap* ioNodeHeap)
    : morkObject(morkUsage_kHeap, ioNodeHeap, 0),
      mFactory_Env(morkUsage_kMember, nullptr, this, &mFactory_Heap)
{
    // The kind is granted only if the member environment came up without errors; CreateEnvironment
    // tests it through IsFactory.
    if (mFactory_Env.Good())
        mNode_Derived = morkDerived_kFactory;
}

morkFactory::~morkFactory()
{
    if (IsOpenNode())
        CloseNode(&mFactory_Env);
}

void morkFactory::CloseBody(morkEnv* ev)
{
    // The member environment is closed with itself as the environment, ahead of the factory's base
    // part. Its memory stays valid until the factory's members are destroyed, so it can still be
    // passed along after closing.
    if (mFactory_Env.IsOpenNode())
        mFactory_Env.CloseNode(&mFactory_Env);
    morkObject::CloseBody(ev);
}

void* morkFactory::ClassInterface(const mdbIID& inIID)
{
    return inIID == kIMdbFactoryIID ? static_cast<nsIMdbFactory*>(this) : nullptr;
}

nsIMdbFactory* CreateFactory()
{
    nsIMdbHeap* heap = MorkFactoryHeaps::PlainNodeHeap();
    void* block = MorkPlainAlloc(sizeof(morkFactory));
    auto* factory = new (block) morkFactory(heap);
    // No AddRef happens here, unlike in CreateEnvironment, which takes one on behalf of its
    // caller.
    return factory->FactoryInterface();
}

bool morkFactory::HeaderIsMork(morkEnv* ev, nsIMdbFile* ioFile)
{
    if (!ioFile) {
        ev->NilPointerError();
        return false;
    }
    char buffer[morkFactory_kHeaderProbeSize];
    mdb_size count = 0;
    ioFile->ReadAt(ev->AsMdbEnv(), buffer, sizeof buffer, 0, &count);
    // The length test comes before the comparison, so a file shorter than the header is rejected
    // without looking at buffer bytes that were never read. Errors already counted in the
    // environment also make the answer false.
    return ev->Good() && count > morkFactory_kMorkHeaderSize - 1 &&
           std::memcmp(buffer, morkFactory_kMorkHeader, morkFactory_kMorkHeaderSize) == 0;
}

mdb_err morkFactory::OpenExistingFile(nsIMdbEnv* mev, nsIMdbHeap* ioHeap, const char* inFilePath, mdb_bool inFrozen,
                                      nsIMdbFile** outFile)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    nsIMdbFile* result = nullptr;
    if (ev) {
        // Without a heap from the caller the factory's own is used, so such a file depends on the
        // factory's heap; the store methods fall back to the environment's heap instead.
        morkStdioFile* file =
            morkStdioFile::OpenOldStdioFile(ev, ioHeap ? ioHeap : &mFactory_Heap, inFilePath, inFrozen != 0);
        if (file) {
            file->AddRef();
            result = static_cast<nsIMdbFile*>(file);
        }
    }
    // The reference taken above is the caller's. With nowhere to put the result it is given back
    // at once, and on failure the caller's pointer is set to null.
    if (outFile)
        *outFile = result;
    else if (result)
        result->Release();
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

mdb_err morkFactory::CreateNewFile(nsIMdbEnv* mev, nsIMdbHeap* ioHeap, const char* inFilePath, nsIMdbFile** outFile)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    nsIMdbFile* result = nullptr;
    if (ev) {
        // Follows the same reference rules as OpenExistingFile; only the way the file is obtained
        // differs.
        morkStdioFile* file = morkStdioFile::CreateNewStdioFile(ev, ioHeap ? ioHeap : &mFactory_Heap, inFilePath);
        if (file) {
            file->AddRef();
            result = static_cast<nsIMdbFile*>(file);
        }
    }
    if (outFile)
        *outFile = result;
    else if (result)
        result->Release();
    return ev ? ev->mEnv_ErrorCode : morkResult_kFailure;
}

mdb_err morkFactory::CreateEnvironment(nsIMdbHeap* ioHeap, nsIMdbEnv** outEnv)
{
    nsIMdbHeap* heap = ioHeap;
    const bool ownsHeap = !heap;
    // The heap is made before the arguments are checked, so every early return up to the
    // construction of the environment has to delete it if it was made here.
    if (ownsHeap)
        heap = new orkinHeap;
    if (!outEnv) {
        if (ownsHeap)
            delete heap;
        return morkResult_kInvalidArg;
    }
    *outEnv = nullptr;
    // No environment exists yet to carry an error, so this method answers with distinct result
    // codes instead.
    if (!IsOpenNode() || !IsFactory() || !mFactory_Env.IsOpenNode() || !mFactory_Env.IsEnv()) {
        if (ownsHeap)
            delete heap;
        return morkResult_kObjectNotConnected;
    }
    // The factory's environment is shared by all calls, so leftovers of an earlier failure are
    // dropped first.
    mFactory_Env.ClearMorkErrorsAndWarnings();
    // An environment that deletes its own heap cannot live in a block of that heap.
    nsIMdbHeap* nodeHeap = ownsHeap ? MorkFactoryHeaps::PlainNodeHeap() : heap;
    // With a null ioHeap the object sits in the plain node heap and its slots in the new
    // orkinHeap; otherwise both come from the caller's heap.
    void* block = NewFromHeap(sizeof(morkEnv), nodeHeap, &mFactory_Env);
    if (!block) {
        if (ownsHeap)
            delete heap;
        return morkResult_kOutOfMemory;
    }
    auto* env = new (block) morkEnv(morkUsage_kHeap, nodeHeap, this, heap);
    // Must be set before the IsEnv check: the failure branch does not delete the heap itself but
    // leaves that to the environment's destructor.
    env->mEnv_OwnsHeap = ownsHeap ? 1 : 0;
    if (!env->IsEnv()) {
        env->Release();
        env->AddRef();
        env->Release();
        return morkResult_kOutOfMemory;
    }
    env->AddRef();
    env->mEnv_SelfAsMdbEnv = env->AsMdbEnv();
    *outEnv = env->AsMdbEnv();
    return morkResult_kOk;
}

// The new heap belongs to the caller. Without an out pointer none is made, and the result is still
// success.
mdb_err morkFactory::CreateHeap(nsIMdbEnv*, nsIMdbHeap** outHeap)
{
    if (outHeap)
        *outHeap = new orkinHeap;
    return morkResult_kOk;
}

mdb_err morkFactory::CanOpenAsPort(nsIMdbEnv* mev, nsIMdbFile* ioFile, mdb_bool* outCanOpen, mdbYarn* outFormat)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return morkResult_kFailure;
    // The yarn is only emptied; no format text is supplied.
    if (outFormat)
        outFormat->mYarn_Fill = 0;
    bool canOpen = false;
    if (!ioFile || !outCanOpen)
        ev->NilPointerError();
    else
        canOpen = HeaderIsMork(ev, ioFile);
    if (outCanOpen)
        *outCanOpen = canOpen;
    return ev->mEnv_ErrorCode;
}

mdb_err morkFactory::OpenPortFromFile(nsIMdbEnv* mev, nsIMdbHeap*, nsIMdbFile* ioFile, const mdbOpenPolicy* inPolicy,
                                      nsIMdbThumb** outThumb)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outThumb)
        *outThumb = nullptr;
    if (!ev)
        return morkResult_kFailure;
    if (!ioFile || !inPolicy || !outThumb)
        ev->NilPointerError();
    return ev->mEnv_ErrorCode;
}

mdb_err morkFactory::PortFromThumb(nsIMdbEnv* mev, nsIMdbThumb* ioThumb, nsIMdbStore** outStore)
{
    return StoreFromThumb(mev, ioThumb, outStore);
}

mdb_err morkFactory::CanOpenAsStore(nsIMdbEnv* mev, nsIMdbFile* ioFile, mdb_bool* outCanOpenAsStore,
                                    mdb_bool* outCanOpenAsPort, mdbYarn* outFormat)
{
    mdb_bool canOpen = 0;
    // Passing null on when outCanOpenAsStore is missing makes CanOpenAsPort report the nil
    // pointer. Otherwise one header probe answers both questions with the same value.
    const mdb_err err = CanOpenAsPort(mev, ioFile, outCanOpenAsStore ? &canOpen : nullptr, outFormat);
    if (outCanOpenAsStore)
        *outCanOpenAsStore = canOpen;
    if (outCanOpenAsPort)
        *outCanOpenAsPort = canOpen;
    return err;
}

morkStore* morkFactory::NewStore(morkEnv* ev, nsIMdbHeap* ioHeap)
{
    auto* store = MorkNewNode<morkStore>(ev, ioHeap, static_cast<morkNode*>(this), ioHeap);
    // A store whose construction reported an error is deleted rather than returned. With
    // auto-clear off, errors from before the call have the same effect, so callers need only test
    // for null.
    if (store && ev->Bad()) {
        MorkDeleteNode(ev, store);
        return nullptr;
    }
    return store;
}

mdb_err morkFactory::OpenStoreFromFile(nsIMdbEnv* mev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile,
                                       const mdbOpenPolicy* inPolicy, nsIMdbThumb** outThumb)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    // Cleared before the environment is checked, so the caller never reads an old pointer after a
    // failure.
    if (outThumb)
        *outThumb = nullptr;
    if (!ev)
        return morkResult_kFailure;
    nsIMdbHeap* heap = ioHeap ? ioHeap : ev->mEnv_Heap;
    if (!ioFile || !inPolicy || !outThumb || !heap) {
        ev->NilPointerError();
        return ev->mEnv_ErrorCode;
    }
    morkStore* store = NewStore(ev, heap);
    if (!store)
        return ev->mEnv_ErrorCode;
    // The thumb holds the store's only interface reference; until then a failure deletes it.
    store->AddRef();
    if (store->AttachFile(ev, ioFile)) {
        if (morkThumb* thumb = morkThumb::NewOpenThumb(ev, heap, store)) {
            thumb->AddRef();
            *outThumb = thumb->ThumbInterface();
        }
    }
    // Gives back the local reference. If a thumb was made, its own reference keeps the store
    // alive; if attaching or making the thumb failed, nothing here holds the store any longer.
    store->Release();
    return ev->mEnv_ErrorCode;
}

mdb_err morkFactory::StoreFromThumb(nsIMdbEnv* mev, nsIMdbThumb* ioThumb, nsIMdbStore** outStore)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outStore)
        *outStore = nullptr;
    if (!ev)
        return morkResult_kFailure;
    if (!ioThumb || !outStore) {
        ev->NilPointerError();
        return ev->mEnv_ErrorCode;
    }
    // Only the engine's own thumb class carries a store. For any other thumb, or one whose store
    // is null, outStore stays null and no error is added, so callers must test the pointer too.
    auto* thumb = dynamic_cast<morkThumb*>(ioThumb);
    morkStore* store = thumb ? thumb->mThumb_Store : nullptr;
    if (store) {
        // These switches are not touched in OpenStoreFromFile; for an opened store they come on
        // when the caller collects it, whereas CreateStoreInFile sets them right after
        // construction.
        store->mStore_CanAutoAssignAtomIdentity = 1;
        store->mStore_CanDirty = 1;
        store->SetCanDirtyEverywhere(ev, 1);
        // This reference is separate from the thumb's, so the caller may release the thumb and
        // keep the store.
        store->AddRef();
        *outStore = store->StoreInterface();
    }
    return ev->mEnv_ErrorCode;
}

mdb_err morkFactory::CreateStoreInFile(nsIMdbEnv* mev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile,
                                       const mdbOpenPolicy* inPolicy, nsIMdbStore** outStore)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (outStore)
        *outStore = nullptr;
    if (!ev)
        return morkResult_kFailure;
    nsIMdbHeap* heap = ioHeap ? ioHeap : ev->mEnv_Heap;
    if (!ioFile || !inPolicy || !outStore || !heap) {
        ev->NilPointerError();
        return ev->mEnv_ErrorCode;
    }
    morkStore* store = NewStore(ev, heap);
    if (!store)
        return ev->mEnv_ErrorCode;
    // Taken before the file is attached, so that one reference covers both outcomes: on success it
    // passes to the caller, on failure the Release below gives it back and outStore stays null.
    store->AddRef();
    store->mStore_CanAutoAssignAtomIdentity = 1;
    store->mStore_CanDirty = 1;
    store->SetCanDirtyEverywhere(ev, 1);
    if (store->AttachFile(ev, ioFile))
        *outStore = store->StoreInterface();
    else
        store->Release();
    return ev->mEnv_ErrorCode;
}
