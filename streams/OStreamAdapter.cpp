#include "streams/OStreamAdapter.h"

#include <limits>

namespace DraveneMIMEEngineCommon {

uint64_t DVOStreamAdapter::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (!output_ || !*output_)
        return 0;
    const char* at = static_cast<const char*>(bytes);
    uint64_t left = count;
    // std::streamsize is signed: hand a huge count over in pieces that fit it.
    constexpr uint64_t kMaxPiece = uint64_t(std::numeric_limits<std::streamsize>::max());
    while (left > 0) {
        const uint64_t piece = left < kMaxPiece ? left : kMaxPiece;
        output_->write(at, std::streamsize(piece));
        if (!*output_)
            return 0;
        at += piece;
        left -= piece;
    }
    return count;
}

bool DVOStreamAdapter::Flush_UnLocked()
{
    if (!output_)
        return false;
    output_->flush();
    return !output_->fail();
}

uint64_t DVOStreamAdapter::Seek_UnLocked(int64_t offset, int origin)
{
    if (!output_)
        return 0;
    const std::ios_base::seekdir way = origin == DVSeekBegin     ? std::ios_base::beg
                                       : origin == DVSeekCurrent ? std::ios_base::cur
                                                                 : std::ios_base::end;
    output_->seekp(offset, way);
    const std::streampos at = output_->tellp();
    return at < 0 ? 0 : uint64_t(std::streamoff(at));
}

}  // namespace DraveneMIMEEngineCommon
