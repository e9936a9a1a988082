#include "core/text/Base64.h"

namespace DraveneStringUtilities {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for characters outside the alphabet.
int SextetOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string Base64Encode(const void* bytes, size_t count)
{
    std::string text;
    if (bytes == nullptr || count == 0)
        return text;
    const auto* in = static_cast<const unsigned char*>(bytes);
    text.resize((count + 2) / 3 * 4);
    char* out = text.data();
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out[0] = kAlphabet[(group >> 18) & 0x3F];
        out[1] = kAlphabet[(group >> 12) & 0x3F];
        out[2] = kAlphabet[(group >> 6) & 0x3F];
        out[3] = kAlphabet[group & 0x3F];
        out += 4;
    }
    size_t rest = count - i;
    if (rest > 0) {
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2)
            group |= uint32_t(in[i + 1]) << 8;
        out[0] = kAlphabet[(group >> 18) & 0x3F];
        out[1] = kAlphabet[(group >> 12) & 0x3F];
        out[2] = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out[3] = '=';
    }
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
        int sextet = SextetOf(c);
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
