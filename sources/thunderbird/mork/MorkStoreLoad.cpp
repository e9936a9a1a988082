// The store's side of a load: the input stream over its file and the builder that fills it.
#include "sources/thunderbird/mork/MorkBuilder.h"
#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkStream.h"

namespace {
// The size asked for; the morkStream constructor clamps it to its own minimum and maximum.
constexpr mork_size kStoreInStreamBufSize = 8192;
}

morkNode* morkStore::GetBuilder(morkEnv* ev)
{
    if (mStore_Builder)
        return mStore_Builder;
    // An existing builder is returned even while an error is pending, but a new load is not
    // started on top of one.
    if (!MorkEnvGood(ev))
        return nullptr;
    if (!mStore_InStream) {
        if (!mStore_File) {
            ReportNilStoreFile(ev);
            return nullptr;
        }
        // The store keeps the stream's creation use.
        mStore_InStream = MorkNewNode<morkStream>(ev, mPort_Heap, mStore_File, kStoreInStreamBufSize, true);
        // A stream whose construction failed must not stay in the field, or the next call would
        // take it for a usable one. If only the builder fails, the stream is kept and the next
        // call tries again with it.
        if (ev->Bad() && mStore_InStream) {
            MorkDeleteNode(ev, mStore_InStream);
            mStore_InStream = nullptr;
        }
        DirtyStoreIfAllowed();
    }
    if (mStore_InStream && ev->Good()) {
        auto* builder = MorkNewNode<morkBuilder>(ev, mPort_Heap, mStore_InStream,
                                                 morkBuilder_kDefaultBytesPerParseSegment, mPort_Heap, this);
        if (builder && ev->Bad()) {
            MorkDeleteNode(ev, builder);
            builder = nullptr;
        }
        mStore_Builder = builder;
    }
    return mStore_Builder;
}

// The builder goes first because it was constructed over the stream and may still refer to it.
void morkStore::DropBuilder(morkEnv* ev)
{
    if (mStore_Builder)
        AssignNodeUse<morkNode>(ev, nullptr, &mStore_Builder);
    if (mStore_InStream)
        AssignNodeUse<morkStream>(ev, nullptr, &mStore_InStream);
}
