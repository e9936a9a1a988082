#include "core/text/CRC32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DraveneStringUtilities {

namespace {

uint32_t CRC32RawByZlib(uint32_t running, const uint8_t* bytes, size_t count)
{
    // zlib inverts the register before and after; undoing both leaves the raw update.
    if (count == 0)
        return running;
    return ~static_cast<uint32_t>(crc32_z(~running, bytes, static_cast<z_size_t>(count)));
}

#if defined(__x86_64__)
// Every PST block carries a CRC-32 of its bytes, and Debian's zlib runs about four instructions a
// byte over them: a good share of a conversion into PST. Folding sixteen bytes at a time with
// carry-less multiplies goes many times faster. The register is kept bit-reflected, as zlib keeps
// it: bit 0 of a 128-bit lane holds its highest power of x. Inputs shorter than a lane, and the
// last bytes short of one, stay on zlib; from one lane on the folds are quicker (16 bytes three
// times, 4 KiB four times as fast as zlib in TextEncodersBench).
constexpr size_t kCRC32FoldingThreshold = 16;

constexpr uint64_t kCRC32Polynomial = 0x104C11DB7;  // x^32 + x^26 + ... + 1

// A polynomial of degree 32 or less in the form the multiplies take: x^i in bit 32 - i, so that
// multiplying a reflected 64-bit half by it leaves the product reflected in 128 bits.
constexpr uint64_t CRC32Reflect33(uint64_t polynomial)
{
    uint64_t reflected = 0;
    for (int i = 0; i <= 32; ++i)
        if ((polynomial >> i) & 1)
            reflected |= uint64_t{1} << (32 - i);
    return reflected;
}

// x^n mod P: multiplying a lane's high half by x^(d+32) mod P and its low half by x^(d-32) mod P
// moves it d bits further on without changing the remainder.
constexpr uint64_t CRC32PowerModP(int n)
{
    uint64_t remainder = 1;
    for (int i = 0; i < n; ++i) {
        remainder <<= 1;
        if (remainder >> 32)
            remainder ^= kCRC32Polynomial;
    }
    return CRC32Reflect33(remainder);
}

// floor(x^64 / P), for the Barrett reduction of the last 64 bits to the 32-bit remainder.
constexpr uint64_t CRC32QuotientOfX64()
{
    unsigned __int128 dividend = static_cast<unsigned __int128>(1) << 64;
    uint64_t quotient = 0;
    for (int degree = 64; degree >= 32; --degree)
        if ((dividend >> degree) & 1) {
            dividend ^= static_cast<unsigned __int128>(kCRC32Polynomial) << (degree - 32);
            quotient |= uint64_t{1} << (degree - 32);
        }
    return CRC32Reflect33(quotient);
}

constexpr uint64_t kFold512High = CRC32PowerModP(512 + 32);
constexpr uint64_t kFold512Low = CRC32PowerModP(512 - 32);
constexpr uint64_t kFold128High = CRC32PowerModP(128 + 32);
constexpr uint64_t kFold128Low = CRC32PowerModP(128 - 32);
constexpr uint64_t kFold64 = CRC32PowerModP(64);
constexpr uint64_t kBarrettQuotient = CRC32QuotientOfX64();
constexpr uint64_t kBarrettPolynomial = CRC32Reflect33(kCRC32Polynomial);
// The same values as the white paper's table, derived rather than typed in.
static_assert(kFold512High == 0x154442bd4 && kFold512Low == 0x1c6e41596);
static_assert(kFold128High == 0x1751997d0 && kFold128Low == 0xccaa009e && kFold64 == 0x163cd6124);
static_assert(kBarrettQuotient == 0x1f7011641 && kBarrettPolynomial == 0x1db710641);

// The lane times x^d mod P, added to the lane d bits further on: the low half (the higher powers)
// takes the constant in the low quadword, the high half the one in the high quadword.
__attribute__((target("pclmul,sse4.1"))) inline __m128i CRC32FoldLane(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// count is at least kCRC32FoldingThreshold.
__attribute__((target("pclmul,sse4.1"))) uint32_t CRC32RawByFolding(uint32_t running, const uint8_t* bytes,
                                                                   size_t count)
{
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i fold512 = _mm_set_epi64x(static_cast<int64_t>(kFold512Low), static_cast<int64_t>(kFold512High));
    const __m128i fold128 = _mm_set_epi64x(static_cast<int64_t>(kFold128Low), static_cast<int64_t>(kFold128High));

    // The running register is the remainder so far: added to the first 32 bits, it is carried on.
    __m128i lane = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(running)));
    size_t done = 16;
    if (count >= 64) {
        // Four lanes side by side, so that each multiply's latency is spent on the others.
        __m128i lane1 = load(bytes + 16);
        __m128i lane2 = load(bytes + 32);
        __m128i lane3 = load(bytes + 48);
        for (done = 64; done + 64 <= count; done += 64) {
            lane = CRC32FoldLane(lane, fold512, load(bytes + done));
            lane1 = CRC32FoldLane(lane1, fold512, load(bytes + done + 16));
            lane2 = CRC32FoldLane(lane2, fold512, load(bytes + done + 32));
            lane3 = CRC32FoldLane(lane3, fold512, load(bytes + done + 48));
        }
        lane = CRC32FoldLane(lane, fold128, lane1);
        lane = CRC32FoldLane(lane, fold128, lane2);
        lane = CRC32FoldLane(lane, fold128, lane3);
    }
    for (; done + 16 <= count; done += 16)
        lane = CRC32FoldLane(lane, fold128, load(bytes + done));

    // The 128-bit lane times x^32 mod P: its high 64 bits moved down by x^96 mod P leave 96 bits,
    // whose high 32 moved down by x^64 mod P leave 64, which a Barrett step brings to 32.
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i reduce = _mm_set_epi64x(static_cast<int64_t>(kFold64), static_cast<int64_t>(kFold128Low));
    __m128i rest = _mm_xor_si128(_mm_clmulepi64_si128(lane, reduce, 0x00), _mm_srli_si128(lane, 8));
    rest = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(rest, low32), reduce, 0x10), _mm_srli_si128(rest, 4));
    const __m128i barrett =
        _mm_set_epi64x(static_cast<int64_t>(kBarrettPolynomial), static_cast<int64_t>(kBarrettQuotient));
    const __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(rest, low32), barrett, 0x00), low32);
    rest = _mm_xor_si128(rest, _mm_clmulepi64_si128(quotient, barrett, 0x10));
    const uint32_t folded = static_cast<uint32_t>(_mm_extract_epi32(rest, 1));
    return CRC32RawByZlib(folded, bytes + done, count - done);
}
#endif

}  // namespace

#if defined(__x86_64__)
namespace {

bool FoldingAvailable()
{
    static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}

}  // namespace
#endif

uint32_t CRC32UpdateRawBy(bool folding, uint32_t running, const void* bytes, size_t count)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
#if defined(__x86_64__)
    if (folding && count >= kCRC32FoldingThreshold && FoldingAvailable())
        return CRC32RawByFolding(running, data, count);
#else
    (void)folding;
#endif
    return CRC32RawByZlib(running, data, count);
}

uint32_t CRC32UpdateRaw(uint32_t running, const void* bytes, size_t count)
{
    return CRC32UpdateRawBy(true, running, bytes, count);
}

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t count)
{
    return ~CRC32UpdateRaw(~crc, bytes, count);
}

}  // namespace DraveneStringUtilities
