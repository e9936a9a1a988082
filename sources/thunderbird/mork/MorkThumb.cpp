/*
 * Runs the loading or the commit of a store in steps whose pace the caller sets. A static maker
 * builds a thumb and gives it a builder or a writer; DoStep then picks the worker by mThumb_Magic,
 * runs one step and copies the worker's counters and end state into the thumb's fields.
 * GetProgress reads those fields without doing work. The morkStore slots at the end choose between
 * appending to the file and rewriting it, and give the caller a thumb that has done nothing yet.
 * Errors are kept in the morkEnv, whose error code the methods return.
 */
#include "sources/thunderbird/mork/MorkThumb.h"

#include "sources/thunderbird/mork/MorkBuilder.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkWriter.h"

morkThumb::morkThumb(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, nsIMdbHeap* ioSlotHeap, mork_u4 inMagic)
    : morkObject(ev, inUsage, ioHeap, 0)
{
    if (!MorkEnvGood(ev))
        return;
    if (!ioSlotHeap) {
        ev->NilPointerError();
        return;
    }
    mThumb_Magic = inMagic;
    // Set last, so a thumb whose construction stopped early does not carry the thumb kind.
    mNode_Derived = morkDerived_kThumb;
}

morkThumb::~morkThumb()
{
    // Closing has to start here: once this destructor has finished, a virtual call no longer
    // reaches morkThumb::CloseBody and the members would not be released. A thumb that CancelThumb
    // has closed is skipped.
    if (IsOpenNode())
        CloseNode(mObject_Env);
}

void morkThumb::CloseBody(morkEnv* ev)
{
    // Zero matches no job in DoStep, so a closed thumb cannot start a worker.
    mThumb_Magic = 0;
    // The store is told to drop its builder while the thumb still holds a reference to it.
    // Releasing the store first could leave this call with a dead pointer.
    if (mThumb_Builder && mThumb_Store)
        mThumb_Store->DropBuilder(ev);
    AssignNodeUse<morkBuilder>(ev, nullptr, &mThumb_Builder);
    // The pointer is cleared before the delete, so nothing that runs during the delete can reach
    // the writer through the thumb. If a rewrite is unfinished, closing the writer also removes
    // its sibling file.
    if (morkWriter* writer = mThumb_Writer) {
        mThumb_Writer = nullptr;
        MorkDeleteNode(ev, writer);
    }
    if (nsIMdbFile* file = mThumb_File) {
        mThumb_File = nullptr;
        file->Release();
    }
    // The store goes last of the members, because this may be its final reference and the steps
    // above still use it.
    if (morkStore* store = mThumb_Store) {
        mThumb_Store = nullptr;
        store->Release();
    }
    morkObject::CloseBody(ev);
}

void* morkThumb::ClassInterface(const mdbIID& inIID)
{
    return inIID == kIMdbThumbIID ? static_cast<nsIMdbThumb*>(this) : nullptr;
}

// The thumb is returned even when the store yields no builder. It then holds no store reference,
// and the first DoStep reports the nil builder and marks the job done and broken.
morkThumb* morkThumb::NewOpenThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore)
{
    if (!ioHeap || !ioStore) {
        ev->NilPointerError();
        return nullptr;
    }
    nsIMdbFile* file = ioStore->mStore_File;
    if (!file) {
        morkStore::ReportNilStoreFile(ev);
        return nullptr;
    }
    // The file length becomes the total, so the parse position that DoStep stores as current reads
    // as bytes out of bytes.
    mork_u4 length = 0;
    file->GetEndPosition(ev->AsMdbEnv(), &length);
    if (ev->Bad())
        return nullptr;
    auto* thumb = MorkNewNode<morkThumb>(ev, ioHeap, ioHeap, morkThumb_kMagic_OpenFileStore);
    if (!thumb)
        return nullptr;
    if (auto* builder = static_cast<morkBuilder*>(ioStore->GetBuilder(ev))) {
        thumb->mThumb_Total = length;
        ioStore->AddRef();
        thumb->mThumb_Store = ioStore;
        AssignNodeUse<morkBuilder>(ev, builder, &thumb->mThumb_Builder);
    }
    return thumb;
}

// Common maker for both kinds of commit. As with loading, a thumb without a writer may be
// returned, and DoStep reports that on its first call.
morkThumb* morkThumb::NewCommitThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore, mork_u4 inMagic)
{
    if (!ioHeap || !ioStore) {
        ev->NilPointerError();
        return nullptr;
    }
    nsIMdbFile* file = ioStore->mStore_File;
    if (!file) {
        morkStore::ReportNilStoreFile(ev);
        return nullptr;
    }
    auto* thumb = MorkNewNode<morkThumb>(ev, ioHeap, ioHeap, inMagic);
    if (!thumb)
        return nullptr;
    auto* writer = MorkNewNode<morkWriter>(ev, ioHeap, ioStore, file, ioHeap);
    // A writer whose constructor reported an error is half set up, so it is deleted here and never
    // attached.
    if (writer && ev->Bad()) {
        MorkDeleteNode(ev, writer);
        writer = nullptr;
    }
    if (writer) {
        // This flag selects the rewrite: the writer then marks everything dirty and works on a
        // sibling file.
        writer->mWriter_NeedDirtyAll = inMagic == morkThumb_kMagic_CompressCommit;
        // Each appended group gets the next number: a counter at 4 becomes 5, and the group is
        // opened and closed with 5. A rewrite has no group and leaves the counter alone.
        if (inMagic == morkThumb_kMagic_LargeCommit)
            writer->mWriter_CommitGroupIdentity = ++ioStore->mStore_NextGroupId;
        thumb->mThumb_Writer = writer;
        // These references belong to the thumb and come on top of those the writer takes for
        // itself. CloseBody gives them back.
        file->AddRef();
        thumb->mThumb_File = file;
        ioStore->AddRef();
        thumb->mThumb_Store = ioStore;
        // The stored offsets point into the content that is about to be replaced. Zero is also
        // what StartGroup takes for "not set yet".
        if (inMagic == morkThumb_kMagic_CompressCommit) {
            ioStore->mStore_FirstGroupPos = 0;
            ioStore->mStore_SecondGroupPos = 0;
        }
    }
    return thumb;
}

morkThumb* morkThumb::NewIncrementalCommitThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore)
{
    return NewCommitThumb(ev, ioHeap, ioStore, morkThumb_kMagic_LargeCommit);
}

morkThumb* morkThumb::NewRewriteCommitThumb(morkEnv* ev, nsIMdbHeap* ioHeap, morkStore* ioStore)
{
    return NewCommitThumb(ev, ioHeap, ioStore, morkThumb_kMagic_CompressCommit);
}

// A null out-parameter is skipped, so callers may ask for just the values they need.
void morkThumb::ReportProgress(mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone,
                               mdb_bool* outBroken) const
{
    if (outTotal)
        *outTotal = mThumb_Total;
    if (outCurrent)
        *outCurrent = mThumb_Current;
    if (outDone)
        *outDone = mThumb_Done;
    if (outBroken)
        *outBroken = mThumb_Broken;
}

mdb_err morkThumb::GetProgress(nsIMdbEnv* mev, mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone,
                               mdb_bool* outBroken)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    ReportProgress(outTotal, outCurrent, outDone, outBroken);
    return ev->mEnv_ErrorCode;
}

mdb_err morkThumb::DoStep(nsIMdbEnv* mev, mdb_count* outTotal, mdb_count* outCurrent, mdb_bool* outDone,
                          mdb_bool* outBroken)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    // Once the job is done or broken, further calls do no work and repeat the last state.
    if (!mThumb_Done && !mThumb_Broken) {
        switch (mThumb_Magic) {
        case morkThumb_kMagic_OpenFileStore:
            if (mThumb_Builder) {
                // ParseStep reports through a position and two bools, whose types differ from
                // those of the thumb's fields, hence the locals.
                mork_u4 pos = 0;
                bool done = false;
                bool broken = false;
                mThumb_Builder->ParseStep(ev, &pos, &done, &broken);
                mThumb_Current = pos;
                mThumb_Done = done;
                mThumb_Broken = broken;
            } else {
                ev->NewError("nil mThumb_Builder");
                mThumb_Done = mThumb_Broken = 1;
            }
            break;
        case morkThumb_kMagic_LargeCommit:
        case morkThumb_kMagic_SessionCommit:
        case morkThumb_kMagic_CompressCommit:
            if (mThumb_Writer) {
                mThumb_Writer->WriteMore(ev);
                // The total is read again after each step, because the writer counts what it has
                // to write during its own first phase.
                mThumb_Total = mThumb_Writer->mWriter_TotalCount;
                mThumb_Current = mThumb_Writer->mWriter_DoneCount;
                // An error sets both done and broken, so a caller that loops until done also stops
                // on failure and can then tell the two endings apart.
                mThumb_Done = ev->Bad() || mThumb_Writer->IsWriterDone();
                mThumb_Broken = ev->Bad();
            } else {
                ev->NewError("nil mThumb_Writer");
                mThumb_Done = mThumb_Broken = 1;
            }
            break;
        default:
            ev->NewError("unsupported mThumb_Magic");
            break;
        }
    }
    ReportProgress(outTotal, outCurrent, outDone, outBroken);
    return ev->mEnv_ErrorCode;
}

mdb_err morkThumb::CancelThumb(nsIMdbEnv* mev)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return 0;
    // Both flags are set before the node closes, so a later DoStep reports a broken, finished job
    // and does not look for a worker.
    mThumb_Done = 1;
    mThumb_Broken = 1;
    CloseNode(ev);
    return ev->mEnv_ErrorCode;
}

// ---- the store's commit slots

namespace MorkCommitSlots {

// Files this short hold little more than the header: an appended group gains nothing.
constexpr mork_u4 kMinIncrementalFileSize = 128;

// Gives the caller a reference of its own. Without a thumb the out-parameter is set to null, so
// the caller does not read a stale pointer.
mdb_err HandOut(morkEnv* ev, morkThumb* ioThumb, nsIMdbThumb** outThumb)
{
    nsIMdbThumb* result = nullptr;
    if (ioThumb) {
        ioThumb->AddRef();
        result = ioThumb->ThumbInterface();
    }
    // With nowhere to put the result, the reference taken above is given back; otherwise nobody
    // could release it.
    if (outThumb)
        *outThumb = result;
    else if (result)
        result->Release();
    return ev->mEnv_ErrorCode;
}

}  // namespace MorkCommitSlots

mdb_err morkStore::CommitIncremental(nsIMdbEnv* mev, nsIMdbThumb** outThumb)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return morkResult_kFailure;
    // The length stays 0 when there is no file or appending is not allowed yet, and that alone
    // leads to the rewrite branch.
    mork_u4 length = 0;
    if (mStore_File && mStore_CanCommitIncremental)
        mStore_File->GetEndPosition(mev, &length);
    morkThumb* thumb = nullptr;
    // A file of 129 bytes gets an appended group, one of 128 is rewritten. If reading the length
    // failed, neither branch runs and the caller gets a null thumb with the error code.
    if (ev->Good() && length > MorkCommitSlots::kMinIncrementalFileSize)
        thumb = morkThumb::NewIncrementalCommitThumb(ev, mPort_Heap, this);
    else if (ev->Good())
        thumb = morkThumb::NewRewriteCommitThumb(ev, mPort_Heap, this);
    return MorkCommitSlots::HandOut(ev, thumb, outThumb);
}

mdb_err morkStore::CommitRewrite(nsIMdbEnv* mev, nsIMdbThumb** outThumb)
{
    morkEnv* ev = morkEnv::FromMdbEnv(mev);
    if (!ev)
        return morkResult_kFailure;
    morkThumb* thumb = morkThumb::NewRewriteCommitThumb(ev, mPort_Heap, this);
    // From now on CommitIncremental may append, provided the file is long enough.
    mStore_CanCommitIncremental = 1;
    return MorkCommitSlots::HandOut(ev, thumb, outThumb);
}
