#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/IcuConversion.h"
#include "core/text/StringConversions.h"

using namespace DraveneStringUtilities;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TextEncodingRef Encoding(int32_t codePage)
{
    TextEncodingRef entry = EncodingForCodePage(codePage);
    if (!entry)
        throw std::logic_error("code page missing from the registry");
    return entry;
}

}  // namespace

// Stateful charsets write escape sequences around a character; one character can need more than
// four bytes, and the result must still be whole.
TEST(EncodingConverters, StatefulCharsetsKeepShortTextsWhole)
{
    struct Case {
        int32_t codePage;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {50220, u"日", "\x1B$BF|\x1B(B"},
        {50221, u"日", "\x1B$BF|\x1B(B"},
        {50222, u"日本", "\x1B$BF|K\\\x1B(B"},
        {50220, u"a日b", "a\x1B$BF|\x1B(Bb"},
        {50225, u"한", "\x1B$)C\x0EGQ\x0F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const TextEncodingRef encoding = Encoding(c.codePage);
        EXPECT_EQ(WideToBytes(c.text, encoding), Bytes(c.bytes));
        EXPECT_EQ(BytesToWide(Bytes(c.bytes), encoding), c.text);
    }
}

TEST(EncodingConverters, JapaneseRoundTripsThroughIso2022Jp)
{
    const std::u16string text = u"件名: 来週の会議について。東京本社 3F 会議室で行います。よろしくお願いします。";
    const TextEncodingRef jis = Encoding(50220);
    const std::vector<uint8_t> bytes = WideToBytes(text, jis);
    ASSERT_FALSE(bytes.empty());
    EXPECT_GT(bytes.size(), text.size() * 2);  // escapes between every switch of character set
    for (uint8_t b : bytes)
        EXPECT_LT(b, 0x80);  // a 7-bit charset
    EXPECT_EQ(BytesToWide(bytes, jis), text);
    EXPECT_EQ(BytesToUTF8(bytes, jis), WideToUTF8(text));
}

// ISCII gives up to three units for two bytes: more units than the input has bytes.
TEST(EncodingConverters, ToUnicodeGrowsPastOneUnitPerByte)
{
    std::string input;
    for (int i = 0; i < 200; ++i)
        input += "\xC0\xE9";
    const TextEncodingRef iscii = Encoding(57011);
    ASSERT_TRUE(iscii->IsConverterAvailable());

    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(iscii->CharsetName().c_str(), &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::u16string expected(input.size() * 4, u'\0');
    expected.resize(ucnv_toUChars(converter, expected.data(), static_cast<int32_t>(expected.size()), input.data(),
                                  static_cast<int32_t>(input.size()), &status));
    ucnv_close(converter);
    ASSERT_TRUE(U_SUCCESS(status));
    ASSERT_GT(expected.size(), input.size());

    EXPECT_EQ(MultiBytesToUTF16LEBytes(input.data(), input.size(), iscii), expected);
}

// Inputs beyond what one ICU call takes are fed in pieces; the converter's state (a pending
// escape sequence, half a character) must carry across them. Tiny pieces show it here.
TEST(EncodingConverters, ConversionInPiecesMatchesOneCall)
{
    struct Case {
        const char* charset;
        std::u16string text;
    };
    const Case cases[] = {
        {"iso-2022-jp", u"ab日本語cdカナ e"},
        {"UTF-8", u"Grüße 😀 日本"},
        {"shift_jis", u"日本語テキスト abc"},
        {"UTF-7", u"Hi Mom -☺-! A≢Α."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(c.charset, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        std::string whole;
        ASSERT_TRUE(detail::FromUnicode(converter, c.text.data(), c.text.size(), whole));
        for (uint64_t span : {1, 2, 3, 5}) {
            SCOPED_TRACE(span);
            ucnv_reset(converter);
            std::string pieces;
            ASSERT_TRUE(detail::FromUnicode(converter, c.text.data(), c.text.size(), pieces, span));
            EXPECT_EQ(pieces, whole);
            ucnv_reset(converter);
            std::u16string back;
            ASSERT_TRUE(detail::ToUnicode(converter, whole.data(), whole.size(), back, span));
            EXPECT_EQ(back, c.text);
        }
        ucnv_close(converter);
    }
}

TEST(EncodingConverters, BadInputBecomesSubstitutionNeverAShorterText)
{
    const TextEncodingRef utf8 = Encoding(65001);
    // Malformed UTF-8: a stray continuation byte, a cut-off sequence at the end.
    EXPECT_EQ(UTF8ToWide("a\x80" "b\xE6\x97"), u"a\uFFFDb\uFFFD");
    // Unpaired surrogates become U+FFFD's UTF-8 form.
    EXPECT_EQ(WideToUTF8(std::u16string {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
              "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // A character that Windows-1252 lacks becomes its substitution byte.
    EXPECT_EQ(WideToBytes(u"x日y", Encoding(1252)), Bytes("x\x1Ay"));
    EXPECT_EQ(BytesToWide(Bytes("\xFF\xFE"), utf8), u"\uFFFD\uFFFD");
}

TEST(EncodingConverters, Utf16LeInputMayBeUnalignedAndOdd)
{
    const TextEncodingRef utf8 = Encoding(65001);
    // "AB" then an odd byte, stored at an odd address.
    alignas(4) unsigned char buffer[8] = {0, 'A', 0, 'B', 0, 'C', 0, 0};
    EXPECT_EQ(UTF16LEBytesToMultiBytes(buffer + 1, 5, utf8), Bytes("AB"));
    EXPECT_EQ(UTF16LEBytesToMultiBytes(buffer + 1, 4, Encoding(1252)), Bytes("AB"));
    EXPECT_EQ(UTF16LEBytesToUTF8(buffer + 1, 5), "AB");
    EXPECT_EQ(UTF16LEBytesToWide(buffer + 1, 5), u"AB");
    EXPECT_TRUE(UTF16LEBytesToMultiBytes(buffer, 1, utf8).empty());
    // Code page 1200 on both sides copies the units.
    EXPECT_EQ(UTF16LEBytesToMultiBytes(buffer + 1, 5, Encoding(1200)), (std::vector<uint8_t> {'A', 0, 'B', 0}));
    EXPECT_EQ(MultiBytesToUTF16LEBytes(buffer + 1, 5, Encoding(1200)), u"AB");
}

TEST(EncodingConverters, ConvertEncodingCopiesAtMostTheCapacity)
{
    const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    struct Case {
        uint64_t capacity;
        uint64_t copied;
    };
    for (const Case c : {Case {0, 0}, Case {4, 4}, Case {9, 9}, Case {32, 9}}) {
        SCOPED_TRACE(c.capacity);
        char out[32];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(ConvertEncoding(sjis.data(), sjis.size(), Encoding(932), out, c.capacity, Encoding(65001)), c.copied);
        EXPECT_EQ(std::string(out, c.copied), utf8.substr(0, c.copied));
        EXPECT_EQ(out[c.copied], '#');  // no terminator, nothing past the copy
    }
    EXPECT_EQ(ConvertEncoding(sjis.data(), sjis.size(), Encoding(932), nullptr, 0, Encoding(65001)), 0u);
    EXPECT_EQ(ConvertEncoding(sjis.data(), 0, Encoding(932), nullptr, 0, Encoding(65001)), 0u);
}

TEST(EncodingConverters, AnEmptyEncodingIsRefused)
{
    const char bytes[] = "abc";
    EXPECT_THROW(MultiBytesToUTF16LEBytes(bytes, 3, nullptr), std::invalid_argument);
    EXPECT_THROW(UTF16LEBytesToMultiBytes(u"abc", 6, nullptr), std::invalid_argument);
    EXPECT_THROW(WideToBytes(u"abc", nullptr), std::invalid_argument);
}
