#include "core/text/UUID.h"

#include <random>

#include "core/log/GlobalLog.h"
#include "platform/Random.h"

namespace Utilities {

namespace {

std::string UUIDText(unsigned char (&bytes)[16])
{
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

}  // namespace

std::string GetUUID()
{
    unsigned char bytes[16];
    if (!DVPlatform::SecureRandomBytes(bytes, sizeof bytes)) {
        // Callers everywhere (the log trimmer among them) take an empty text as "no identifier";
        // an exception here would escape code that never expects one.
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: Utilities::GetUUID - Unable to generate seed for pseudo random generator.\n");
        return std::string();
    }
    return UUIDText(bytes);
}

std::string GetSeededUUID(int32_t seed)
{
    std::mt19937 generator;  // default seed 5489
    if (seed != 0)
        generator.seed(static_cast<uint32_t>(seed));
    unsigned char bytes[16];
    for (int word = 0; word < 4; ++word) {
        uint32_t value = static_cast<uint32_t>(generator());
        for (int k = 0; k < 4; ++k)
            bytes[word * 4 + k] = static_cast<unsigned char>(value >> (8 * k));
    }
    return UUIDText(bytes);
}

}  // namespace Utilities
