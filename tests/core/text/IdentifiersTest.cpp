#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/text/CRC32.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/HexAndUrl.h"
#include "core/text/SmallStrings.h"
#include "core/text/UUID.h"

using namespace DraveneStringUtilities;

namespace {

void ExpectUUIDForm(const std::string& id)
{
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(id[i], '-') << id;
        else
            EXPECT_NE(std::string("0123456789abcdef").find(id[i]), std::string::npos) << id;
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
}

}  // namespace

TEST(GetUUID, GivesDistinctVersionFourTexts)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = Utilities::GetUUID();
        ExpectUUIDForm(id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(GetSeededUUID, IsReproducibleFromItsSeed)
{
    // The first four outputs of MT19937 seeded with 5489 are 0xD091BB5C, 0x22AE9EF6, 0xE7E1FAEE
    // and 0xD5C31F79, taken least significant byte first.
    EXPECT_EQ(Utilities::GetSeededUUID(0), "5cbb91d0-f69e-4e22-aefa-e1e7791fc3d5");
    EXPECT_EQ(Utilities::GetSeededUUID(5489), Utilities::GetSeededUUID(0));
    // Seed 42: 0x5FE1DC66, 0xCBEA3DB3, 0xF362035C, 0x2EF5950E; the same text on every run.
    EXPECT_EQ(Utilities::GetSeededUUID(42), "66dce15f-b33d-4acb-9c03-62f30e95f52e");
    EXPECT_EQ(Utilities::GetSeededUUID(42), Utilities::GetSeededUUID(42));
    EXPECT_NE(Utilities::GetSeededUUID(1), Utilities::GetSeededUUID(2));
    EXPECT_NE(Utilities::GetSeededUUID(-1), Utilities::GetSeededUUID(1));
    for (int32_t seed : {0, 1, 42, -7, INT32_MAX, INT32_MIN})
        ExpectUUIDForm(Utilities::GetSeededUUID(seed));
    // Whatever the seed, the text is the standard generator's first four outputs.
    for (int64_t wide = INT32_MIN; wide <= INT32_MAX; wide += 104729 * 211) {
        const int32_t seed = int32_t(wide);
        std::mt19937 generator(seed != 0 ? uint32_t(seed) : 5489u);
        unsigned char bytes[16];
        for (int word = 0; word < 4; ++word) {
            const uint32_t value = uint32_t(generator());
            for (int k = 0; k < 4; ++k)
                bytes[word * 4 + k] = static_cast<unsigned char>(value >> (8 * k));
        }
        char expected[37];
        std::snprintf(expected, sizeof expected, "%02x%02x%02x%02x-%02x%02x-%x%x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], 4u, bytes[6] & 0x0Fu, bytes[7],
                      (bytes[8] & 0x3Fu) | 0x80u, bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                      bytes[15]);
        ASSERT_EQ(Utilities::GetSeededUUID(seed), expected) << seed;
    }
}

TEST(CRC32DecimalString, IsTheZlibCRCInDecimal)
{
    EXPECT_EQ(Utilities::CRC32DecimalString(""), "");
    EXPECT_EQ(Utilities::CRC32DecimalString("123456789"), "3421780262");  // 0xCBF43926
    EXPECT_EQ(Utilities::CRC32DecimalString("a"), "3904355907");           // 0xE8B7BE43
    EXPECT_EQ(Utilities::CRC32DecimalString(std::string("\0", 1)), "3523407757");
}

namespace {

constexpr size_t kCRCLargest = (1u << 20) + 3;

// Seeded noise, with room to start it at any offset from a 64-byte boundary.
const uint8_t* CRCNoise(size_t offset)
{
    static const std::vector<uint8_t> noise = [] {
        std::vector<uint8_t> bytes(kCRCLargest + 128);
        uint32_t x = 2463534242u;
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x >> 24);
        }
        return bytes;
    }();
    const auto base = reinterpret_cast<uintptr_t>(noise.data());
    return noise.data() + ((64 - base % 64) % 64) + offset;
}

uint32_t ZlibCRC(uint32_t crc, const uint8_t* bytes, size_t count)
{
    return static_cast<uint32_t>(crc32_z(crc, bytes, count));
}

bool CRCFoldingAvailable()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}

}  // namespace

TEST(CRC32, KnownVector)
{
    EXPECT_EQ(CRC32Update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32Update(0xCBF43926u, "", 0), 0xCBF43926u);
    EXPECT_EQ(CRC32UpdateRaw(0x12345678u, "", 0), 0x12345678u);
}

// Every length the folds treat apart, from every alignment and running value, both paths and the
// public functions against zlib itself.
TEST(CRC32, AgreesWithZlibOnEveryPath)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {511, 512, 513, 4095, 4096, 4097, 65535, 65536, 65537})
        lengths.push_back(n);
    lengths.push_back(kCRCLargest);
    const uint32_t runnings[] = {0, 0xFFFFFFFFu, 0xCBF43926u, 0x80000001u};
    const bool folding = CRCFoldingAvailable();
    for (size_t offset : {0, 1, 4, 15})
        for (size_t n : lengths)
            for (uint32_t r : runnings) {
                SCOPED_TRACE(std::to_string(n) + " bytes at +" + std::to_string(offset) + " from " + std::to_string(r));
                const uint8_t* bytes = CRCNoise(offset);
                const uint32_t zlibForm = ZlibCRC(r, bytes, n);
                const uint32_t raw = ~ZlibCRC(~r, bytes, n);
                ASSERT_EQ(CRC32Update(r, bytes, n), zlibForm);
                ASSERT_EQ(CRC32UpdateRaw(r, bytes, n), raw);
                ASSERT_EQ(CRC32UpdateRawBy(false, r, bytes, n), raw);
                if (folding) {
                    ASSERT_EQ(CRC32UpdateRawBy(true, r, bytes, n), raw);
                }
            }
    if (!folding)
        GTEST_SKIP() << "no PCLMULQDQ and SSE4.1 here: only the zlib path ran";
}

TEST(CRC32, ChainsOverSplitInput)
{
    const uint8_t* bytes = CRCNoise(3);
    const size_t total = 9000;
    const uint32_t whole = CRC32Update(0, bytes, total);
    const uint32_t wholeRaw = CRC32UpdateRaw(0, bytes, total);
    for (size_t split : {0, 1, 15, 16, 17, 63, 64, 65, 100, 4096, 8999, 9000}) {
        SCOPED_TRACE(split);
        EXPECT_EQ(CRC32Update(CRC32Update(0, bytes, split), bytes + split, total - split), whole);
        EXPECT_EQ(CRC32UpdateRaw(CRC32UpdateRaw(0, bytes, split), bytes + split, total - split), wholeRaw);
    }
}

TEST(HexText, ConvertsBytesBothWays)
{
    std::string hex;
    BytesToHex({0x00, 0x0A, 0xFF, 0x7F}, hex);
    EXPECT_EQ(hex, "000AFF7F");
    BytesToHex({}, hex);
    EXPECT_EQ(hex, "");

    struct Case {
        std::string in;
        std::vector<uint8_t> out;
    } cases[] = {
        {"000AFF7F", {0x00, 0x0A, 0xFF, 0x7F}}, {"0A1", {0x0A}}, {"0a", {0x00}}, {"", {}}, {"G1", {0x01}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = {0x99};
        HexToBytes(c.in, bytes);
        std::vector<uint8_t> expected = {0x99};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(bytes, expected) << c.in;
    }
}

TEST(UrlText, PercentEncodesThroughLibcurl)
{
    struct Case {
        std::string plain, encoded;
    } cases[] = {
        {"Inbox/Sub Folder", "Inbox%2FSub%20Folder"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.plain), c.encoded);
        EXPECT_EQ(UrlDecode(c.encoded), c.plain);
    }
    EXPECT_EQ(UrlEncode(""), "");
    EXPECT_EQ(UrlDecode(""), "");
}

TEST(SmallStrings, HandleNullAndDigits)
{
    EXPECT_EQ(StringFromCString(nullptr), "");
    EXPECT_EQ(StringFromCString("abc"), "abc");
    uint8_t seven = 7, zero = 0, twelve = 12;
    EXPECT_EQ(DigitToString(seven), "7");
    EXPECT_EQ(DigitToString(zero), "0");
    EXPECT_EQ(DigitToString(twelve), "12");
}

TEST(GetNameBasedUUID, IsTheVersionFiveUUIDOfNamespaceAndName)
{
    // Values Python's uuid.uuid5 gives for the DNS and URL namespaces of RFC 4122.
    EXPECT_EQ(Utilities::GetNameBasedUUID("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org"),
              "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    EXPECT_EQ(Utilities::GetNameBasedUUID("6BA7B811-9DAD-11D1-80B4-00C04FD430C8", ""),
              "1b4db7eb-4057-5ddf-91e0-36dec72071f5");
    // Not a UUID text: no identifier rather than one from a half-read namespace.
    for (const char* bad : {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b810-9dad-11d1-80b4-00c04fd430c8a",
                            "6ba7b810x9dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430cg",
                            "6ba7b8109dad11d180b400c04fd430c8----"})
        EXPECT_EQ(Utilities::GetNameBasedUUID(bad, "x"), "") << bad;
}
