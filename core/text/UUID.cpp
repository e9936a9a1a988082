#include "core/text/UUID.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include <openssl/evp.h>

#include "core/log/GlobalLog.h"
#include "platform/Random.h"

namespace Utilities {

namespace {

std::string UUIDText(unsigned char (&bytes)[16], unsigned version = 4)
{
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | (version << 4));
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

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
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
    // The first four outputs of std::mt19937 seeded so. Each needs only the state words k, k + 1
    // and k + 397 of the seeded generator, so the state is filled to word 400 and only those four
    // words are twisted: the whole generator's 624 words cost most of a converted message's
    // Message-ID line.
    constexpr int kShift = 397;
    uint32_t state[kShift + 4];
    state[0] = seed != 0 ? static_cast<uint32_t>(seed) : 5489u;
    for (uint32_t i = 1; i < std::size(state); ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    unsigned char bytes[16];
    for (int word = 0; word < 4; ++word) {
        const uint32_t y = (state[word] & 0x80000000u) | (state[word + 1] & 0x7FFFFFFFu);
        uint32_t value = state[word + kShift] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
        value ^= value >> 11;
        value ^= (value << 7) & 0x9D2C5680u;
        value ^= (value << 15) & 0xEFC60000u;
        value ^= value >> 18;
        for (int k = 0; k < 4; ++k)
            bytes[word * 4 + k] = static_cast<unsigned char>(value >> (8 * k));
    }
    return UUIDText(bytes);
}

std::string GetNameBasedUUID(std::string_view namespaceUUID, std::string_view name)
{
    unsigned char space[16];
    size_t filled = 0;
    for (size_t at = 0; at < namespaceUUID.size(); ++at) {
        if (namespaceUUID[at] == '-' && (at == 8 || at == 13 || at == 18 || at == 23))
            continue;
        if (filled == 32)
            return std::string();
        const int digit = HexDigit(namespaceUUID[at]);
        if (digit < 0)
            return std::string();
        if (filled % 2 == 0)
            space[filled / 2] = static_cast<unsigned char>(digit << 4);
        else
            space[filled / 2] = static_cast<unsigned char>(space[filled / 2] | digit);
        ++filled;
    }
    if (filled != 32 || namespaceUUID.size() != 36)
        return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Fetched once and one context per thread: a converter asks for an id per item, and the
    // fetch and allocation of each call cost more than the hash of a short name.
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                                       &EVP_MD_CTX_free);
    const bool hashed = sha1 && context && EVP_DigestInit_ex(context.get(), sha1, nullptr) == 1 &&
                        EVP_DigestUpdate(context.get(), space, sizeof space) == 1 &&
                        EVP_DigestUpdate(context.get(), name.data(), name.size()) == 1 &&
                        EVP_DigestFinal_ex(context.get(), digest, &digestLength) == 1 && digestLength >= 16;
    if (!hashed) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Utilities::GetNameBasedUUID - SHA-1 is not available.\n");
        return std::string();
    }
    unsigned char bytes[16];
    std::copy(digest, digest + 16, bytes);
    return UUIDText(bytes, 5);
}

}  // namespace Utilities
