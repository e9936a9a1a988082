#include "stores/archive/ArchiveReadWindow.h"

#include <algorithm>
#include <cstring>

namespace ArchivedStorage {

using namespace DraveneMIMEEngineCommon;

namespace {

// Chain walks go back from an item's newest block to its header: a window loaded at a block
// starts this far before it, so the walk back stays inside.
constexpr uint64_t kReadWindowLookBack = ArchiveReadWindow::kWindowBytes / 8;
constexpr uint64_t kReadWindowLargestPosition = static_cast<uint64_t>(INT64_MAX);

}  // namespace

ArchiveReadWindow::ArchiveReadWindow(std::shared_ptr<DVDataReadable> inner) : inner_(std::move(inner)) {}

void ArchiveReadWindow::UseWindow_UnLocked()
{
    if (useWindow_)
        return;
    useWindow_ = true;
    if (holds_ > 0)
        position_ = inner_->Seek_UnLocked(0, DVSeekCurrent);
}

void ArchiveReadWindow::HoldOpen_UnLocked()
{
    if (auto* holdable = dynamic_cast<DVHoldable*>(inner_.get()))
        holdable->HoldOpen_UnLocked();
    if (++holds_ == 1 && useWindow_)
        position_ = inner_->Seek_UnLocked(0, DVSeekCurrent);
}

void ArchiveReadWindow::ReleaseHold_UnLocked()
{
    if (holds_ > 0 && --holds_ == 0 && useWindow_)
        Leave();
    if (auto* holdable = dynamic_cast<DVHoldable*>(inner_.get()))
        holdable->ReleaseHold_UnLocked();
}

void ArchiveReadWindow::Leave()
{
    inner_->Seek_UnLocked(static_cast<int64_t>(position_), DVSeekBegin);
    // The memory goes with the hold: an archive kept in a cache holds no window.
    std::vector<uint8_t>().swap(window_);
    windowStart_ = windowLength_ = 0;
}

uint64_t ArchiveReadWindow::Seek_UnLocked(int64_t offset, int origin)
{
    if (!Windowed())
        return inner_->Seek_UnLocked(offset, origin);
    int64_t base = 0;
    switch (origin) {
    case DVSeekBegin: base = 0; break;
    case DVSeekCurrent: base = static_cast<int64_t>(position_); break;
    case DVSeekEnd: base = static_cast<int64_t>(std::min(inner_->GetSize_UnLocked(), kReadWindowLargestPosition)); break;
    default: offset = 0; break;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : INT64_MAX;
    position_ = target < 0 ? 0 : static_cast<uint64_t>(target);
    return position_;
}

bool ArchiveReadWindow::Refill()
{
    const uint64_t size = inner_->GetSize_UnLocked();
    if (position_ >= size)
        return false;
    const uint64_t start = position_ - std::min(position_, kReadWindowLookBack);
    // The file's size bounds what is read: a window never reaches past its end.
    const uint64_t length = std::min(kWindowBytes, size - start);
    // Sized by what is read: a small archive gets a small window.
    if (window_.size() < length)
        window_.resize(length);
    windowStart_ = start;
    windowLength_ = 0;
    if (inner_->Seek_UnLocked(static_cast<int64_t>(start), DVSeekBegin) != start)
        return false;
    while (windowLength_ < length) {
        const uint64_t got = inner_->Read_UnLocked(window_.data() + windowLength_, length - windowLength_);
        if (got == 0)
            break;
        windowLength_ += got;
    }
    return position_ - start < windowLength_;
}

uint64_t ArchiveReadWindow::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!Windowed())
        return inner_->Read_UnLocked(buffer, count);
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        if (position_ >= windowStart_ && position_ - windowStart_ < windowLength_) {
            const uint64_t from = position_ - windowStart_;
            const uint64_t take = std::min(count - done, windowLength_ - from);
            std::memcpy(out + done, window_.data() + from, take);
            position_ += take;
            done += take;
            continue;
        }
        const uint64_t left = count - done;
        if (left >= kWindowBytes / 2) {
            // A large read goes to the file as it is: copying it through the window gains nothing.
            if (position_ > kReadWindowLargestPosition ||
                inner_->Seek_UnLocked(static_cast<int64_t>(position_), DVSeekBegin) != position_)
                break;
            const uint64_t got = inner_->Read_UnLocked(out + done, left);
            position_ += got;
            done += got;
            break;
        }
        if (!Refill())
            break;
    }
    return done;
}

}  // namespace ArchivedStorage
