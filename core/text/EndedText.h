// Texts ended by a zero byte (as pugixml keeps names and values), measured and loaded together for
// the many that are under 32 bytes: the 32 bytes from the text's start in two 16-byte registers,
// where a call to strlen and then a copy or compare chosen by the length each branched on it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Whether the address checker is built in: GCC tells by __SANITIZE_ADDRESS__, Clang (the fuzz
// targets' compiler) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELMOOR_ADDRESS_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMOOR_ADDRESS_CHECKER 1
#endif
#endif
#if defined(VELMOOR_ADDRESS_CHECKER)
#include <sanitizer/asan_interface.h>
#endif

namespace DraveneStringUtilities {

constexpr size_t kShortTextBytes = 32;

// Whether the `window` bytes from `text` (at most 4096) may be read although the text may end
// before them: they lie in one page of memory (pages are 4096 bytes or a multiple), so that
// reading them cannot fault, and, under the address checker, all of them are bytes the program
// holds.
[[gnu::always_inline]] inline bool CanReadAhead(const char* text, size_t window)
{
    if ((reinterpret_cast<uintptr_t>(text) & 4095) > 4096 - window)
        return false;
#if defined(VELMOOR_ADDRESS_CHECKER)
    return __asan_region_is_poisoned(const_cast<char*>(text), window) == nullptr;
#else
    return true;
#endif
}

#if defined(__SSE2__)

// The first 32 bytes of a text, the bytes from its end on cleared.
struct ShortText {
    __m128i low;
    __m128i high;
};

// The length of the zero-ended `text` when it is under 32 bytes, with its bytes in `bytes`;
// kShortTextBytes when it is longer or its bytes cannot be read ahead (`bytes` is then not set).
// Always in line: in the item hash's walk the compiler made it a call for every text.
[[gnu::always_inline]] inline size_t ReadShortText(const char* text, ShortText& bytes)
{
    if (!CanReadAhead(text, kShortTextBytes))
        return kShortTextBytes;
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
    const uint32_t ends = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, zero))) |
                          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero))) << 16;
    if (ends == 0)
        return kShortTextBytes;
    const size_t size = static_cast<size_t>(std::countr_zero(ends));
    // Thirty-two bytes of ones and then thirty-two of zeros: the 32 from 32 - n keep the first n.
    alignas(64) static constexpr std::array<signed char, 64> kKeep = [] {
        std::array<signed char, 64> keep {};
        for (size_t k = 0; k < kShortTextBytes; ++k)
            keep[k] = -1;
        return keep;
    }();
    const signed char* keep = kKeep.data() + kShortTextBytes - size;
    bytes.low = _mm_and_si128(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep)));
    bytes.high = _mm_and_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16)));
    return size;
}

// The ShortText of the `size` (under 32) bytes at `text`, read no further than they go.
inline ShortText MakeShortText(const char* text, size_t size)
{
    alignas(16) char padded[kShortTextBytes] = {};
    std::memcpy(padded, text, size < kShortTextBytes ? size : kShortTextBytes - 1);
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(padded)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16))};
}

inline bool SameShortText(const ShortText& a, const ShortText& b)
{
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(a.low, b.low), _mm_cmpeq_epi8(a.high, b.high));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Whether the zero-ended `text`, whose 32 bytes may be read (CanReadAhead), is the `length`-byte
// text (under 32) of `wanted`: its bytes and its end compared in two registers, however the text
// goes on after a difference.
inline bool IsShortText(const char* text, const ShortText& wanted, size_t length)
{
    const __m128i low = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), wanted.low);
    const __m128i high = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)), wanted.high);
    const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                          static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
    // The text's bytes and the zero that ends it.
    const uint32_t needed = (uint32_t {2} << length) - 1;
    return (same & needed) == needed;
}

// The 32 bytes at `to`.
inline void StoreShortText(void* to, const ShortText& bytes)
{
    _mm_storeu_si128(static_cast<__m128i*>(to), bytes.low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<char*>(to) + 16), bytes.high);
}

#else

struct ShortText {
    unsigned char bytes[kShortTextBytes];
};

// Without the 16-byte registers every text is measured by strlen.
inline size_t ReadShortText(const char*, ShortText&)
{
    return kShortTextBytes;
}

inline ShortText MakeShortText(const char* text, size_t size)
{
    ShortText made {};
    std::memcpy(made.bytes, text, size < kShortTextBytes ? size : kShortTextBytes - 1);
    return made;
}

inline bool IsShortText(const char* text, const ShortText& wanted, size_t length)
{
    return std::strncmp(text, reinterpret_cast<const char*>(wanted.bytes), length + 1) == 0;
}

inline bool SameShortText(const ShortText& a, const ShortText& b)
{
    return std::memcmp(a.bytes, b.bytes, kShortTextBytes) == 0;
}

inline void StoreShortText(void* to, const ShortText& bytes)
{
    std::memcpy(to, bytes.bytes, kShortTextBytes);
}

#endif

}  // namespace DraveneStringUtilities
