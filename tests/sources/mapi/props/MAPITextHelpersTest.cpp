// The text helpers of the MAPI conversions: appending MAPI text, names and addresses, the e-mail
// scan and the base64 variant of contact pictures.
#include <random>
#include <regex>

#include "core/text/StringConversions.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "sources/mapi/props/MAPITextHelpers.h"
#include "tests/platform/mapi/SimTestSupport.h"

namespace mapipropstest {
namespace {

using namespace DraveneMIMEEngineCommon;
using namespace mapisimtest;

SPropValue Text(const std::u16string& text)
{
    SPropValue value {};
    value.ulPropTag = PR_SUBJECT_W;
    value.Value.lpszW = const_cast<char16_t*>(text.c_str());
    return value;
}

TEST(MAPITextHelpers, AppendMAPIPropTextEscapesAndKeepsLongValuesWhole)
{
    struct Case {
        std::u16string text;
        bool escape;
        std::string expected;
    };
    const Case cases[] = {
        {u"a,b\\c", true, "a\\,b\\\\c"},
        {u"x\r\ny", true, "x\\ny"},
        {u"x\ny", true, "x\\ny"},
        {u"x\ry", true, "x\\ny"},
        {u"a;b", true, "a;b"},
        {u"a,b\r\n", false, "a,b\r\n"},
        {u"é€", false, "\xE9\x80"},
        {std::u16string(2000, u'é'), false, std::string(2000, '\xE9')},
        {std::u16string(1500, u','), true, [] {
             std::string s;
             for (int i = 0; i < 1500; ++i)
                 s += "\\,";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        std::string out = "pre";
        SPropValue value = Text(c.text);
        EXPECT_TRUE(AppendMAPIPropText(out, &value, 0, 1252, c.escape));
        EXPECT_EQ(out, "pre" + c.expected);
    }
    std::string out;
    SPropValue error {};
    error.ulPropTag = PROP_TAG(PT_ERROR, 0x0037);
    error.Value.err = MAPI_E_NOT_FOUND;
    EXPECT_FALSE(AppendMAPIPropText(out, &error, 0, 1252, true));
    SPropValue number {};
    number.ulPropTag = PROP_TAG(PT_LONG, 0x0037);
    number.Value.l = 12345;
    EXPECT_FALSE(AppendMAPIPropText(out, &number, 0, 1252, true)) << "only text is read as text";
    EXPECT_FALSE(AppendMAPIPropText(out, nullptr, 0, 1252, true));
    EXPECT_EQ(out, "");
    const std::u16string utf8Text(700, u'€');
    SPropValue euro = Text(utf8Text);
    EXPECT_TRUE(AppendMAPIPropText(out, &euro, 0, 65001, false));
    EXPECT_EQ(out.size(), 2100u) << "2,100 converted bytes are appended whole";
}

using TextHelpers = SimTest;

TEST_F(TextHelpers, AppendMAPIPropTextByTagReadsOnePropertyAsText)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Unicode(PR_SUBJECT_W, u"a, b")}), S_OK);
    std::string out;
    EXPECT_TRUE(AppendMAPIPropTextByTag(out, message.get(), CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_STRING8), 1252, true));
    EXPECT_EQ(out, "a\\, b");
    EXPECT_FALSE(AppendMAPIPropTextByTag(out, message.get(), PR_BODY_W, 1252, true));
    EXPECT_FALSE(AppendMAPIPropTextByTag(out, message.get(), PROP_TAG(PT_ERROR, 0), 1252, true));
    provider.faults().getPropsNullArray = MAPI_E_CALL_FAILED;
    EXPECT_FALSE(AppendMAPIPropTextByTag(out, message.get(), PR_SUBJECT_W, 1252, true));
    provider.faults().getPropsNullArray.reset();
    EXPECT_EQ(out, "a\\, b");
}

TEST(MAPITextHelpers, NormalizeNameAndAddress)
{
    struct Case {
        std::u16string name, address;
        bool extract;
        std::u16string expectedName, expectedAddress;
    };
    const Case cases[] = {
        {u"  Ann Lee \t", u"", false, u"Ann Lee", u"-@-"},
        {u"Ann Lee <ann@example.com>", u"", true, u"Ann Lee <ann@example.com>", u"ann@example.com"},
        {u"Ann Lee <ann@example.com>", u"", false, u"Ann Lee <ann@example.com>", u"-@-"},
        {u"", u"", false, u"-", u"-@-"},
        {u" \r\n", u"\t", true, u"-", u"-@-"},
        {u"", u" bob@example.org ", false, u"bob@example.org", u"bob@example.org"},
        {u"Bob", u"bob@example.org", true, u"Bob", u"bob@example.org"},
        {u"no address here", u"", true, u"no address here", u"-@-"},
    };
    for (const Case& c : cases) {
        std::u16string name = c.name;
        std::u16string address = c.address;
        NormalizeNameAndAddress(name, address, c.extract);
        EXPECT_EQ(name, c.expectedName);
        EXPECT_EQ(address, c.expectedAddress);
    }
}

const char kPattern[] =
    "[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?"
    "\\.)+[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?";

std::vector<std::string> Find(const std::string& text)
{
    std::vector<std::u16string> found;
    FindEmailAddresses(DraveneStringUtilities::UTF8ToWide(text), found);
    std::vector<std::string> out;
    for (const auto& f : found)
        out.push_back(DraveneStringUtilities::WideToUTF8(f));
    return out;
}

TEST(MAPITextHelpers, FindEmailAddressesMatchesThePatternOnShortTexts)
{
    EXPECT_EQ(Find("Ann <ann@example.com>, bob.lee@mail.example.org; x"),
              (std::vector<std::string> {"ann@example.com", "bob.lee@mail.example.org"}));
    EXPECT_TRUE(Find("").empty());
    // Against the pattern itself, on short texts where the recursive matcher is safe.
    const std::regex pattern(kPattern, std::regex::ECMAScript);
    const std::string alphabet = "ab9.-@@..--_x Z";
    std::mt19937 random(78);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        std::vector<std::string> expected;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            expected.push_back(it->str());
        ASSERT_EQ(Find(text), expected) << '"' << text << '"';
    }
}

TEST(MAPITextHelpers, FindEmailAddressesScansAHugeNameInOnePass)
{
    const std::string shortName = "Ann <ann@example.com> and x.y@a-b.example";
    const auto expected = Find(shortName);
    ASSERT_EQ(expected.size(), 2u);
    for (const std::string& filler : {std::string("a"), std::string("a."), std::string("a@"), std::string("@a.")}) {
        std::string huge;
        while (huge.size() < 200000)
            huge += filler;
        auto found = Find(huge + " " + shortName);
        ASSERT_GE(found.size(), 2u) << filler;
        found.erase(found.begin(), found.end() - 2);
        EXPECT_EQ(found, expected) << filler;
    }
}

TEST(MAPITextHelpers, DecodeAltBase64)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI[", "AB"},
        {"QQ[", "A"},
        {"QUJD[", "ABC"},
        {"QUJD[QUJD", "ABC"},
        {"QUJ", ""},
        {"", ""},
        {"Q\nJD", std::string("\x40\x02\x43", 3)},
        {"****", "\xFB\xEF\xBE"},
        {"----", "\xFF\xFF\xFF"},
        {"Q[", "@"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out {'>'};
        EXPECT_EQ(DecodeAltBase64(c.input, out), 1 + c.expected.size()) << c.input;
        EXPECT_EQ(std::string(out.begin() + 1, out.end()), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace mapipropstest
