/*
 * Serves reads from one buffered block of the source and refills it when the wanted offset falls
 * outside. The window [windowStart_, windowEnd_) says which source bytes the buffer holds, and
 * equal ends mean none. Writes go directly to the source and empty the window if they touch it.
 * The position is kept here, so the source is repositioned before each block read and each write.
 */
#include "streams/CacheData.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kDefaultBlockSize = 4096;
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// Holds the source's lock for one scope, so early returns and exceptions release it too.
class SourceLock {
public:
    explicit SourceLock(DVLockable& source) : source_(source) { source_.Lock(); }
    ~SourceLock() { source_.Unlock(); }
    SourceLock(const SourceLock&) = delete;
    SourceLock& operator=(const SourceLock&) = delete;

private:
    DVLockable& source_;
};

}  // namespace

// The casts find out once whether the source can also be written or reset; null means it can't.
// The raw pointers stay valid because source_ owns the object.
DVCacheData::DVCacheData(std::shared_ptr<DVDataReadable> source, uint32_t blockSize)
    : source_(std::move(source)),
      writable_(dynamic_cast<DVDataWritable*>(source_.get())),
      resetable_(dynamic_cast<DVResetable*>(source_.get())),
      blockSize_(blockSize == 0 ? kDefaultBlockSize : blockSize),
      buffer_(blockSize_)
{
}

uint64_t DVCacheData::GetSize_UnLocked()
{
    SourceLock lock(*source_);
    return source_->GetSize_UnLocked();
}

uint64_t DVCacheData::FillBlock(uint64_t at)
{
    SourceLock lock(*source_);
    // Emptied first, so a failed seek or read leaves no claim on old buffer contents. The window
    // starts at the requested offset without alignment: at 5000 with 4096-byte blocks it becomes
    // [5000, 9096).
    windowStart_ = windowEnd_ = at;
    if (source_->Seek_UnLocked(static_cast<int64_t>(std::min(at, kMaxOffset)), DVSeekBegin) != at)
        return 0;
    uint64_t got = source_->Read_UnLocked(buffer_.data(), blockSize_);
    got = std::min<uint64_t>(got, blockSize_);
    windowEnd_ = at + got;
    return got;
}

uint64_t DVCacheData::Read_UnLocked(void* buffer, uint64_t count)
{
    const uint64_t size = GetSize_UnLocked();
    if (position_ >= size || count == 0)
        return 0;
    count = std::min(count, size - position_);
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t delivered = 0;
    // With a window of [0, 4096), 200 bytes from position 4000 take 96 from the buffer, then a
    // refill at 4096 supplies the other 104. A refill that brings nothing ends the loop.
    while (delivered < count) {
        const uint64_t at = position_ + delivered;
        if (at < windowStart_ || at >= windowEnd_) {
            if (FillBlock(at) == 0)
                break;
        }
        const uint64_t n = std::min(windowEnd_ - at, count - delivered);
        std::memcpy(out + delivered, buffer_.data() + (at - windowStart_), n);
        delivered += n;
    }
    if (delivered < count)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CacheData couldn't read complete data.\n");
    position_ += count;
    return delivered;
}

uint64_t DVCacheData::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (writable_ == nullptr || count == 0)
        return 0;
    // Both ranges exclude their end. Against a window of [4096, 8192), 6 bytes written at 4090
    // stop at 4096 and leave it alone; 10 bytes reach 4100 and empty it.
    if (position_ < windowEnd_ && windowStart_ < position_ + count)
        windowStart_ = windowEnd_ = 0;
    SourceLock lock(*source_);
    if (writable_->Seek_UnLocked(static_cast<int64_t>(std::min(position_, kMaxOffset)), DVSeekBegin) != position_)
        return 0;
    const uint64_t written = writable_->Write_UnLocked(bytes, count);
    // Moves by what the source accepted, which may be less than count.
    position_ += written;
    return written;
}

bool DVCacheData::Flush_UnLocked()
{
    if (writable_ == nullptr)
        return true;
    SourceLock lock(*source_);
    return writable_->Flush_UnLocked();
}

uint64_t DVCacheData::Seek_UnLocked(int64_t offset, int origin)
{
    int64_t base;
    switch (origin) {
    case DVSeekBegin: base = 0; break;
    case DVSeekCurrent: base = static_cast<int64_t>(std::min(position_, kMaxOffset)); break;
    case DVSeekEnd: base = static_cast<int64_t>(std::min(GetSize_UnLocked(), kMaxOffset)); break;
    default: base = 0; offset = 0; break;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : static_cast<int64_t>(kMaxOffset);
    // There is no upper clamp to the size: a position past the end is kept, and reads there return
    // 0.
    position_ = target < 0 ? 0 : static_cast<uint64_t>(target);
    return position_;
}

void DVCacheData::Reset_UnLocked()
{
    position_ = 0;
    // Without this, reads after the reset could still be answered from the old block.
    windowStart_ = windowEnd_ = 0;
    if (resetable_ != nullptr) {
        SourceLock lock(*source_);
        resetable_->Reset_UnLocked();
    }
}

}  // namespace DraveneMIMEEngineCommon
