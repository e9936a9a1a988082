#include "streams/IStreamAdapter.h"

#include <limits>

namespace DraveneMIMEEngineCommon {

namespace {

// A short read leaves eof and fail set, which would make every later seek fail; the adapter's
// callers treat a short read as the end and may still seek back.
void ClearSoftErrors(std::istream& input)
{
    if (!input.bad())
        input.clear();
}

}  // namespace

uint64_t DVIStreamAdapter::GetSize_UnLocked()
{
    ClearSoftErrors(*input_);
    const std::istream::pos_type here = input_->tellg();
    if (here == std::istream::pos_type(-1))
        return 0;
    input_->seekg(0, std::ios::end);
    const std::istream::pos_type end = input_->tellg();
    input_->seekg(here);
    ClearSoftErrors(*input_);
    return end == std::istream::pos_type(-1) ? 0 : static_cast<uint64_t>(std::streamoff(end));
}

uint64_t DVIStreamAdapter::Read_UnLocked(void* buffer, uint64_t count)
{
    constexpr uint64_t kMaxChunk = static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max());
    ClearSoftErrors(*input_);
    input_->read(static_cast<char*>(buffer), static_cast<std::streamsize>(count < kMaxChunk ? count : kMaxChunk));
    const std::streamsize got = input_->gcount();
    ClearSoftErrors(*input_);
    return got < 0 ? 0 : static_cast<uint64_t>(got);
}

uint64_t DVIStreamAdapter::Seek_UnLocked(int64_t offset, int origin)
{
    ClearSoftErrors(*input_);
    std::ios::seekdir direction;
    switch (origin) {
    case DVSeekBegin: direction = std::ios::beg; break;
    case DVSeekCurrent: direction = std::ios::cur; break;
    case DVSeekEnd: direction = std::ios::end; break;
    default: direction = std::ios::beg; offset = 0; break;
    }
    input_->seekg(offset, direction);
    ClearSoftErrors(*input_);
    const std::istream::pos_type position = input_->tellg();
    return position == std::istream::pos_type(-1) ? 0 : static_cast<uint64_t>(std::streamoff(position));
}

}  // namespace DraveneMIMEEngineCommon
