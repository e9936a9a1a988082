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

// The value of every byte as a digit, -1 outside the alphabet.
constexpr std::array<int8_t, 256> kDigitValues = [] {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = static_cast<int8_t>(kAlphabet.ValueOf(static_cast<unsigned char>(c)));
    return values;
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

size_t Base64Decode(const char* text, size_t count, std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    // Written through a pointer into room made once: a push_back per byte costs more than the
    // decoding itself.
    out.resize(start + count / 4 * 3 + 3);
    uint8_t* to = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = in + count;
    // Whole groups of four digits while the text is nothing else (the usual body of a line).
    while (end - in >= 4) {
        const int32_t a = kDigitValues[in[0]], b = kDigitValues[in[1]], c = kDigitValues[in[2]], d = kDigitValues[in[3]];
        if ((a | b | c | d) < 0)
            break;
        const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        to[0] = static_cast<uint8_t>(group >> 16);
        to[1] = static_cast<uint8_t>(group >> 8);
        to[2] = static_cast<uint8_t>(group);
        to += 3;
        in += 4;
        // A line break between groups: passed over, and the fast walk goes on.
        while (in < end && (*in == '\r' || *in == '\n'))
            ++in;
    }
    uint32_t group = 0;
    int pending = 0;
    for (; in < end; ++in) {
        const unsigned char c = *in;
        if (c == '=')
            break;
        if (IsSpace(c))
            continue;
        const int sextet = kDigitValues[c];
        if (sextet < 0)
            break;
        group = (group << 6) | static_cast<uint32_t>(sextet);
        if (++pending == 4) {
            to[0] = static_cast<uint8_t>(group >> 16);
            to[1] = static_cast<uint8_t>(group >> 8);
            to[2] = static_cast<uint8_t>(group);
            to += 3;
            group = 0;
            pending = 0;
        }
    }
    if (pending == 2) {
        *to++ = static_cast<uint8_t>(group >> 4);
    } else if (pending == 3) {
        *to++ = static_cast<uint8_t>(group >> 10);
        *to++ = static_cast<uint8_t>(group >> 2);
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out.size();
}

size_t Base64Decode(const std::vector<char>& text, std::vector<uint8_t>& out)
{
    return Base64Decode(text.data(), text.size(), out);
}

}  // namespace DraveneStringUtilities
