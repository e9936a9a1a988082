#include "streams/DataFilter.h"

namespace DraveneMIMEEngineCommon {

DVDataFilter::DVDataFilter(std::shared_ptr<DVDataStreamIn> source) : source_(std::move(source)) {}

void DVDataFilter::Lock()
{
    handle_ = LockDataStream(source_);
    if (auto seekable = CastLockedData<DVDataSeekable>(handle_))
        seekable->Seek_UnLocked(static_cast<int64_t>(consumed_), DVSeekBegin);
}

void DVDataFilter::Unlock()
{
    handle_ = {};
}

uint64_t DVDataFilter::GetSize_UnLocked()
{
    return handle_ ? handle_->GetSize_UnLocked() : 0;
}

uint64_t DVDataFilter::Read_UnLocked(void* buffer, uint64_t count)
{
    const uint64_t got = ReadFromStreamHandle(handle_, buffer, count);
    consumed_ += got;
    return got;
}

uint64_t DVDataFilter::ReadFully(void* buffer, uint64_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint64_t filled = 0;
    while (filled < count) {
        const uint64_t got = DVDataFilter::Read_UnLocked(bytes + filled, count - filled);
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

}  // namespace DraveneMIMEEngineCommon
