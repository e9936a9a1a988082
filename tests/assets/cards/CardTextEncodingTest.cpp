/*
 * Checks that DecodeCardText turns UTF-8, with or without a byte order mark, and UTF-16 in both
 * byte orders into the same plain UTF-8 text, and that the converter then reads the same name and
 * phone from it.
 */
#include "assets/cards/CardTextEncoding.h"
#include "assets/cards/VCFToContactViewConverter.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/assets/cards/CardTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string UTF16(const std::u16string& text, bool little)
{
    std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        out += little ? std::string {low, high} : std::string {high, low};
    }
    return out;
}

TEST(CardTextEncoding, ByteOrderMarksAreRecognisedInBothOrders)
{
    const std::u16string card = u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jörg Müller 😀\r\nTEL;TYPE=WORK:123\r\nEND:VCARD\r\n";
    const std::string utf8 = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\xC3\xB6rg M\xC3\xBCller \xF0\x9F\x98\x80\r\n"
                             "TEL;TYPE=WORK:123\r\nEND:VCARD\r\n";
    // The last entry is UTF-16 with one odd byte at its end: half a code unit makes no character,
    // so the decoded text must equal the others.
    struct Case {
        std::string bytes;
    } cases[] = {{utf8}, {"\xEF\xBB\xBF" + utf8}, {UTF16(card, true)}, {UTF16(card, false)}, {UTF16(card, true) + "x"}};
    for (const Case& c : cases) {
        const std::string text = DecodeCardText(c.bytes);
        EXPECT_EQ(text, utf8);
        VCFToContactViewConverter view;
        EXPECT_EQ(view.Parse(VelmoorTest::InMemory(text)), 0);
        EXPECT_EQ(view.DisplayName, u"J\u00f6rg M\u00fcller \U0001F600");
        EXPECT_EQ(view.Phones[ContactEntryWork], (std::vector<std::u16string> {u"123"}));
    }
    EXPECT_EQ(DecodeCardText(""), "");
    // One byte is too short for a mark and comes back unchanged; a complete mark with nothing
    // behind it leaves empty text.
    EXPECT_EQ(DecodeCardText("\xFF"), "\xFF");
    EXPECT_EQ(DecodeCardText("\xFE\xFF"), "");
}

}  // namespace
