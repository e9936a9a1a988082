#include "sources/mapi/props/MAPIStreamReading.h"

namespace DraveneMIMEEngineCommon::detail {

bool Rewind(IStream* stream)
{
    return stream != nullptr && SUCCEEDED(stream->Seek(0, STREAM_SEEK_SET, nullptr));
}

uint32_t ReadBlock(IStream* stream, void* buffer, uint32_t size, bool& ended)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < size && !ended) {
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes + total, size - total, &got);
        if (FAILED(hr) || got == 0) {
            ended = true;
            break;
        }
        // A stream that claims more than it was asked for is not believed beyond the buffer.
        total += got < size - total ? got : size - total;
    }
    return total;
}

const std::u16string& UTF16BlockJoiner::Add(const void* bytes, uint32_t count)
{
    units_ = pending_;
    pending_.clear();
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint32_t i = 0;
    if (hasOddByte_ && count > 0) {
        units_.push_back(static_cast<char16_t>(oddByte_ | (in[0] << 8)));
        hasOddByte_ = false;
        i = 1;
    }
    for (; i + 1 < count; i += 2)
        units_.push_back(static_cast<char16_t>(in[i] | (in[i + 1] << 8)));
    if (i < count) {
        hasOddByte_ = true;
        oddByte_ = in[i];
    }
    if (!units_.empty() && units_.back() >= 0xD800 && units_.back() <= 0xDBFF) {
        pending_.push_back(units_.back());
        units_.pop_back();
    }
    return units_;
}

const std::u16string& UTF16BlockJoiner::Finish()
{
    units_ = pending_;
    pending_.clear();
    hasOddByte_ = false;
    return units_;
}

}  // namespace DraveneMIMEEngineCommon::detail
