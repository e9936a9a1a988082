#include "sources/olm/OLMInflatedEntry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/text/CRC32.h"
#include "tests/sources/olm/OLMTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// A deflated entry behind a few bytes of something else in a file of its own, read in pieces of
// `piece` bytes: what came out, and whether a read failed.
struct Inflated {
    std::string bytes;
    bool failed = false;
};

Inflated InflateFromFile(const std::string& held, uint64_t declaredSize, uint32_t crc, size_t piece,
                         uint64_t compressedSize)
{
    Inflated result;
    FILE* file = std::tmpfile();
    if (!file)
        return {"", true};
    const std::string before = "PK-not-data";
    std::fwrite(before.data(), 1, before.size(), file);
    std::fwrite(held.data(), 1, held.size(), file);
    std::fputs("trailing bytes of the next entry", file);
    OLMInflatedEntry entry(file, before.size(), compressedSize, declaredSize, crc);
    std::string buffer(piece, '\0');
    for (;;) {
        const int64_t got = entry.Read(reinterpret_cast<uint8_t*>(buffer.data()), piece);
        if (got < 0) {
            result.failed = true;
            EXPECT_EQ(entry.Read(reinterpret_cast<uint8_t*>(buffer.data()), piece), -1);  // and stays failed
            break;
        }
        if (got == 0)
            break;
        result.bytes.append(buffer.data(), static_cast<size_t>(got));
    }
    std::fclose(file);
    return result;
}

}  // namespace

// Inflated in pieces of every size, within the declared size and checked against the checksum:
// whole data come out whole, and data that end short, go past the declared size or fail their
// checksum fail the read.
TEST(OLMInflatedEntry, InflatesWithinTheDeclaredSizeAndChecksTheChecksum)
{
    std::string data;
    for (int i = 0; data.size() < 300000; ++i)
        data += "line " + std::to_string(i * 7919 % 100003) + " of an attachment\n";
    const std::string held = OLMTest::RawDeflated(data);
    ASSERT_FALSE(held.empty());
    const uint32_t crc = DraveneStringUtilities::CRC32Update(0, data.data(), data.size());
    struct Case {
        const char* what;
        uint64_t declared;
        uint32_t crc;
        uint64_t compressed;
        bool whole;
    };
    const Case cases[] = {
        {"whole", data.size(), crc, held.size(), true},
        {"declared a byte short", data.size() - 1, crc, held.size(), false},
        {"declared a byte long", data.size() + 1, crc, held.size(), false},
        {"another checksum", data.size(), crc ^ 1, held.size(), false},
        {"compressed data cut short", data.size(), crc, held.size() / 2, false},
    };
    for (const Case& c : cases) {
        for (const size_t piece : {size_t(1) << 16, size_t(7), size_t(70001)}) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
            const Inflated inflated = InflateFromFile(held, c.declared, c.crc, piece, c.compressed);
            EXPECT_EQ(inflated.failed, !c.whole);
            if (c.whole)
                EXPECT_TRUE(inflated.bytes == data);
            EXPECT_LE(inflated.bytes.size(), c.declared);
        }
    }
    // An empty entry, and bytes that are no deflate data.
    const std::string empty = OLMTest::RawDeflated("");
    EXPECT_FALSE(InflateFromFile(empty, 0, 0, 64, empty.size()).failed);
    EXPECT_TRUE(InflateFromFile(std::string(100, '\xFF'), 50, 0, 64, 100).failed);
}
