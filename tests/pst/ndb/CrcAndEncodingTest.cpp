// The header checksum and the two block encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "pst/ndb/Crc.h"
#include "pst/ndb/Encoding.h"

namespace {

TEST(PstCrc, EmptyAndZeroRangesSumToZero)
{
    EXPECT_EQ(PSTComputeCRC(nullptr, 0), 0u);
    for (size_t length : {1u, 3u, 4u, 5u, 471u, 516u, 4096u}) {
        const std::vector<uint8_t> zeros(length, 0);
        EXPECT_EQ(PSTComputeCRC(zeros.data(), zeros.size()), 0u) << length;
    }
}

TEST(PstCrc, AgreesWithBytewiseReferenceAtEveryAlignment)
{
    // The reference is the plain one-byte-at-a-time CRC-32 step with register 0 and no inversion;
    // "123456789" is the standard check string (its CRC-32 with inversions is 0xCBF43926).
    std::vector<uint8_t> text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    auto reference = [](const uint8_t* p, size_t n) {
        uint32_t crc = 0;
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc;
    };
    // With register 0 and no final inversion the standard check value turns into this one.
    EXPECT_EQ(PSTComputeCRC(text.data(), text.size()), reference(text.data(), text.size()));
    EXPECT_EQ(PSTComputeCRC(text.data(), text.size()), 0x2DFD2D88u);
    std::vector<uint8_t> bytes(1000);
    std::iota(bytes.begin(), bytes.end(), uint8_t(7));
    for (size_t start = 0; start < 4; ++start)
        for (size_t length : {0u, 1u, 2u, 3u, 7u, 8u, 513u})
            EXPECT_EQ(PSTComputeCRC(bytes.data() + start, length), reference(bytes.data() + start, length));
}

TEST(PstEncodingTables, BeginAsPublishedAndArePermutations)
{
    using pstsdk::crypt_cyclic_table;
    using pstsdk::crypt_decode_table;
    using pstsdk::crypt_encode_table;
    EXPECT_EQ((std::vector<int>{crypt_encode_table[0], crypt_encode_table[1], crypt_encode_table[2], crypt_encode_table[3]}),
              (std::vector<int>{65, 54, 19, 98}));
    EXPECT_EQ((std::vector<int>{crypt_decode_table[0], crypt_decode_table[1], crypt_decode_table[2], crypt_decode_table[3]}),
              (std::vector<int>{71, 241, 180, 230}));
    for (const auto* table : {&crypt_encode_table, &crypt_cyclic_table, &crypt_decode_table}) {
        std::vector<uint8_t> sorted(table->begin(), table->end());
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(sorted[i], i);
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(crypt_decode_table[crypt_encode_table[i]], i);
        EXPECT_EQ(crypt_cyclic_table[crypt_cyclic_table[i]], i);
    }
}

// Every byte value at every position of the vector lanes, lengths around the lane width and
// misaligned starts: each byte is its table entry, in place or into another buffer.
TEST(PstEncodings, ThePermutationIsTheTableForEveryByteLengthAndAlignment)
{
    std::vector<uint8_t> source(70000 + 8);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + (i >> 8));
    for (size_t length : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(63), size_t(64),
                          size_t(65), size_t(255), size_t(256), size_t(257), size_t(8176), size_t(70000)}) {
        for (size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(testing::Message() << length << " at " << offset);
            const uint8_t* in = source.data() + offset;
            std::vector<uint8_t> expected(length);
            for (size_t i = 0; i < length; ++i)
                expected[i] = pstsdk::crypt_encode_table[in[i]];
            std::vector<uint8_t> into(length + 3, 0xEE);
            pstsdk::permute_encode_into(into.data() + 3, in, length);
            EXPECT_EQ(std::vector<uint8_t>(into.begin() + 3, into.end()), expected);
            EXPECT_EQ(into[2], 0xEE);
            std::vector<uint8_t> inPlace(in, in + length);
            pstsdk::permute_encode(inPlace.data(), inPlace.size());
            EXPECT_EQ(inPlace, expected);
            pstsdk::permute_decode(inPlace.data(), inPlace.size());
            EXPECT_EQ(inPlace, std::vector<uint8_t>(in, in + length));
        }
    }
}

TEST(PstEncodings, DecodeAfterEncodeGivesTheBytesBack)
{
    std::vector<uint8_t> plain(70000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 31 + (i >> 8));

    auto permuted = plain;
    pstsdk::permute_encode(permuted.data(), permuted.size());
    EXPECT_NE(permuted, plain);
    pstsdk::permute_decode(permuted.data(), permuted.size());
    EXPECT_EQ(permuted, plain);

    // Keys whose folded 16-bit counter wraps inside the buffer, and a key with both halves set.
    for (uint32_t key : {0u, 4u, 0xFFF0u, 0x12345678u, 0xFFFFFFFFu}) {
        auto cyclic = plain;
        pstsdk::cyclic_code(cyclic.data(), cyclic.size(), key);
        EXPECT_NE(cyclic, plain) << key;
        pstsdk::cyclic_code(cyclic.data(), cyclic.size(), key);
        EXPECT_EQ(cyclic, plain) << key;
    }
}

}  // namespace
