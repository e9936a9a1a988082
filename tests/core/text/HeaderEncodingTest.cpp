#include <gtest/gtest.h>

#include <string>

#include "core/text/AddressFormatting.h"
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
        {u"", "john@example.com", "john@example.com <john@example.com>"},
        {u"John", "", "\"John\""},
        {u"A \"B\"", "ab@example.com", "\"A \\\"B\\\"\" <ab@example.com>"},
        {u"Evil\nBcc: x@y.z", "e@example.com", "=?utf-8?B?RXZpbApCY2M6IHhAeS56?= <e@example.com>"},
        {u"Ok", "e@example.com\r\nBcc: x@y.z", "\"Ok\" <e@example.comBcc: x@y.z>"},
    };
    for (const auto& c : cases) {
        std::string out;
        FormatNamedAddress(c.name, c.address, out);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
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
        {u"Mal\r\nX: y", u"m@example.com", u"SMTP", u"", u"", "=?utf-8?B?TWFsDQpYOiB5?= <m@example.com>"},
    };
    for (const auto& c : cases) {
        std::string out;
        FormatMIMEAddress(c.name, c.address, c.type, c.smtp, c.fallback, out);
        EXPECT_EQ(out, c.out);
    }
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
