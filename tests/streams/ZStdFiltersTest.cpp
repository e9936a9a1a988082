#include <gtest/gtest.h>

#include <zstd.h>

#include <cstdlib>
#include <stdexcept>

#include "streams/AESFilters.h"
#include "streams/ZStdFilters.h"
#include "tests/streams/StreamTestHelpers.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

// Mail-like bytes: compressible, yet not one repeated run.
Bytes TextLike(size_t n)
{
    static const std::string words[] = {"Received: ", "from ", "mail.example.org ", "by ", "Subject: ",
                                        "the ", "archive ", "of ", "2026 ", "\r\n"};
    Bytes bytes;
    bytes.reserve(n);
    uint32_t x = 7;
    while (bytes.size() < n) {
        x = x * 1103515245u + 12345u;
        const std::string& w = words[(x >> 16) % 10];
        bytes.insert(bytes.end(), w.begin(), w.end());
    }
    bytes.resize(n);
    return bytes;
}

Bytes Compress(const Bytes& plain, size_t piece = 65536)
{
    return ReadAllInPieces(std::make_shared<ZStdCompressionFilter>(MemorySource(plain)), piece);
}

Bytes Decompress(const Bytes& frame, size_t piece = 65536, uint64_t declared = 0)
{
    return ReadAllInPieces(std::make_shared<ZStdDecompressionFilter>(MemorySource(frame), declared), piece);
}

std::string ThrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

}  // namespace

TEST(ZStdFilters, RoundTripsWithAnyReadSize)
{
    struct Case {
        size_t length;
        size_t compressPiece;
        size_t decompressPiece;
    };
    const Case cases[] = {
        {0, 1, 1},       {0, 4096, 4096},  {1, 1, 1},       {1, 65536, 7},         {4096, 1, 4096},
        {4096, 13, 1},   {4097, 4096, 1},  {4097, 1, 4097}, {10'000'000, 1, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", pieces " + std::to_string(c.compressPiece) + "/" +
                     std::to_string(c.decompressPiece));
        const Bytes plain = TextLike(c.length);
        const Bytes frame = Compress(plain, c.compressPiece);
        // Exactly one standard frame, no content size announced.
        ASSERT_EQ(ZSTD_findFrameCompressedSize(frame.data(), frame.size()), frame.size());
        if (c.length > 0) {
            EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
        }
        EXPECT_EQ(Decompress(frame, c.decompressPiece), plain);
    }
}

TEST(ZStdFilters, DecompressesTenMegabytesOneBytePerRead)
{
    const Bytes plain = TextLike(10'000'000);
    EXPECT_EQ(Decompress(Compress(plain), 1), plain);
}

TEST(ZStdFilters, IncompressibleDataAndTheEncryptedChainRoundTrip)
{
    const Bytes plain = PatternBytes(300'000, 3);
    const auto key = GenerateRandomKey();
    // The archive chain: compress then encrypt; read back as decrypt then decompress.
    auto sealed = ReadAllInPieces(
        MakeAESEncryptionFilter(std::make_shared<ZStdCompressionFilter>(MemorySource(plain)), key), 4096);
    auto opened = ReadAllInPieces(
        std::make_shared<ZStdDecompressionFilter>(MakeAESDecryptionFilter(MemorySource(sealed), key), 0), 5000);
    EXPECT_EQ(opened, plain);
}

TEST(ZStdFilters, OnlyTheFirstFrameIsDecoded)
{
    const Bytes first = TextLike(5000);
    Bytes stream = Compress(first);
    const Bytes second = Compress(TextLike(100));
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(Decompress(stream), first);
}

TEST(ZStdFilters, DamagedAndTruncatedFramesThrow)
{
    const std::string error = "Decompression error : error in asset stream.";
    const Bytes frame = Compress(TextLike(200'000));
    Bytes flipped = frame;
    flipped[flipped.size() / 2] ^= 0xFF;
    flipped[flipped.size() / 2 + 1] ^= 0x55;
    const Bytes cases[] = {
        Bytes {'n', 'o', 't', ' ', 'z', 's', 't', 'd'},  // no frame at all
        Bytes(frame.begin(), frame.begin() + 3),          // inside the magic number
        Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2)),
        Bytes(frame.begin(), frame.end() - 1),            // the last block cut short
    };
    for (const Bytes& bytes : cases) {
        SCOPED_TRACE("input of " + std::to_string(bytes.size()) + " bytes");
        EXPECT_EQ(ThrownText([&] { Decompress(bytes); }), error);
    }
    // Damage inside a block is caught by the decoder or yields other bytes, never a crash.
    try {
        EXPECT_NE(Decompress(flipped), TextLike(200'000));
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), error);
    }
    // The empty source: the stream ends before a frame even began.
    EXPECT_EQ(ThrownText([&] { Decompress({}); }), error);
}

// Finished streams hand their decoder state to later ones: a stream dropped mid-frame or after
// damage must leave nothing behind, and streams read in turns must not share one.
TEST(ZStdFilters, StreamsEndedAnyWayLeaveLaterOnesIntact)
{
    const Bytes big = TextLike(300'000);
    const Bytes small = TextLike(5'000);
    const Bytes bigFrame = Compress(big);
    const Bytes smallFrame = Compress(small);
    for (int round = 0; round < 3; ++round) {
        {
            // Dropped half-way through a frame.
            auto dropped = std::make_shared<ZStdDecompressionFilter>(MemorySource(bigFrame), 0);
            Bytes part(1000);
            dropped->Lock();
            EXPECT_EQ(dropped->Read_UnLocked(part.data(), part.size()), part.size());
            dropped->Unlock();
        }
        Bytes damaged = bigFrame;
        damaged.resize(damaged.size() / 2);
        EXPECT_EQ(ThrownText([&] { Decompress(damaged); }), "Decompression error : error in asset stream.");
        // Two streams read in alternating small pieces.
        auto a = std::make_shared<ZStdDecompressionFilter>(MemorySource(bigFrame), 0);
        auto b = std::make_shared<ZStdDecompressionFilter>(MemorySource(smallFrame), 0);
        Bytes outA, outB;
        uint8_t piece[777];
        for (bool more = true; more;) {
            more = false;
            for (auto* pair : {&a, &b}) {
                Bytes& out = pair == &a ? outA : outB;
                (*pair)->Lock();
                const uint64_t got = (*pair)->Read_UnLocked(piece, sizeof piece);
                (*pair)->Unlock();
                out.insert(out.end(), piece, piece + got);
                more = more || got > 0;
            }
        }
        EXPECT_EQ(outA, big);
        EXPECT_EQ(outB, small);
    }
}

TEST(ZStdFilters, SizesReported)
{
    auto compressor = std::make_shared<ZStdCompressionFilter>(MemorySource(TextLike(100)));
    EXPECT_EQ(LockDataStream(compressor)->GetSize_UnLocked(), 0u);
    auto decompressor = std::make_shared<ZStdDecompressionFilter>(MemorySource({}), 123456);
    EXPECT_EQ(LockDataStream(decompressor)->GetSize_UnLocked(), 123456u);
}

TEST(ZStdFilters, CommandLineToolAgreesBothWays)
{
    TempDir dir;
    const Bytes plain = TextLike(250'000);
    const Bytes frame = Compress(plain);
    dir.WriteFile("ours.zst", std::string(frame.begin(), frame.end()));
    ASSERT_EQ(std::system(("zstd -q -d -c '" + (dir / "ours.zst").string() + "' > '" + (dir / "ours.out").string() + "'").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "ours.out"), std::string(plain.begin(), plain.end()));

    dir.WriteFile("plain.txt", std::string(plain.begin(), plain.end()));
    ASSERT_EQ(std::system(("zstd -q -6 -c '" + (dir / "plain.txt").string() + "' > '" + (dir / "theirs.zst").string() + "'").c_str()), 0);
    const std::string theirs = ReadFile(dir / "theirs.zst");
    EXPECT_EQ(Decompress(Bytes(theirs.begin(), theirs.end()), 999), plain);
}
