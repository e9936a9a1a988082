// Our conversions against glibc's iconv, an independent converter with tables of its own.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>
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
