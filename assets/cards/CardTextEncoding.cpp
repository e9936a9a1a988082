#include "assets/cards/CardTextEncoding.h"

#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

std::string DecodeCardText(const std::string& bytes)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return bytes.substr(3);
    if (bytes.size() < 2)
        return bytes;
    const bool little = byte(0) == 0xFF && byte(1) == 0xFE;
    const bool big = byte(0) == 0xFE && byte(1) == 0xFF;
    if (!little && !big)
        return bytes;
    std::u16string wide;
    wide.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned first = byte(i);
        const unsigned second = byte(i + 1);
        wide += static_cast<char16_t>(little ? (first | (second << 8)) : ((first << 8) | second));
    }
    return DraveneStringUtilities::WideToUTF8(wide);
}

}  // namespace DraveneMIMEEngineCommon
