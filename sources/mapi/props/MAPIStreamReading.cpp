#include "sources/mapi/props/MAPIStreamReading.h"

#include <bit>
#include <cstring>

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

void UTF16BlockJoiner::Add(const void* bytes, uint32_t count, std::u16string& out)
{
    if (hasSurrogate_) {
        out.push_back(surrogate_);
        hasSurrogate_ = false;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint32_t i = 0;
    if (hasOddByte_ && count > 0) {
        out.push_back(static_cast<char16_t>(oddByte_ | (in[0] << 8)));
        hasOddByte_ = false;
        i = 1;
    }
    const size_t units = (count - i) / 2;
    const size_t start = out.size();
    out.resize(start + units);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data() + start, in + i, units * 2);
    } else {
        for (size_t k = 0; k < units; ++k)
            out[start + k] = static_cast<char16_t>(in[i + 2 * k] | (in[i + 2 * k + 1] << 8));
    }
    i += static_cast<uint32_t>(units * 2);
    if (i < count) {
        hasOddByte_ = true;
        oddByte_ = in[i];
    }
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
        surrogate_ = out.back();
        hasSurrogate_ = true;
        out.pop_back();
    }
}

uint32_t UTF16BlockJoiner::Read(IStream* stream, uint32_t size, std::u16string& out, bool& ended)
{
    if (hasSurrogate_) {
        out.push_back(surrogate_);
        hasSurrogate_ = false;
    }
    // The units of the block go where they belong, behind a byte that waits from the last block.
    const size_t start = out.size();
    const uint32_t waiting = hasOddByte_ ? 1 : 0;
    out.resize(start + (waiting + size) / 2 + 1);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data() + start);
    bytes[0] = oddByte_;
    const uint32_t got = ReadBlock(stream, bytes + waiting, size, ended);
    const uint32_t total = waiting + got;
    const size_t units = total / 2;
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t k = 0; k < units; ++k)
            out[start + k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    }
    hasOddByte_ = total % 2 != 0;
    if (hasOddByte_)
        oddByte_ = bytes[total - 1];
    out.resize(start + units);
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
        surrogate_ = out.back();
        hasSurrogate_ = true;
        out.pop_back();
    }
    return got;
}

void UTF16BlockJoiner::Finish(std::u16string& out)
{
    if (hasSurrogate_)
        out.push_back(surrogate_);
    hasSurrogate_ = false;
    hasOddByte_ = false;
}

}  // namespace DraveneMIMEEngineCommon::detail
