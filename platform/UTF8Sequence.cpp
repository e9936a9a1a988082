/*
 * Decodes one UTF-8 sequence at a time and appends code points as UTF-8 or UTF-16. The decoder
 * validates strictly, while the two encoders trust their argument and do no range check.
 */
#include "platform/UTF8Sequence.h"

namespace DVPlatform {

// The offset must lie inside the text; it is not checked.
UTF8Sequence DecodeUTF8At(std::string_view text, size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const unsigned char b = p[at];
    if (b < 0x80)
        return {1, b, true};
    size_t len = 0;
    char32_t cp = 0;
    // Smallest code point that needs this length; anything below it is an overlong form, such as
    // C0 80 for zero.
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
    // Counts the bytes accepted so far. On failure it becomes the length to skip: E2 82 41 gives
    // 2, so decoding resumes at 41.
    size_t k = 1;
    if (len != 0) {
        for (; k < len && at + k < n && (p[at + k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (p[at + k] & 0x3F);
    }
    if (len == 0 || k != len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {len == 0 ? 1 : k, 0, false};
    return {len, cp, true};
}

void AppendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUTF16(WString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<WChar>(cp));
    } else {
        // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<WChar>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<WChar>(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace DVPlatform
