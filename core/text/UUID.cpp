#include "core/text/UUID.h"

#include <stdexcept>

#include "platform/Random.h"

namespace Utilities {

std::string GetUUID()
{
    unsigned char bytes[16];
    if (!DVPlatform::SecureRandomBytes(bytes, sizeof bytes))
        throw std::runtime_error("Utilities::GetUUID : no secure random bytes.");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace Utilities
