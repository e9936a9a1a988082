#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "converters/olk/OLKContactToVCF.h"
#include "platform/ProcessTimeZone.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using olkbuild::Bytes;
using olkbuild::Id;

namespace {

// A contact by its wide texts (tag → text) and its address lists.
struct ContactRecord {
    std::map<uint32_t, std::u16string> texts;
    std::vector<std::pair<std::string, uint32_t>> emails;  // address, kind
    std::vector<std::u16string> children;
    std::vector<std::pair<std::string, std::u16string>> members;  // a group when not empty
};

std::shared_ptr<olkintp::OLKAsset> MakeContact(const VelmoorTest::TempDir& dir, int v, const ContactRecord& r)
{
    olkbuild::Table t;
    for (const auto& [tag, text] : r.texts)
        t.entries.push_back({Id(v, 0x1F000000 + tag, 0x1F00 + tag), olkbuild::Wide(v, text)});
    if (!r.emails.empty()) {
        uint32_t kinds = 0;
        for (size_t i = 0; i < r.emails.size(); ++i) {
            kinds |= r.emails[i].second << (2 * i);
            t.entries.push_back({Id(v, 0x1D000066 + static_cast<uint32_t>(i), 0x1D66 + static_cast<uint32_t>(i)),
                                 olkbuild::Narrow(r.emails[i].first)});
        }
        t.entries.push_back({Id(v, 0x03000064, 0x0364), olkbuild::U32(v, static_cast<uint32_t>(r.emails.size()))});
        t.entries.push_back({Id(v, 0x030000E4, 0x03E4), olkbuild::U32(v, kinds)});
    }
    if (!r.children.empty()) {
        t.entries.push_back({Id(v, 0x020000D4, 0x02D4), olkbuild::U32(v, static_cast<uint32_t>(r.children.size()))});
        for (size_t i = 0; i < r.children.size(); ++i)
            t.entries.push_back({Id(v, 0x1F0000C9 + static_cast<uint32_t>(i), 0x1FC9 + static_cast<uint32_t>(i)),
                                 olkbuild::Wide(v, r.children[i])});
    }
    if (!r.members.empty()) {
        std::vector<Bytes> entries;
        for (const auto& [address, name] : r.members)
            entries.push_back(olkbuild::AddressEntry(v, address, name));
        t.entries.push_back({Id(v, 0x0D00009F, 0x0D9F), olkbuild::RecipientList(v, entries)});
    }
    const Bytes bytes = olkbuild::RecordFile(v, olkbuild::kContact, olkbuild::BuildTable(v, t));
    const auto path = dir.WriteFile(std::string("c") + (v == 1 ? ".olk15contact" : ".olk14contact"),
                                    std::string(bytes.begin(), bytes.end()));
    return olkintp::CreateOLKRecord(OLKTest::SystemPath(path));
}

template <int V>
std::string CardAs(const VelmoorTest::TempDir& dir, const ContactRecord& record, int flavour)
{
    auto contact = std::dynamic_pointer_cast<olkintp::OLKContact<V>>(MakeContact(dir, V, record));
    if (!contact)
        return "(no contact)";
    olkintp::OLKStore store(OLKTest::SystemPath(dir.Path()), 0);
    std::ostringstream out;
    EXPECT_EQ(OLKContactToVCF<V>(flavour, out, *contact, store, "key"), 0);
    return out.str();
}

// Both layouts give the same card.
std::string ConvertCard(const ContactRecord& record, int flavour = 0)
{
    VelmoorTest::TempDir dir0, dir1;
    const std::string v1 = CardAs<1>(dir1, record, flavour);
    EXPECT_EQ(CardAs<0>(dir0, record, flavour), v1);
    return v1;
}

// The card's content lines, unfolded.
std::vector<std::string> CardLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] == ' ' && !lines.empty())
            lines.back() += line.substr(1);
        else if (!line.empty())
            lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

}  // namespace

TEST(OLKContactToVCF, EmptyContactAndNameParts)
{
    const std::string empty = ConvertCard({});
    const auto lines = CardLines(empty);
    ASSERT_EQ(lines.size(), 6u) << empty;
    EXPECT_EQ(lines[0], "BEGIN:VCARD");
    EXPECT_EQ(lines[1], "VERSION:3.0");
    EXPECT_EQ(lines[2].rfind("UID:", 0), 0u);
    EXPECT_EQ(lines[3], "N;CHARSET=UTF-8:;;;;;");
    EXPECT_EQ(lines[4], "FN;CHARSET=UTF-8:");
    EXPECT_EQ(lines[5], "END:VCARD");

    ContactRecord named;
    named.texts = {{0x01, u"Ann, \"Jr\""}, {0x02, u"Lee"}, {0x3F, u" Dr. "}, {0x07, u"Oslo"}, {0x14, u"Acme"}};
    const std::string text = ConvertCard(named);
    EXPECT_NE(text.find("\r\nN;CHARSET=UTF-8:Lee;Ann\\, \"Jr\";; Dr. ;;"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nFN;CHARSET=UTF-8:Dr. Ann\\, \"Jr\" Lee\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nADR;CHARSET=UTF-8;TYPE=HOME:;;;Oslo;;;\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TYPE=WORK:"), std::string::npos);
    EXPECT_NE(text.find("\r\nORG;CHARSET=UTF-8:Acme;\r\n"), std::string::npos) << text;
}

// Text from the record never starts a line of its own.
TEST(OLKContactToVCF, OutsideTextNeverForgesALine)
{
    ContactRecord hostile;
    hostile.texts = {{0x01, u"Eve\r\nEMAIL:forged@x"},       {0x15, u"Boss\nPHOTO:x"},
                     {0x23, u"+1\r\nTEL:forged"},             {0xE5, u"0\r\nX-FORGED:1"},
                     {0x04, u"<p>Hi\r\nNOTE:forged</p>"}};
    hostile.emails = {{"a@x\r\nX-FORGED:2", 0}};
    for (const int flavour : {0, 1, 2}) {
        const std::string text = ConvertCard(hostile, flavour);
        for (const auto& line : CardLines(text)) {
            EXPECT_EQ(line.find("X-FORGED"), line.rfind("X-FORGED")) << line;
            EXPECT_NE(line.rfind("EMAIL:forged", 0), 0u) << text;
            EXPECT_NE(line.rfind("TEL:forged", 0), 0u) << text;
            EXPECT_NE(line.rfind("X-FORGED", 0), 0u) << text;
            EXPECT_NE(line.rfind("NOTE:forged", 0), 0u) << text;
            EXPECT_NE(line.rfind("PHOTO", 0), 0u) << text;
        }
    }
}

TEST(OLKContactToVCF, FieldsGoWhereTheFlavourSays)
{
    ContactRecord record;
    record.texts = {{0x5A, u"555-1"}, {0x4C, u"Sat 01-Jun-2002"}, {0xE5, u"AB"}};
    record.emails = {{"other@example.com", 2}};
    record.children = {u"Kim", u"Joe"};
    struct Case {
        int flavour;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {1,
         {"\r\nitem1.TEL:555-1\r\nitem1.X-ABLabel:Phone 1", "\r\nitem2.EMAIL;TYPE=INTERNET:other@example.com\r\nitem2.X-ABLabel:_$!<Other>!$_",
          "\r\nitem3.X-ABDATE:2002-06-01\r\nitem3.X-ABLabel:_$!<Anniversary>!$_",
          "\r\nitem4.X-ABRELATEDNAMES:Kim\r\nitem4.X-ABLabel:_$!<Child>!$_", "Blood Type: AB"},
         {"X-MS-ANNIVERSARY", "Children: "}},
        {2,
         {"\r\nTEL;TYPE=X-CUSTOM;CHARSET=UTF-8:555-1", "\r\nEMAIL;TYPE=X-OTHER;CHARSET=UTF-8:other@example.com",
          "\r\nX-MS-ANNIVERSARY:2002-06-01", "\r\nX-CHILD;CHARSET=UTF-8:Kim\r\nX-CHILD;CHARSET=UTF-8:Joe"},
         {"item1.", "Children: "}},
        {0, {"Children: Kim\\, Joe", "Anniversary: 2002-06-01", "Additional Notes:\\n---------------------------\\n"}, {"item1."}},
        {3, {"Children: Kim\\, Joe"}, {"item1.", "X-CHILD"}},
    };
    for (const Case& c : cases) {
        const std::string text = ConvertCard(record, c.flavour);
        std::string unfolded;
        for (const auto& line : CardLines(text))
            unfolded += "\r\n" + line;
        for (const auto& want : c.present)
            EXPECT_NE(unfolded.find(want), std::string::npos) << "flavour " << c.flavour << ": " << want << "\n" << text;
        for (const auto& unwanted : c.absent)
            EXPECT_EQ(unfolded.find(unwanted), std::string::npos) << "flavour " << c.flavour << ": " << unwanted;
    }
}

// Dates are read with English names whatever the zone; a text that is no date is never 1970.
TEST(OLKContactToVCF, BirthdaysKeepTheirDayAndUnreadableOnesAreLeftOut)
{
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Mon 01-Jan-1990", "1990-01-01"}, {u"Tue 29-Feb-2000", "2000-02-29"}, {u"wed 31-dec-1999", "1999-12-31"},
        {u"Thu 30-Feb-2001", ""},           {u"soon", ""},                    {u"", ""},
        {u"Mon 01-Foo-1990", ""},           {u"Mon 1-Jan-99999", ""},
    };
    for (const char* zone : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(zone));
        for (const auto& [text, date] : cases)
            EXPECT_EQ(OLKContactDate(text), date);
    }
    DVPlatform::SetProcessTimeZone("UTC");
    ContactRecord record;
    record.texts = {{0x4B, u"Mon 01-Jan-1990"}};
    EXPECT_NE(ConvertCard(record).find("\r\nBDAY:1990-01-01\r\n"), std::string::npos);
    record.texts = {{0x4B, u"someday"}};
    EXPECT_EQ(ConvertCard(record).find("BDAY"), std::string::npos);
}

TEST(OLKContactToVCF, GroupCardNamesItsMembersCards)
{
    ContactRecord group;
    group.texts = {{0x01, u"Team, East"}};
    group.members = {{"ann@example.org", u"Ann"}, {"bob@example.org", u"Bob \"B\""}};
    const std::string text = ConvertCard(group);
    const auto lines = CardLines(text);
    std::vector<std::string> memberLines, uids;
    for (const auto& line : lines) {
        if (line.rfind("MEMBER:", 0) == 0)
            memberLines.push_back(line.substr(7));
        if (line.rfind("UID:", 0) == 0)
            uids.push_back(line.substr(4));
    }
    ASSERT_EQ(memberLines.size(), 2u) << text;
    ASSERT_EQ(uids.size(), 3u) << text;
    EXPECT_EQ(uids[1], memberLines[0]);
    EXPECT_EQ(uids[2], memberLines[1]);
    EXPECT_NE(memberLines[0], memberLines[1]);
    EXPECT_NE(text.find("VERSION:4.0\r\nKIND:GROUP"), std::string::npos);
    EXPECT_NE(text.find("\r\nFN;CHARSET=UTF-8:Bob \"B\"\r\nURL;TYPE=WORK;CHARSET=UTF-8:bob@example.org\r\nCATEGORIES;CHARSET=UTF-8:Team\\, East\r\n"),
              std::string::npos) << text;
    // The same group converted again gives the same cards.
    EXPECT_EQ(ConvertCard(group), text);
}
