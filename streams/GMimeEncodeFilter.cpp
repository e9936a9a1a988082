#include "streams/GMimeEncodeFilter.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>

namespace DraveneMIMEEngineCommon {

namespace {

GMimeContentEncoding EncodingOfKind(int kind)
{
    switch (kind) {
    case 0: return GMIME_CONTENT_ENCODING_BASE64;
    case 1: return GMIME_CONTENT_ENCODING_UUENCODE;
    case 2: return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
    default: return GMIME_CONTENT_ENCODING_DEFAULT;
    }
}

// Room for what the final step adds beyond one block's worst case (padding, a last line end).
constexpr uint64_t kFinalMargin = 64;

}  // namespace

GMimeEncodeFilter::GMimeEncodeFilter(std::shared_ptr<DVDataStreamIn> source, int kind, bool encode)
    : DVDataFilter(std::move(source)), encoder_(std::make_unique<GMimeEncoding>())
{
    const GMimeContentEncoding encoding = EncodingOfKind(kind);
    if (encode)
        g_mime_encoding_init_encode(encoder_.get(), encoding);
    else
        g_mime_encoding_init_decode(encoder_.get(), encoding);
    worstCase_ = g_mime_encoding_outlen(encoder_.get(), kBlock) + kFinalMargin;
    output_ = std::make_unique_for_overwrite<uint8_t[]>(size_t(worstCase_));
}

GMimeEncodeFilter::~GMimeEncodeFilter() = default;

uint64_t GMimeEncodeFilter::GetSize_UnLocked()
{
    if (!encoder_)
        return 0;
    const uint64_t size = DVDataFilter::GetSize_UnLocked();
    if (size == 0)
        return 0;
    return g_mime_encoding_outlen(encoder_.get(), size) + kFinalMargin;
}

uint64_t GMimeEncodeFilter::Read_UnLocked(void* buffer, uint64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t delivered = 0;
    while (delivered < count) {
        if (pending_ == 0) {
            if (!encoder_)
                break;
            char block[kBlock];
            uint64_t got = ReadFully(block, kBlock);
            // Whole blocks go straight into the caller's buffer while it has room for the worst case.
            while (got == kBlock && count - delivered > worstCase_) {
                delivered += g_mime_encoding_step(encoder_.get(), block, kBlock, reinterpret_cast<char*>(out + delivered));
                got = ReadFully(block, kBlock);
            }
            if (got == kBlock) {
                pending_ = g_mime_encoding_step(encoder_.get(), block, kBlock, reinterpret_cast<char*>(output_.get()));
            } else {
                pending_ = g_mime_encoding_flush(encoder_.get(), block, got, reinterpret_cast<char*>(output_.get()));
                encoder_.reset();
                if (pending_ == 0)
                    break;
            }
            continue;
        }
        const uint64_t n = std::min(pending_, count - delivered);
        std::memcpy(out + delivered, output_.get(), n);
        std::memmove(output_.get(), output_.get() + n, pending_ - n);
        pending_ -= n;
        delivered += n;
    }
    return delivered;
}

}  // namespace DraveneMIMEEngineCommon
