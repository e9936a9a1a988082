// The character-set and transfer-encoding filters, read in pieces of many sizes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "streams/GMimeEncodeFilter.h"
#include "streams/StringEncodingFilter.h"
#include "tests/streams/StreamTestHelpers.h"

using namespace DraveneMIMEEngineCommon;
using DraveneStringUtilities::EncodingForCodePage;
using VelmoorTest::Bytes;

namespace {

Bytes B(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::shared_ptr<DVDataStreamIn> Convert(const Bytes& source, int32_t from, int32_t to)
{
    return std::make_shared<DVStringEncodingFilter>(VelmoorTest::MemorySource(source), EncodingForCodePage(from),
                                                    EncodingForCodePage(to));
}

}  // namespace

TEST(StringEncodingFilter, Windows1252ToUTF8InAnyPieceSize)
{
    const Bytes cafe = {0x63, 0x61, 0x66, 0xE9};
    for (size_t piece : {1, 2, 3, 1024}) {
        EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(cafe, 1252, 65001), piece),
                  (Bytes {0x63, 0x61, 0x66, 0xC3, 0xA9}))
            << piece;
    }
}

TEST(StringEncodingFilter, CharactersCutBetweenSourcePiecesSurvive)
{
    // The source is pulled 256 bytes at a time: put multi-byte characters across that edge and
    // across the edge of every output piece.
    std::string utf8(255, 'a');
    utf8 += "\xE2\x82\xAC";  // the euro sign on bytes 255..257
    for (int i = 0; i < 200; ++i)
        utf8 += "\xC3\xA9\xF0\x9F\x98\x80";  // e-acute and an emoji (a surrogate pair in UTF-16)
    std::u16string expected(255, u'a');
    expected += u'\u20AC';
    for (int i = 0; i < 200; ++i)
        expected += u"\u00E9\U0001F600";
    const auto* units = reinterpret_cast<const uint8_t*>(expected.data());
    const Bytes utf16(units, units + expected.size() * 2);

    for (size_t piece : {1, 3, 255, 256, 4096}) {
        EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(B(utf8), 65001, 1200), piece), utf16) << piece;
        EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(utf16, 1200, 65001), piece), B(utf8)) << piece;
        // Through UTF-16 on both sides of a converter pair.
        EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(B(utf8), 65001, 65001), piece), B(utf8)) << piece;
    }
}

TEST(StringEncodingFilter, DOSCodePagesStreamAsTheWholeTextConverts)
{
    // Every byte of each DOS page, read in pieces, gives what the one-call conversion gives, and
    // the text written back through the filter gives the bytes again; a surrogate pair cut
    // between two pieces of the source is one '?'.
    Bytes all;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<uint8_t>(b));
    }
    for (int32_t codePage : {437, 720, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 864, 865, 866, 869}) {
        SCOPED_TRACE(codePage);
        const auto encoding = EncodingForCodePage(codePage);
        const std::u16string wide = DraveneStringUtilities::BytesToWide(all, encoding);
        const auto* units = reinterpret_cast<const uint8_t*>(wide.data());
        const Bytes utf16(units, units + wide.size() * 2);
        const Bytes written = DraveneStringUtilities::WideToBytes(wide, encoding);
        for (size_t piece : {1, 7, 256, 4096}) {
            EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(all, codePage, 1200), piece), utf16) << piece;
            EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(utf16, 1200, codePage), piece), written) << piece;
        }
        // The pair's high half is the last unit of the first 256-byte source piece.
        std::u16string cut(127, u'a');
        cut += u"\U0001F600b";
        const auto* cutUnits = reinterpret_cast<const uint8_t*>(cut.data());
        Bytes expected(127, 'a');
        expected.push_back('?');
        expected.push_back('b');
        EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(Bytes(cutUnits, cutUnits + cut.size() * 2), 1200, codePage), 5),
                  expected);
    }
}

TEST(StringEncodingFilter, UTF16PassThroughDropsAnOddLastByte)
{
    const Bytes odd = {0x41, 0x00, 0x42, 0x00, 0x43};
    EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(odd, 1200, 1200), 1), (Bytes {0x41, 0x00, 0x42, 0x00}));
    const Bytes long_ = VelmoorTest::PatternBytes(1001);
    EXPECT_EQ(VelmoorTest::ReadAllInPieces(Convert(long_, 1200, 1200), 7), Bytes(long_.begin(), long_.end() - 1));
}

TEST(StringEncodingFilter, ACharsetICUCannotOpenIsReportedNotRelabelled)
{
    const auto unknown = EncodingForCodePage(29001);
    ASSERT_TRUE(unknown);
    for (bool unknownSource : {true, false}) {
        try {
            DVStringEncodingFilter filter(VelmoorTest::MemorySource(B("abc")),
                                          unknownSource ? unknown : EncodingForCodePage(65001),
                                          unknownSource ? EncodingForCodePage(65001) : unknown);
            FAIL() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "DVStringEncodingFilter : ucnv_open failed with x-Europa, invalid target converter.");
        }
    }
}

TEST(StringEncodingFilter, SizeIsUnknown)
{
    auto filter = Convert(B("abc"), 1252, 65001);
    auto handle = LockDataStream(filter);
    EXPECT_EQ(handle->GetSize_UnLocked(), 0u);
}

TEST(GMimeEncodeFilter, EncodingsRoundTripEverySizeAndPiece)
{
    for (int kind : {0, 1, 2, 7}) {
        for (size_t size : {0, 1, 1023, 1024, 1025, 5000}) {
            const Bytes source = VelmoorTest::PatternBytes(size, static_cast<uint32_t>(size + 1));
            for (size_t piece : {1, 100, 1024, 8192}) {
                auto encoded = std::make_shared<GMimeEncodeFilter>(VelmoorTest::MemorySource(source), kind, true);
                auto decoded = std::make_shared<GMimeEncodeFilter>(encoded, kind, false);
                EXPECT_EQ(VelmoorTest::ReadAllInPieces(decoded, piece), source)
                    << "kind " << kind << " size " << size << " piece " << piece;
            }
        }
    }
}

TEST(GMimeEncodeFilter, Base64OutputIsTheStandardTextAndSizeIsAnUpperBound)
{
    auto encoded = std::make_shared<GMimeEncodeFilter>(VelmoorTest::MemorySource(B("hello world")), 0, true);
    uint64_t bound;
    {
        auto handle = LockDataStream(std::shared_ptr<DVDataStreamIn>(encoded));
        bound = handle->GetSize_UnLocked();
    }
    const Bytes out = VelmoorTest::ReadAllInPieces(encoded, 3);
    EXPECT_EQ(std::string(out.begin(), out.end()), "aGVsbG8gd29ybGQ=\n");
    EXPECT_GE(bound, out.size());
    auto handle = LockDataStream(std::shared_ptr<DVDataStreamIn>(encoded));
    EXPECT_EQ(handle->GetSize_UnLocked(), 0u);

    auto qp = std::make_shared<GMimeEncodeFilter>(VelmoorTest::MemorySource(B("caf\xE9=\n")), 2, true);
    const Bytes qpOut = VelmoorTest::ReadAllInPieces(qp, 1);
    EXPECT_EQ(std::string(qpOut.begin(), qpOut.end()), "caf=E9=3D\n");
}
