/*
 * Cuts a source stream into consecutive windows without copying its data. The constructor notes
 * where the source stands, and size, read and seek then work relative to the current window, so a
 * sender sees each chunk as a complete body. The position in the chunk and the source's own
 * position must move together, so nothing else may move the source between calls. The _UnLocked
 * methods leave locking to the caller.
 */
#include "cloud/onedrive/ChunkedStream.h"

#include <algorithm>

#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

ChunkedStream::ChunkedStream(std::shared_ptr<DVDataReadable> source, int32_t chunkSize)
    : source_(std::move(source)), chunkSize_(chunkSize > 0 ? static_cast<uint64_t>(chunkSize) : 1)
{
    DVDataLock<DVDataReadable> hold(source_);
    start_ = source_->Seek_UnLocked(0, DVSeekCurrent);
}

uint64_t ChunkedStream::TotalSize_UnLocked()
{
    const uint64_t size = source_->GetSize_UnLocked();
    return size > start_ ? size - start_ : 0;
}

uint64_t ChunkedStream::GetSize_UnLocked()
{
    const uint64_t total = TotalSize_UnLocked();
    const uint64_t before = ChunkOffset();
    // With 700000 bytes and a chunk size of 327680, chunk 2 begins at 655360 and holds the last
    // 44640 bytes; chunk 3 has size 0.
    return total > before ? std::min(chunkSize_, total - before) : 0;
}

uint64_t ChunkedStream::Read_UnLocked(void* buffer, uint64_t count)
{
    const uint64_t length = GetSize_UnLocked();
    if (position_ >= length)
        return 0;
    const uint64_t n = source_->Read_UnLocked(buffer, std::min(count, length - position_));
    position_ += n;
    return n;
}

uint64_t ChunkedStream::Seek_UnLocked(int64_t offset, int origin)
{
    const uint64_t length = GetSize_UnLocked();
    int64_t base = 0;
    if (origin == DVSeekCurrent)
        base = static_cast<int64_t>(position_);
    else if (origin == DVSeekEnd)
        base = static_cast<int64_t>(length);
    const int64_t target = std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(length));
    // A seek that changes nothing leaves the source alone.
    if (static_cast<uint64_t>(target) != position_) {
        position_ = static_cast<uint64_t>(target);
        source_->Seek_UnLocked(static_cast<int64_t>(start_ + ChunkOffset() + position_), DVSeekBegin);
    }
    return position_;
}

void ChunkedStream::NextChunk()
{
    // The source is not moved here, so the finished chunk must have been read to its end, or the
    // next one would begin with its leftover bytes.
    ++chunkIndex_;
    position_ = 0;
}

}  // namespace DraveneMIMEEngineCommon
