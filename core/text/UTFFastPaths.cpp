#include "core/text/UTFFastPaths.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DraveneStringUtilities::detail {

namespace {

constexpr uint64_t kHighBits8 = 0x8080808080808080ULL;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

bool WellFormedUTF8ToUTF16(const char* bytes, size_t count, std::u16string& out)
{
    // Never more units than bytes.
    out.resize(count);
    char16_t* o = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = s + count;
    while (s < end) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes widened to sixteen units at a time: message bodies are mostly
        // ASCII, and a word at a time took three instructions a byte.
        const __m128i zero = _mm_setzero_si128();
        while (end - s >= 16) {
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            if (_mm_movemask_epi8(bytes16) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes16, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes16, zero));
            s += 16;
            o += 16;
        }
#endif
        while (end - s >= 8) {
            uint64_t word;
            std::memcpy(&word, s, 8);
            if ((word & kHighBits8) != 0)
                break;
            for (int k = 0; k < 8; ++k)
                o[k] = s[k];
            s += 8;
            o += 8;
        }
        if (s == end)
            break;
        const unsigned char c = *s;
        const ptrdiff_t left = end - s;
        if (c < 0x80) {
            *o++ = c;
            ++s;
        } else if (c < 0xC2) {
            return false;  // a stray continuation byte or an overlong two-byte lead
        } else if (c < 0xE0) {
            if (left < 2 || !IsContinuation(s[1]))
                return false;
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
        } else if (c < 0xF0) {
            if (left < 3 || !IsContinuation(s[1]) || !IsContinuation(s[2]))
                return false;
            const char32_t cp = ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            *o++ = static_cast<char16_t>(cp);
            s += 3;
        } else if (c < 0xF5) {
            if (left < 4 || !IsContinuation(s[1]) || !IsContinuation(s[2]) || !IsContinuation(s[3]))
                return false;
            const char32_t cp = ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return false;
            *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            s += 4;
        } else {
            return false;
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return true;
}

bool WellFormedUTF16ToUTF8(const char16_t* units, size_t count, std::string& out)
{
    // Three bytes per unit at most (a surrogate pair is two units for four bytes).
    out.resize(count * 3);
    size_t written = 0;
    if (!WellFormedUTF16ToUTF8(units, count, out.data(), written))
        return false;
    out.resize(written);
    return true;
}

bool WellFormedUTF16ToUTF8(const char16_t* units, size_t count, char* out, size_t& written)
{
    char* o = out;
    const char16_t* u = units;
    const char16_t* const end = units + count;
    while (u < end) {
        const char32_t c = *u;
        if (c < 0x80) {
            // A run of ASCII: sixteen units narrowed to sixteen bytes at a time, the rest one by
            // one. Tried only where a run begins, so that text of mixed scripts, whose runs are
            // short, pays one look a run and not one a unit.
#if defined(__SSE2__)
            const __m128i notASCII = _mm_set1_epi16(static_cast<short>(0xFF80));
            while (end - u >= 16) {
                const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
                const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 8));
                const __m128i above = _mm_and_si128(_mm_or_si128(low, high), notASCII);
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(low, high));
                u += 16;
                o += 16;
            }
#endif
            while (u < end && *u < 0x80)
                *o++ = static_cast<char>(*u++);
            continue;
        }
        ++u;
        if (c < 0x800) {
            o[0] = static_cast<char>(0xC0 | (c >> 6));
            o[1] = static_cast<char>(0x80 | (c & 0x3F));
            o += 2;
        } else if (c < 0xD800 || c > 0xDFFF) {
            o[0] = static_cast<char>(0xE0 | (c >> 12));
            o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<char>(0x80 | (c & 0x3F));
            o += 3;
        } else {
            if (c > 0xDBFF || u == end || *u < 0xDC00 || *u > 0xDFFF)
                return false;  // a lone surrogate
            const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (*u - 0xDC00);
            o[0] = static_cast<char>(0xF0 | (cp >> 18));
            o[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            o[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            o[3] = static_cast<char>(0x80 | (cp & 0x3F));
            o += 4;
            ++u;
        }
    }
    written = static_cast<size_t>(o - out);
    return true;
}

}  // namespace DraveneStringUtilities::detail
