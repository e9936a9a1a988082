#include <gtest/gtest.h>

#include <string>

#include "streams/BlockListData.h"
#include "streams/LockedData.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string ReadRest(DVDataReadable& data, uint64_t piece = 3)
{
    std::string out;
    std::string part(piece, '\0');
    while (uint64_t n = data.Read_UnLocked(part.data(), part.size()))
        out.append(part.data(), n);
    return out;
}

std::string Letters(size_t n, char first = 'a')
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>(first + i % 26);
    return text;
}

}  // namespace

// Writes of every size across block borders (blocks of 4, 8, 8 … bytes) read back whole, from
// any position.
TEST(DVBlockListData, WritesAcrossBlocksReadBackFromAnyPosition)
{
    const std::string text = Letters(50);
    for (uint64_t piece : {1u, 3u, 4u, 7u, 50u}) {
        DVBlockListData data(4, 8);
        for (size_t at = 0; at < text.size(); at += piece)
            EXPECT_EQ(data.Write_UnLocked(text.data() + at, std::min<uint64_t>(piece, text.size() - at)),
                      std::min<uint64_t>(piece, text.size() - at));
        EXPECT_EQ(data.GetSize_UnLocked(), 50u);
        EXPECT_EQ(data.Seek_UnLocked(0, DVSeekCurrent), 50u);
        for (int64_t from : {0, 3, 4, 5, 49}) {
            data.Seek_UnLocked(from, DVSeekBegin);
            EXPECT_EQ(ReadRest(data, piece), text.substr(from)) << piece << "/" << from;
        }
    }
}

TEST(DVBlockListData, SeeksStayInsideTheData)
{
    DVBlockListData data(4, 8);
    data.Write_UnLocked("0123456789", 10);
    struct {
        int64_t offset;
        int origin;
        uint64_t expected;
    } const seeks[] = {{3, DVSeekBegin, 3},   {-5, DVSeekBegin, 0},        {4, DVSeekCurrent, 4},
                       {-2, DVSeekEnd, 8},    {100, DVSeekEnd, 10},        {INT64_MAX, DVSeekCurrent, 10},
                       {INT64_MIN, DVSeekCurrent, 0}, {1, 7, 0}};
    for (const auto& s : seeks)
        EXPECT_EQ(data.Seek_UnLocked(s.offset, s.origin), s.expected) << s.offset << "/" << s.origin;
    EXPECT_EQ(data.GetSize_UnLocked(), 10u);
}

// A range keeps the bytes it was taken over: later appends and overwrites of the list, and its
// own rewinds, never change what it reads.
TEST(DVBlockListData, RangesKeepTheirBytes)
{
    DVBlockListData data(4, 8);
    const std::string text = Letters(10);
    data.Write_UnLocked(text.data(), text.size());
    auto range = data.Range_UnLocked(2, 7);
    auto tail = data.Range_UnLocked(8, 100);  // clamped to the end
    auto empty = data.Range_UnLocked(20, 5);
    data.Write_UnLocked("XYZ", 3);  // appended into the block the ranges share
    data.Seek_UnLocked(1, DVSeekBegin);
    data.Write_UnLocked("#####", 5);  // overwrites bytes the ranges read
    EXPECT_EQ(range->GetSize_UnLocked(), 7u);
    EXPECT_EQ(ReadRest(*range), text.substr(2, 7));
    EXPECT_EQ(range->Seek_UnLocked(0, DVSeekBegin), 0u);
    EXPECT_EQ(ReadRest(*range, 100), text.substr(2, 7));
    EXPECT_EQ(range->Seek_UnLocked(-3, DVSeekEnd), 4u);
    EXPECT_EQ(ReadRest(*range), text.substr(6, 3));
    EXPECT_EQ(ReadRest(*tail), text.substr(8));
    EXPECT_EQ(empty->GetSize_UnLocked(), 0u);
    EXPECT_EQ(ReadRest(*empty), "");

    data.Seek_UnLocked(0, DVSeekBegin);
    EXPECT_EQ(ReadRest(data), "a#####ghijXYZ");
}

// Blocks of the system's large unit and beyond: a range across them, and a rewrite inside one
// that a range still reads.
TEST(DVBlockListData, LargeBlocks)
{
    DVBlockListData data(uint64_t(1) << 20, uint64_t(4) << 20);
    const std::string text = Letters((10u << 20) + 3);
    for (size_t at = 0; at < text.size(); at += 65536)
        data.Write_UnLocked(text.data() + at, std::min<size_t>(65536, text.size() - at));
    auto range = data.Range_UnLocked(1u << 20, (7u << 20) + 1);
    data.Seek_UnLocked(3u << 20, DVSeekBegin);
    data.Write_UnLocked("!!", 2);
    EXPECT_EQ(ReadRest(*range, 100000), text.substr(1u << 20, (7u << 20) + 1));
    data.Seek_UnLocked(0, DVSeekBegin);
    std::string expected = text;
    expected.replace(3u << 20, 2, "!!");
    EXPECT_TRUE(ReadRest(data, 1u << 20) == expected);
}
