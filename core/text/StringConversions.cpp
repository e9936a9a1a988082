#include "core/text/StringConversions.h"

#include <bit>

#include "core/text/IcuConversion.h"

namespace DraveneStringUtilities {

namespace {

// Looked up once: these sit on the hottest paths of the program.
const TextEncodingRef& UTF8Entry()
{
    static const TextEncodingRef entry = UTF8Encoding();
    return entry;
}

const TextEncodingRef& UTF16LEEntry()
{
    static const TextEncodingRef entry = UTF16LEEncoding();
    return entry;
}

}  // namespace

std::u16string UTF8ToWide(std::string text)
{
    return detail::DecodeToWide(text.data(), text.size(), UTF8Entry());
}

std::u16string UTF8ToUTF16(const std::string& text)
{
    return detail::DecodeToWide(text.data(), text.size(), UTF8Entry());
}

std::string WideToUTF8(const std::u16string& text)
{
    return detail::EncodeFromWide<std::string>(text.data(), text.size(), UTF8Entry());
}

std::string UTF16ToUTF8(const std::u16string& text)
{
    return detail::EncodeFromWide<std::string>(text.data(), text.size(), UTF8Entry());
}

std::u16string BytesToWide(const std::vector<uint8_t>& bytes, const TextEncodingRef& encoding)
{
    return MultiBytesToUTF16LEBytes(bytes.data(), bytes.size(), encoding);
}

std::string BytesToUTF8(const std::vector<uint8_t>& bytes, const TextEncodingRef& encoding)
{
    return WideToUTF8(BytesToWide(bytes, encoding));
}

std::vector<uint8_t> WideToBytes(const std::u16string& text, const TextEncodingRef& encoding)
{
    return detail::EncodeFromWide<std::vector<uint8_t>>(text.data(), text.size(), encoding);
}

std::string UTF16LEBytesToUTF8(const void* bytes, uint64_t count)
{
    if (std::endian::native == std::endian::little && reinterpret_cast<uintptr_t>(bytes) % alignof(char16_t) == 0)
        return detail::EncodeFromWide<std::string>(static_cast<const char16_t*>(bytes), count / 2, UTF8Entry());
    // Units that are not aligned are gathered first.
    return WideToUTF8(UTF16LEBytesToWide(bytes, count));
}

std::u16string UTF16LEBytesToWide(const void* bytes, uint64_t count)
{
    return detail::DecodeToWide(bytes, count, UTF16LEEntry());
}

std::vector<uint8_t> WideToUTF16LEBytes(const std::u16string& text)
{
    return detail::EncodeFromWide<std::vector<uint8_t>>(text.data(), text.size(), UTF16LEEntry());
}

}  // namespace DraveneStringUtilities
