#include "core/text/EndedText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/support/GuardedPage.h"

using namespace DraveneStringUtilities;

namespace {

std::string BytesOf(const ShortText& text)
{
    unsigned char bytes[kShortTextBytes];
    StoreShortText(bytes, text);
    return std::string(reinterpret_cast<const char*>(bytes), kShortTextBytes);
}

std::string Padded(const std::string& text)
{
    return text + std::string(kShortTextBytes - text.size(), '\0');
}

}  // namespace

// Every length from none to past 32, at every place before the end of a page whose next page
// cannot be read: a text under 32 bytes is measured with its bytes and nothing past its end,
// a longer one or one whose 32 bytes would reach the next page is left to strlen, and no read
// faults.
TEST(EndedText, ReadsShortTextsUpToAPageEndAndNoFurther)
{
    const VelmoorTest::GuardedPage guarded;
    ASSERT_NE(guarded.Bytes(), nullptr);
    char* base = guarded.Bytes();
    const size_t page = guarded.Size();
    int measured = 0;
    for (size_t length = 0; length <= 40; ++length) {
        std::string text;
        for (size_t k = 0; k < length; ++k)
            text += static_cast<char>('a' + k % 26);
        // From 80 bytes before the page's end to where the text and its zero just fit.
        for (size_t before = length + 1; before <= 80; ++before) {
            char* at = base + page - before;
            // Bytes that are no zero after the text's end, which must not be taken into it.
            std::memset(base + page - 96, 'z', 96);
            std::memcpy(at, text.c_str(), length + 1);
            ShortText bytes;
            const size_t answer = ReadShortText(at, bytes);
            if (answer < kShortTextBytes) {
                ++measured;
                ASSERT_EQ(answer, length) << before;
                EXPECT_EQ(BytesOf(bytes), Padded(text)) << length << " " << before;
            } else {
                EXPECT_EQ(answer, kShortTextBytes);
                EXPECT_TRUE(length >= kShortTextBytes || before < kShortTextBytes) << length << " " << before;
            }
        }
    }
#if defined(__SSE2__) && !defined(VELMOOR_ADDRESS_CHECKER)
    EXPECT_GT(measured, 0);
#endif
}

// A text in an allocation of its own size: under the address checker its bytes past the end are
// not the program's and it is measured by strlen instead; either way the length is strlen's.
TEST(EndedText, TextsOfTheirOwnSizeAnswerStrlensLength)
{
    for (size_t length = 0; length < 40; ++length) {
        const auto text = std::make_unique<char[]>(length + 1);
        std::memset(text.get(), 'q', length);
        text[length] = '\0';
        ShortText bytes;
        const size_t answer = ReadShortText(text.get(), bytes);
        if (answer < kShortTextBytes) {
            EXPECT_EQ(answer, length);
            EXPECT_EQ(BytesOf(bytes), Padded(std::string(length, 'q')));
        }
    }
}

TEST(EndedText, ShortTextsCompareByEveryByte)
{
    const std::string names[] = {"", "a", "OPFContactCopyDisplayName", "OPFContactCopyDisplayNamf",
                                 "bOPFContactCopyDisplayName", "0123456789abcdefghijklmnopqrstu"};
    for (const std::string& a : names)
        for (const std::string& b : names)
            EXPECT_EQ(SameShortText(MakeShortText(a.data(), a.size()), MakeShortText(b.data(), b.size())), a == b)
                << a << " " << b;
}
