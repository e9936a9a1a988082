#include "core/text/EncodingConverters.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/text/IcuConversion.h"

namespace DraveneStringUtilities {

std::u16string MultiBytesToUTF16LEBytes(const void* bytes, uint64_t count, const TextEncodingRef& encoding)
{
    return detail::DecodeToWide(bytes, count, encoding);
}

std::vector<uint8_t> UTF16LEBytesToMultiBytes(const void* bytes, uint64_t count, const TextEncodingRef& encoding)
{
    const uint64_t units = count / 2;
    // Callers hand in bytes from anywhere (record fields, stream buffers); ICU needs aligned units.
    if (std::endian::native == std::endian::little && reinterpret_cast<uintptr_t>(bytes) % alignof(char16_t) == 0)
        return detail::EncodeFromWide<std::vector<uint8_t>>(static_cast<const char16_t*>(bytes), units, encoding);
    std::u16string aligned(units, u'\0');
    const auto* in = static_cast<const unsigned char*>(bytes);
    for (uint64_t i = 0; i < units; ++i)
        aligned[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    return detail::EncodeFromWide<std::vector<uint8_t>>(aligned.data(), units, encoding);
}

uint64_t ConvertEncoding(const void* source, uint64_t count, const TextEncodingRef& sourceEncoding,
                         void* destination, uint64_t capacity, const TextEncodingRef& destinationEncoding)
{
    const std::u16string wide = detail::DecodeToWide(source, count, sourceEncoding);
    const std::vector<uint8_t> converted =
        detail::EncodeFromWide<std::vector<uint8_t>>(wide.data(), wide.size(), destinationEncoding);
    const uint64_t copied = destination == nullptr ? 0 : std::min<uint64_t>(capacity, converted.size());
    if (copied > 0)
        std::memcpy(destination, converted.data(), copied);
    return copied;
}

}  // namespace DraveneStringUtilities
