// Our conversions against glibc's iconv, an independent converter with tables of its own.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/text/StringConversions.h"

using namespace DraveneStringUtilities;

namespace {

std::string Iconv(const std::string& text, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    std::string out(text.size() * 8 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* target = out.data();
    size_t outLeft = out.size();
    size_t result = iconv(cd, &in, &inLeft, &target, &outLeft);
    if (result != static_cast<size_t>(-1))
        result = iconv(cd, nullptr, nullptr, &target, &outLeft);  // back to the initial state
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        throw std::runtime_error(std::string("iconv failed for ") + to);
    out.resize(out.size() - outLeft);
    return out;
}

std::u16string FromUTF16LE(const std::string& bytes)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

}  // namespace

TEST(IconvAgreement, BothDirectionsAgreeWithIconv)
{
    struct Case {
        int32_t codePage;
        const char* iconvName;
        std::string utf8;
    };
    // Texts stay inside what both converters map alike (no backslash or tilde in Shift_JIS,
    // whose single-byte half differs between vendors' tables).
    const Case cases[] = {
        {1252, "WINDOWS-1252", "Grüße aus Köln"},
        {1252, "WINDOWS-1252", "Café – “quoted” € 10… naïve façade œuvre ‰ † Š ž Ÿ"},
        {1252, "WINDOWS-1252", "plain ASCII 0123 !?#@"},
        {932, "SHIFT_JIS", "日本語のテキスト"},
        {932, "SHIFT_JIS", "件名: カタカナとひらがな、東京都 2024年"},
        {932, "SHIFT_JIS", "半角ｶﾀｶﾅ ｱｲｳ"},
        {50220, "ISO-2022-JP", "日本語のテキスト"},
        {50220, "ISO-2022-JP", "こんにちは world, 東京 and 大阪"},
        {50220, "ISO-2022-JP", "会議は３時から。"},
        {1200, "UTF-16LE", "Grüße"},
        {1200, "UTF-16LE", "日本語 and 😀 in a surrogate pair"},
        {1200, "UTF-16LE", "Ελληνικά, русский, עברית"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.iconvName) + ": " + c.utf8);
        const TextEncodingRef encoding = EncodingForCodePage(c.codePage);
        ASSERT_TRUE(encoding);
        const std::string bytes = Iconv(c.utf8, "UTF-8", c.iconvName);
        const std::u16string wide = FromUTF16LE(Iconv(c.utf8, "UTF-8", "UTF-16LE"));
        const std::vector<uint8_t> byteVector(bytes.begin(), bytes.end());

        EXPECT_EQ(WideToBytes(wide, encoding), byteVector);
        EXPECT_EQ(BytesToWide(byteVector, encoding), wide);
        EXPECT_EQ(BytesToUTF8(byteVector, encoding), c.utf8);
        EXPECT_EQ(UTF8ToWide(c.utf8), wide);
        EXPECT_EQ(WideToUTF8(wide), c.utf8);

        std::string converted(bytes.size() + 8, '\0');
        converted.resize(ConvertEncoding(c.utf8.data(), c.utf8.size(), UTF8Encoding(), converted.data(),
                                         converted.size(), encoding));
        EXPECT_EQ(converted, bytes);
    }
}

namespace {

// One character per byte, as an independent converter reads each byte alone: U+FFFD where it
// leaves the byte undefined. glibc lacks code page 720; Python's table of it, made on Windows,
// stands in.
std::u16string ReadEachByte(int32_t codePage, const char* iconvName)
{
    std::u16string units;
    if (iconvName == nullptr) {
        const std::string command = "python3 -c 'import sys\n"
                                    "sys.stdout.buffer.write(\"\".join(bytes([b]).decode(\"cp" +
                                    std::to_string(codePage) +
                                    "\", \"replace\") for b in range(256)).encode(\"utf-16-le\"))'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return units;
        std::string printed;
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            printed.append(buffer, n);
        return pclose(pipe) == 0 ? FromUTF16LE(printed) : std::u16string();
    }
    for (int b = 0; b < 256; ++b) {
        try {
            const std::u16string one = FromUTF16LE(Iconv(std::string(1, static_cast<char>(b)), iconvName, "UTF-16LE"));
            units += one.size() == 1 ? one[0] : u'\ufffd';
        } catch (const std::runtime_error&) {
            units += u'\ufffd';
        }
    }
    return units;
}

}  // namespace

TEST(IconvAgreement, DOSCodePagesReadAndWriteEveryByteAndCharacterAsWindows)
{
    // Every byte reads as Windows and glibc read it (the control bytes 1A, 1C and 7F as
    // themselves, the Latin pages' E6 as the micro sign, 852's AA as the not sign), and every
    // character of the page writes back to its byte. Characters the page lacks become '?', as
    // Windows writes them, except the few that ICU's IBM tables wrote to a byte whose reading is
    // corrected: they keep being written there.
    struct Case {
        int32_t codePage;
        const char* iconvName;  // nullptr: Python's table
        std::u16string alsoWritten;
    };
    const Case cases[] = {
        {437, "CP437", u"\u03bc"},  {720, nullptr, u""},      {737, "CP737", u""},       {775, "CP775", u""},
        {850, "CP850", u""},        {852, "CP852", u""},      {855, "CP855", u""},       {857, "CP857", u""},
        {858, "CP858", u""},        {860, "CP860", u"\u03bc"}, {861, "CP861", u"\u03bc"}, {862, "CP862", u"\u03bc"},
        {863, "CP863", u"\u03bc"},  {864, "CP864", u"%\u200b\ufe7c\ufec3\ufec7"},      {865, "CP865", u"\u03bc"},
        {866, "CP866", u""},        {869, "CP869", u"\u00b4\u0387"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const TextEncodingRef encoding = EncodingForCodePage(c.codePage);
        ASSERT_TRUE(encoding);
        const std::u16string expected = ReadEachByte(c.codePage, c.iconvName);
        if (expected.empty()) {
            ADD_FAILURE() << "python3 cannot read code page " << c.codePage;
            continue;
        }
        ASSERT_EQ(expected.size(), 256u);
        std::vector<uint8_t> allBytes;
        for (int b = 0; b < 256; ++b)
            allBytes.push_back(static_cast<uint8_t>(b));
        const std::u16string read = BytesToWide(allBytes, encoding);
        ASSERT_EQ(read.size(), 256u);
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(static_cast<int>(read[b]), static_cast<int>(expected[b])) << "byte " << std::hex << b;

        // Every character of the Basic Multilingual Plane: the page's own characters write to
        // their bytes, all others to '?'.
        std::u16string everyCharacter;
        std::vector<uint8_t> everyByte;
        for (char32_t u = 1; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            everyCharacter += static_cast<char16_t>(u);
            const size_t at = expected.find(static_cast<char16_t>(u));
            const bool own = u != 0xFFFD && at != std::u16string::npos;
            everyByte.push_back(own ? static_cast<uint8_t>(at) : static_cast<uint8_t>('?'));
        }
        const std::vector<uint8_t> written = WideToBytes(everyCharacter, encoding);
        ASSERT_EQ(written.size(), everyByte.size());
        std::u16string extra;
        for (size_t i = 0; i < written.size(); ++i) {
            if (written[i] == everyByte[i])
                continue;
            if (everyByte[i] == '?' && c.alsoWritten.find(everyCharacter[i]) != std::u16string::npos) {
                extra += everyCharacter[i];
                continue;
            }
            ADD_FAILURE() << "U+" << std::hex << static_cast<int>(everyCharacter[i]) << " written as "
                          << static_cast<int>(written[i]) << ", expected " << static_cast<int>(everyByte[i]);
        }
        EXPECT_EQ(extra, c.alsoWritten);
        // A character beyond the plane is one character: one '?'.
        EXPECT_EQ(WideToBytes(u"a\U0001F600b", encoding), (std::vector<uint8_t> {'a', '?', 'b'}));
    }
}

TEST(IconvAgreement, CodePage936IsGBKAnd51949ReadsTheEuroAndRegisteredSigns)
{
    const TextEncodingRef gbk = EncodingForCodePage(936);
    ASSERT_TRUE(gbk);
    EXPECT_EQ(BytesToWide({0x81, 0x40, 0xD6, 0xD0}, gbk), u"\u4e02\u4e2d");
    EXPECT_EQ(WideToBytes(u"\u4e02", gbk), (std::vector<uint8_t> {0x81, 0x40}));
    // GBK's extensions beyond GB 2312, both directions, against glibc's GBK.
    const std::string text = "丂丄丅丆丏 中文 鍊鍋 兀嗀 﨎﨏 ～ 《测试》";
    const std::string bytes = Iconv(text, "UTF-8", "GBK");
    EXPECT_EQ(BytesToUTF8(std::vector<uint8_t>(bytes.begin(), bytes.end()), gbk), text);
    EXPECT_EQ(WideToBytes(UTF8ToWide(text), gbk), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    for (int32_t codePage : {51949, 949}) {
        SCOPED_TRACE(codePage);
        const TextEncodingRef korean = EncodingForCodePage(codePage);
        ASSERT_TRUE(korean);
        EXPECT_EQ(BytesToWide({0xA2, 0xE6, 0xA2, 0xE7, 0xB0, 0xA1}, korean), u"\u20ac\u00ae\uac00");
        EXPECT_EQ(WideToBytes(u"\u20ac\u00ae\uac00", korean), (std::vector<uint8_t> {0xA2, 0xE6, 0xA2, 0xE7, 0xB0, 0xA1}));
    }
}
