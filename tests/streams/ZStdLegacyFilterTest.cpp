#include <gtest/gtest.h>

#include <stdexcept>

#include "streams/ZStdLegacyFilter.h"
#include "tests/streams/StreamTestHelpers.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

// Format 0.3 by hand: a 4-byte little-endian magic number, then blocks, each behind a 3-byte
// header (2 bits of type: 0 compressed, 1 raw, 2 RLE, 3 end; 19 bits of size, big-endian).
class LegacyFrame {
public:
    explicit LegacyFrame(uint32_t magic = 0xFD2FB523)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(magic >> (8 * i)));
    }
    LegacyFrame& Header(int type, uint32_t size)
    {
        bytes.push_back(static_cast<uint8_t>((type << 6) | ((size >> 16) & 7)));
        bytes.push_back(static_cast<uint8_t>(size >> 8));
        bytes.push_back(static_cast<uint8_t>(size));
        return *this;
    }
    LegacyFrame& Raw(const Bytes& content)
    {
        Header(1, static_cast<uint32_t>(content.size()));
        bytes.insert(bytes.end(), content.begin(), content.end());
        return *this;
    }
    LegacyFrame& Rle(uint8_t value, uint32_t count)
    {
        Header(2, count);
        bytes.push_back(value);
        return *this;
    }
    LegacyFrame& End() { return Header(3, 0); }

    Bytes bytes;
};

Bytes Decode(const Bytes& frame, size_t piece = 4096)
{
    return ReadAllInPieces(std::make_shared<ZStdLegacyDecompressionFilter>(MemorySource(frame), 0), piece);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Cut(Bytes bytes, size_t n)
{
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end());
    return bytes;
}

}  // namespace

TEST(ZStdLegacyFilter, DecodesHandMadeRawFramesWithAnyReadSize)
{
    const Bytes a = PatternBytes(7, 1), b = PatternBytes(131072, 2), c = PatternBytes(5000, 3);
    const Bytes frame = LegacyFrame().Raw(a).Raw(b).Raw(c).End().bytes;
    Bytes trailing = frame;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    for (size_t piece : {1, 5, 4096, 200000}) {
        SCOPED_TRACE("read size " + std::to_string(piece));
        EXPECT_EQ(Decode(frame, piece), Concat({a, b, c}));
        EXPECT_EQ(Decode(trailing, piece), Concat({a, b, c}));
    }
    EXPECT_EQ(Decode(LegacyFrame().End().bytes), Bytes());
}

TEST(ZStdLegacyFilter, HeaderProblemsThrow)
{
    struct Case {
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {LegacyFrame(0xFD2FB524).Raw({1, 2}).End().bytes, "Error decoding header"},
        {LegacyFrame(0xFD2FB528).End().bytes, "Error decoding header"},  // today's magic number
        {Bytes {0x23, 0xB5}, "Read error : cannot read header"},
        {Bytes {}, "Read error : cannot read header"},
    };
    for (const Case& c : cases) {
        auto filter = std::make_shared<ZStdLegacyDecompressionFilter>(MemorySource(c.bytes), 0);
        auto handle = LockDataStream(filter);
        uint8_t buffer[16];
        try {
            handle->Read_UnLocked(buffer, sizeof(buffer));
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(handle->Read_UnLocked(buffer, sizeof(buffer)), 0u);
    }
}

TEST(ZStdLegacyFilter, LaterProblemsEndTheStreamEarly)
{
    const Bytes a = PatternBytes(100, 4), b = PatternBytes(300, 5);
    struct Case {
        const char* what;
        Bytes bytes;
        Bytes expected;
    };
    const Case cases[] = {
        // A block header that announces more than a block (up to 512 KiB): never read past the
        // input buffer, just stop.
        {"oversized block", Concat({LegacyFrame().Raw(a).Header(1, 0x7FFFF).bytes, PatternBytes(0x7FFFF)}), a},
        {"block cut short", Cut(LegacyFrame().Raw(a).Raw(b).bytes, 10), a},
        {"no end block", LegacyFrame().Raw(a).bytes, a},
        {"block header cut short", Concat({LegacyFrame().Raw(a).bytes, Bytes {0x40}}), a},
        // The format-0.3 decoder of the library does not take RLE blocks in streaming mode.
        {"RLE block", LegacyFrame().Raw(a).Rle('x', 50).Raw(b).End().bytes, a},
        {"damaged compressed block", LegacyFrame().Raw(a).Header(0, 4).Raw({}).bytes, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.bytes, 64), c.expected);
    }
}

TEST(ZStdLegacyFilter, ReportsDeclaredSizeBeforeReading)
{
    auto filter = std::make_shared<ZStdLegacyDecompressionFilter>(MemorySource({}), 4242);
    EXPECT_EQ(LockDataStream(filter)->GetSize_UnLocked(), 4242u);
}
