#include "core/text/Base64.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/text/Base64Alphabet.h"

namespace DraveneStringUtilities {

namespace {

constexpr const Base64Alphabet& kAlphabet = kStandardBase64Alphabet;

// The two digits of every 12-bit value, so a 3-byte group takes two look-ups instead of four.
constexpr std::array<char, 8192> kDigitPairs = [] {
    std::array<char, 8192> pairs{};
    for (uint32_t v = 0; v < 4096; ++v) {
        pairs[2 * v] = kAlphabet.Digit(v >> 6);
        pairs[2 * v + 1] = kAlphabet.Digit(v);
    }
    return pairs;
}();

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

char* Base64EncodeInto(const void* bytes, size_t count, char* out)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    // Two groups at a time from one 8-byte load (its last two bytes unused, hence the room
    // asked of the input): a third of the loads and shifts of a group at a time.
    for (; i + 8 <= count; i += 6) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        std::memcpy(out, &kDigitPairs[2 * ((word >> 52) & 0xFFF)], 2);
        std::memcpy(out + 2, &kDigitPairs[2 * ((word >> 40) & 0xFFF)], 2);
        std::memcpy(out + 4, &kDigitPairs[2 * ((word >> 28) & 0xFFF)], 2);
        std::memcpy(out + 6, &kDigitPairs[2 * ((word >> 16) & 0xFFF)], 2);
        out += 8;
    }
    for (; i + 3 <= count; i += 3) {
        const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        std::memcpy(out, &kDigitPairs[2 * (group >> 12)], 2);
        std::memcpy(out + 2, &kDigitPairs[2 * (group & 0xFFF)], 2);
        out += 4;
    }
    size_t rest = count - i;
    if (rest > 0) {
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2)
            group |= uint32_t(in[i + 1]) << 8;
        out[0] = kAlphabet.Digit(group >> 18);
        out[1] = kAlphabet.Digit(group >> 12);
        out[2] = rest == 2 ? kAlphabet.Digit(group >> 6) : '=';
        out[3] = '=';
        out += 4;
    }
    return out;
}

std::string Base64Encode(const void* bytes, size_t count)
{
    std::string text;
    if (bytes == nullptr || count == 0)
        return text;
    text.resize((count + 2) / 3 * 4);
    Base64EncodeInto(bytes, count, text.data());
    return text;
}

size_t Base64Decode(const std::vector<char>& text, std::vector<uint8_t>& out)
{
    uint32_t group = 0;
    int pending = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '=')
            break;
        if (IsSpace(c))
            continue;
        int sextet = kAlphabet.ValueOf(c);
        if (sextet < 0)
            break;
        group = (group << 6) | static_cast<uint32_t>(sextet);
        if (++pending == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            pending = 0;
        }
    }
    if (pending == 2) {
        out.push_back(static_cast<uint8_t>(group >> 4));
    } else if (pending == 3) {
        out.push_back(static_cast<uint8_t>(group >> 10));
        out.push_back(static_cast<uint8_t>(group >> 2));
    }
    return out.size();
}

}  // namespace DraveneStringUtilities
