#include <gtest/gtest.h>

#include <string>

#include <vector>

#include "core/text/AddressFormatting.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/text/EncodedWords.h"

using namespace DraveneStringUtilities;

TEST(EncodeRFC2047IfNeeded, EncodesOnlyWhatCannotStandRaw)
{
    struct Case {
        std::string in, out;
        bool unchanged;
    } cases[] = {
        {"", "", true},
        {"Plain subject", "Plain subject", true},
        {"Tab\tinside", "Tab\tinside", true},
        {"Caf\xC3\xA9", "=?utf-8?B?Q2Fmw6k=?=", false},
        {"line\nfeed", "=?utf-8?B?bGluZQpmZWVk?=", false},
        {"a\rb", "=?utf-8?B?YQ1i?=", false},
        {std::string("x\0\r\nBcc: y", 10), "=?utf-8?B?eAANCkJjYzogeQ==?=", false},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(EncodeRFC2047IfNeeded(text), c.unchanged) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(EncodeRFC2047Word, QuotesPlainNamesAndEncodesTheRest)
{
    struct Case {
        std::u16string in;
        bool quote;
        std::string out;
        bool plain;
    } cases[] = {
        {u"John Smith", true, "\"John Smith\"", true},
        {u"John Smith", false, "John Smith", true},
        {u"Ren\u00e9", true, "=?utf-8?B?UmVuw6k=?=", false},
        {u"Say \"hi\" \\o/", true, "\"Say \\\"hi\\\" \\\\o/\"", true},
        {u"Eve\r\nBcc: victim@example.com", true, "=?utf-8?B?RXZlDQpCY2M6IHZpY3RpbUBleGFtcGxlLmNvbQ==?=", false},
        {u"Bell\x07", false, "=?utf-8?B?QmVsbAc=?=", false},
    };
    for (const auto& c : cases) {
        std::string out = "To: ";
        EXPECT_EQ(EncodeRFC2047Word(c.in, c.quote, out), c.plain);
        EXPECT_EQ(out, "To: " + c.out);
    }
    std::string out = "left over";
    EXPECT_TRUE(EncodeRFC2047Word(u"", true, out));
    EXPECT_EQ(out, "");
}

TEST(FormatNamedAddress, NeverLetsANameOrAddressStartAHeaderLine)
{
    struct Case {
        std::u16string name;
        std::string address, out;
    } cases[] = {
        {u"John Smith", "john@example.com", "\"John Smith\" <john@example.com>"},
        {u"", "john@example.com", "john@example.com"},
        {u"John", "", "\"John\""},
        {u"A \"B\"", "ab@example.com", "\"A \\\"B\\\"\" <ab@example.com>"},
        {u"Evil\nBcc: x@y.z", "e@example.com", "\"Evil Bcc: x@y.z\" <e@example.com>"},
        // Without its line break the rest still holds a ':' that would start a group: refused.
        {u"Ok", "e@example.com\r\nBcc: x@y.z", "\"Ok\""},
        {u"Ok", "e@example.com\r\n", "\"Ok\" <e@example.com>"},
    };
    for (const auto& c : cases) {
        std::string out;
        FormatNamedAddress(c.name, c.address, out);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(FormatNamedAddress, OneRecipientInIsOneRecipientOut)
{
    struct Case {
        std::u16string name;
        std::string address, out;
    } cases[] = {
        {u"Name", "a@b.c>, evil@x.y <z", "\"Name\""},
        {u"Name", "a,b@c.d", "\"Name\""},
        {u"Name", "a<b@c.d", "\"Name\""},
        {u"Name", "a\"b@c.d", "\"Name\""},
        {u"Name", "a;b@c.d", "\"Name\""},
        {u"", "a@b.c>, evil@x.y", ""},
        {u"J\u00f6rg", "j\xC3\xB6rg@ex\xC3\xA4mple.com", "=?utf-8?B?SsO2cmc=?= <j\xC3\xB6rg@ex\xC3\xA4mple.com>"},
        {u"Eve\r\nBcc: v@x.y", "e@example.com", "\"Eve Bcc: v@x.y\" <e@example.com>"},
        {u"Ren\u00e9\nX", "r@example.com", "=?utf-8?B?UmVuw6kgWA==?= <r@example.com>"},
    };
    for (const auto& c : cases) {
        std::string out;
        FormatNamedAddress(c.name, c.address, out);
        EXPECT_EQ(out, c.out) << c.address;
    }
}

TEST(EncodeRFC2047Word, SplitsLongTextIntoWordsOfAtMost75CharactersOnCharacterBoundaries)
{
    std::u16string name;
    for (int i = 0; i < 100; ++i)
        name += u"\u00e9\u4e2d";  // two and three UTF-8 bytes: boundaries fall everywhere
    std::string out;
    EXPECT_FALSE(EncodeRFC2047Word(name, true, out));
    std::string decoded;
    size_t words = 0;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find(' ', start);
        if (end == std::string::npos)
            end = out.size();
        std::string word = out.substr(start, end - start);
        EXPECT_LE(word.size(), 75u);
        ASSERT_EQ(word.rfind("=?utf-8?B?", 0), 0u) << word;
        ASSERT_EQ(word.substr(word.size() - 2), "?=");
        std::string base64 = word.substr(10, word.size() - 12);
        std::vector<char> text(base64.begin(), base64.end());
        std::vector<uint8_t> bytes;
        Base64Decode(text, bytes);
        std::string piece(bytes.begin(), bytes.end());
        EXPECT_EQ(WideToUTF8(UTF8ToWide(piece)), piece) << "a word ends inside a character";
        decoded += piece;
        ++words;
        start = end + 1;
    }
    EXPECT_GT(words, 1u);
    EXPECT_EQ(decoded, WideToUTF8(name));

    std::string subject(200, 'x');
    subject += "\xC3\xA9";
    EXPECT_FALSE(EncodeRFC2047IfNeeded(subject));
    for (size_t at = 0, next; at < subject.size(); at = next + 1) {
        next = subject.find(' ', at);
        if (next == std::string::npos)
            next = subject.size();
        EXPECT_LE(next - at, 75u);
    }
}

TEST(FormatMIMEAddress, ChoosesTheAddressByType)
{
    struct Case {
        std::u16string name, address, type, smtp, fallback;
        std::string out;
    } cases[] = {
        {u"Ann", u"ann@example.com", u"SMTP", u"", u"", "\"Ann\" <ann@example.com>"},
        {u"Ann", u"ann@example.com", u"", u"", u"", "\"Ann\" <ann@example.com>"},
        {u"Ann", u"ann@example.com", u"smtp", u"", u"", "\"Ann\""},
        {u"Ann", u"/o=ORG/cn=ann", u"EX", u"ann@corp.example", u"", "\"Ann\" <ann@corp.example>"},
        {u"Ann", u"/o=ORG/cn=ann", u"EX", u"", u"ann@corp.example", "\"Ann\" <ann@corp.example>"},
        {u"Ann", u"/o=ORG/cn=ann", u"EX", u"", u"ann.corp@example", "\"Ann\""},
        {u"Ann", u"/o=ORG/cn=ann", u"EX", u"", u"nobody", "\"Ann\""},
        {u"", u"ann@example.com", u"SMTP", u"", u"", "\"ann@example.com\" <ann@example.com>"},
        {u"J\u00f6rg", u"j@example.com", u"SMTP", u"", u"", "=?utf-8?B?SsO2cmc=?= <j@example.com>"},
        {u"Mal\r\nX: y", u"m@example.com", u"SMTP", u"", u"", "\"Mal X: y\" <m@example.com>"},
        {u"J\u00f6rg", u"j\u00f6rg@ex\u00e4mple.com", u"SMTP", u"", u"", "=?utf-8?B?SsO2cmc=?= <j\xC3\xB6rg@ex\xC3\xA4mple.com>"},
        {u"N", u"a@b.c>, evil@x.y <z", u"SMTP", u"", u"", "\"N\""},
        {u"N", u"/o=ORG/cn=n", u"EX", u"n@b.c>, e@x.y", u"", "\"N\""},
        {u"Ann", u"ann@example.com", u"SMTP", u"other@example.com", u"x@y.example", "\"Ann\" <ann@example.com>"},
        {u"Ann", u"", u"SMTP", u"ann@corp.example", u"", "\"Ann\" <ann@corp.example>"},
    };
    for (const auto& c : cases) {
        std::string out;
        FormatMIMEAddress(c.name, c.address, c.type, c.smtp, c.fallback, out);
        EXPECT_EQ(out, c.out);
        // Callers that see the address is its own SMTP one skip reading the other two.
        if (IsOwnSMTPAddress(c.address, c.type)) {
            std::string unread;
            FormatMIMEAddress(c.name, c.address, c.type, u"", u"", unread);
            EXPECT_EQ(unread, c.out) << c.out;
        }
    }
    EXPECT_FALSE(IsOwnSMTPAddress(u"", u"SMTP"));
    EXPECT_FALSE(IsOwnSMTPAddress(u"/o=ORG/cn=ann", u"EX"));
    EXPECT_TRUE(IsOwnSMTPAddress(u"ann@example.com", u""));
}

TEST(LooksLikeEmailAddress, NeedsAnAtSignFollowedLaterByAFullStop)
{
    struct Case {
        const char16_t* text;
        bool yes;
    } cases[] = {
        {u"a@b.c", true}, {u"a.b@c", false}, {u"a@b", false}, {u"@.", true}, {u"", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LooksLikeEmailAddressW(c.text), c.yes);
        if (c.text != nullptr) {
            std::string narrow(c.text, c.text + std::u16string_view(c.text).size());
            EXPECT_EQ(LooksLikeEmailAddress(narrow), c.yes) << narrow;
        }
    }
}
