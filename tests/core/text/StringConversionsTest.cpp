#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "core/text/StringConversions.h"
#include "core/text/UnicodeText.h"

using namespace DraveneStringUtilities;

TEST(StringConversions, Utf8AndWideEdgeCases)
{
    EXPECT_EQ(UTF8ToWide(""), u"");
    EXPECT_EQ(WideToUTF8(u""), "");
    EXPECT_EQ(UTF8ToWide("\xC3\xA4"), u"\u00E4");
    EXPECT_EQ(UTF8ToUTF16("\xC3\xA4"), u"\u00E4");
    EXPECT_EQ(WideToUTF8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(UTF16ToUTF8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // Embedded NULs are text like any other.
    EXPECT_EQ(UTF8ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(WideToUTF8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(StringConversions, LargeTextRoundTrips)
{
    const std::string piece = "Grüße, 日本語 und 😀 — ";
    std::string text;
    while (text.size() < (1u << 20))
        text += piece;
    const std::u16string wide = UTF8ToWide(text);
    EXPECT_EQ(wide.size(), UTF8ToWide(piece).size() * (text.size() / piece.size()));
    EXPECT_EQ(WideToUTF8(wide), text);
}

TEST(StringConversions, Utf16LeBytesWithoutIcu)
{
    const unsigned char five[] = {'A', 0, 'B', 0, 'C'};
    EXPECT_EQ(UTF16LEBytesToWide(five, 5), u"AB");
    EXPECT_EQ(UTF16LEBytesToWide(five, 0), u"");
    EXPECT_EQ(WideToUTF16LEBytes(u"AB"), (std::vector<uint8_t> {0x41, 0x00, 0x42, 0x00}));
    EXPECT_EQ(WideToUTF16LEBytes(u"\u20AC"), (std::vector<uint8_t> {0xAC, 0x20}));
    EXPECT_TRUE(WideToUTF16LEBytes(u"").empty());
    const unsigned char euro[] = {0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(UTF16LEBytesToUTF8(euro, sizeof euro), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(StringConversions, BytesInARegisteredEncoding)
{
    const TextEncodingRef latin2 = EncodingForCodePage(28592);
    ASSERT_TRUE(latin2);
    const std::vector<uint8_t> bytes = {'P', 0xF8, 0xED, 'l', 'i', 0xB9};  // Příliš
    EXPECT_EQ(BytesToWide(bytes, latin2), u"Příliš");
    EXPECT_EQ(BytesToUTF8(bytes, latin2), "Příliš");
    EXPECT_EQ(WideToBytes(u"Příliš", latin2), bytes);
    EXPECT_TRUE(BytesToWide({}, latin2).empty());
    EXPECT_TRUE(WideToBytes(u"", latin2).empty());
    EXPECT_EQ(BytesToUTF8({0x41, 0x00, 0xE4, 0x00}, UTF16LEEncoding()), "A\xC3\xA4");
    EXPECT_EQ(BytesToWide({0x00, 0xF6, 0x01, 0x00}, UTF32LEEncoding()), u"\U0001F600");
}

TEST(UnicodeText, CompareUnicodeUsesCodeUnitOrder)
{
    struct Case {
        std::u16string a;
        std::u16string b;
        int order;
    };
    const Case cases[] = {
        {u"B", u"a", -1},  {u"a", u"B", 1},   {u"abc", u"abc", 0}, {u"", u"", 0},
        {u"ab", u"abc", -1}, {u"\uFFFF", u"\U0001F600", 1},  // units, not code points
        {u"Z", u"\u00E4", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareUnicode(c.a, c.b), c.order) << "case " << (&c - cases);
}

TEST(UnicodeText, TrimWhitespaceW)
{
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    const Case cases[] = {
        {u" \t\r\n \n", u""},      {u"", u""},           {u"  inner  space\t", u"inner  space"},
        {u"\r\nname", u"name"},   {u"name\n", u"name"}, {u"\u00A0nbsp\u00A0", u"\u00A0nbsp\u00A0"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        std::u16string& returned = TrimWhitespaceW(text);
        EXPECT_EQ(&returned, &text);
        EXPECT_EQ(text, c.out) << "case " << (&c - cases);
    }
}

namespace {

// ICU's own answer on a converter of its own, the reference the direct paths must equal.
std::u16string IcuFromUTF8(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-8", &status);
    std::u16string out(text.size() * 2 + 16, u'\0');
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                         static_cast<int32_t>(text.size()), &status);
    ucnv_close(converter);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return out;
}

std::string IcuToUTF8(const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-8", &status);
    std::string out(text.size() * 4 + 16, '\0');
    const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    ucnv_close(converter);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return out;
}

}  // namespace

// Well-formed text takes a direct path and anything else goes through ICU: either way the result
// must be ICU's, replacement characters included, at every length around the 8- and 16-byte
// ASCII steps.
TEST(StringConversions, DirectPathsAgreeWithIcu)
{
    const std::vector<std::string> pieces = {
        "plain ascii text!", "\xC3\xA4", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF",   // well formed
        "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",  // overlong, surrogate, too big
        "\x80", "\xBF\xBF", "\xC3", "\xE6\x97", "\xF0\x9F\x98", "\xFE\xFF", std::string("\0", 1)};
    uint32_t x = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = round % 12;
        for (int i = 0; i < count; ++i) {
            x = x * 1103515245u + 12345u;
            text += pieces[(x >> 16) % pieces.size()];
            if ((x >> 8) % 3 == 0)
                text.append((x >> 20) % 40, 'a');
        }
        ASSERT_EQ(UTF8ToWide(text), IcuFromUTF8(text)) << "round " << round;
        const std::u16string wide = IcuFromUTF8(text);
        ASSERT_EQ(WideToUTF8(wide), IcuToUTF8(wide)) << "round " << round;
    }
    // Lone and reversed surrogates on the way out.
    for (const std::u16string& wide : {std::u16string(u"a\xD800"), std::u16string(u"\xDC00z"),
                                       std::u16string(u"\xDC00\xD800"), std::u16string(u"abcdefgh\xD83D")})
        EXPECT_EQ(WideToUTF8(wide), IcuToUTF8(wide));
}

TEST(UnicodeText, EqualsAsciiIgnoringCaseComparesLettersWithoutCase)
{
    struct Case {
        std::u16string text;
        const char* ascii;
        bool equal;
    };
    const Case cases[] = {
        {u"smtp", "SMTP", true}, {u"Ex", "ex", true},     {u"EX", "EXX", false}, {u"EXX", "EX", false},
        {u"", "", true},         {u"\u00c9X", "eX", false}, {u"E1-", "e1-", true}, {u"[", "{", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EqualsAsciiIgnoringCase(c.text, c.ascii), c.equal) << c.ascii;
}
