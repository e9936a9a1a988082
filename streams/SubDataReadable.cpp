/*
 * Maps a range of another stream onto a stream of its own by translating offsets: callers count
 * from the window's start, the source counts from its own beginning. Reading goes through seeking,
 * which first pulls the source's position into the window and reports it relative to the start;
 * the size then caps what is read. The source's one position is shared with whoever else uses it,
 * so the lock must be held across a seek and the read that relies on it.
 */
#include "streams/SubDataReadable.h"

#include <algorithm>
#include <limits>

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint64_t kMaxSubDataOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// The inner min keeps the subtraction from wrapping when a is past the limit. With a three below
// the limit and b = 5, 5 > 3 yields the limit instead of a sum beyond it.
uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return b > kMaxSubDataOffset - std::min(a, kMaxSubDataOffset) ? kMaxSubDataOffset : a + b;
}

// base + offset within [low, high], without overflow.
uint64_t ClampedOffset(uint64_t base, int64_t offset, uint64_t low, uint64_t high)
{
    uint64_t target;
    if (offset >= 0) {
        target = SaturatingAdd(base, static_cast<uint64_t>(offset));
    } else {
        // Negating INT64_MIN directly would overflow, so one is added first and given back after
        // the cast: -5 becomes 4, then 5.
        const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
        target = back > base ? 0 : base - back;
    }
    return std::clamp(target, low, high);
}

}  // namespace

DVSubDataReadable::DVSubDataReadable(std::shared_ptr<DVDataReadable> source, uint64_t start, uint64_t length)
    : source_(std::move(source)), start_(start), length_(length)
{
    if (auto* inner = dynamic_cast<DVSubDataReadable*>(source_.get())) {
        // Reading past the inner window would reach its neighbours' bytes.
        const uint64_t innerStart = inner->start_;
        const uint64_t innerLength = inner->length_;
        // An inner window with start 100 and length 50, asked for start 20 and length 100, gives
        // start 120 and length 30.
        const uint64_t offset = std::min(start, innerLength);
        start_ = SaturatingAdd(innerStart, offset);
        length_ = std::min(length, innerLength - offset);
        source_ = inner->source_;
    }
}

uint64_t DVSubDataReadable::GetSize_UnLocked()
{
    const uint64_t sourceSize = source_->GetSize_UnLocked();
    if (sourceSize <= start_)
        return 0;
    return std::min(sourceSize - start_, length_);
}

uint64_t DVSubDataReadable::Read_UnLocked(void* buffer, uint64_t count)
{
    // Seeking by 0 is not a no-op: it moves a source position that lies outside the window to the
    // nearest edge.
    const uint64_t position = Seek_UnLocked(0, DVSeekCurrent);
    const uint64_t size = GetSize_UnLocked();
    if (position >= size)
        return 0;
    count = std::min(count, size - position);
    return source_->Read_UnLocked(buffer, count);
}

uint64_t DVSubDataReadable::Seek_UnLocked(int64_t offset, int origin)
{
    // A window that starts past its source's end is empty and sits at the source's end: seeking
    // a growable source past its end would grow it.
    const uint64_t sourceSize = source_->GetSize_UnLocked();
    const uint64_t low = std::min(start_, sourceSize);
    // With start 100 and length 50, a source of 120 bytes gives low 100 and end 120; one of 80
    // bytes gives 80 for both.
    const uint64_t end = sourceSize <= start_ ? low : start_ + std::min(sourceSize - start_, length_);
    uint64_t target;
    switch (origin) {
    case DVSeekBegin: target = ClampedOffset(start_, offset, low, end); break;
    case DVSeekCurrent: target = ClampedOffset(source_->Seek_UnLocked(0, DVSeekCurrent), offset, low, end); break;
    case DVSeekEnd: target = ClampedOffset(end, offset, low, end); break;
    default: target = low; break;
    }
    const uint64_t reached = source_->Seek_UnLocked(static_cast<int64_t>(target), DVSeekBegin);
    return reached > start_ ? reached - start_ : 0;
}

LockedData<DVDataReadable> MakeSubDataHandle(const LockedData<DVDataReadable>& handle, uint64_t offset,
                                             uint64_t length)
{
    if (!handle)
        return {};
    return {handle.lock, std::make_shared<DVSubDataReadable>(handle.data, offset, length)};
}

}  // namespace DraveneMIMEEngineCommon
