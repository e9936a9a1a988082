// Archive contacts as vCards in each flavour: the line table, item pairs numbered across the card,
// values from the archive that hold line breaks, quotes and commas, the note items, the children
// kept in backups, and the card read back field for field by python3-vobject.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converters/olm/OLMConvertersRegistration.h"
#include "converters/olm/OLMItemUID.h"
#include "sources/olm/OLMContact.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// A 1x1 PNG: cards carry every picture as a JPEG.
const char* const kPNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const std::string kFull =
    "<OPFContactCopyDisplayName>Ann Lee</OPFContactCopyDisplayName>"
    "<OPFContactCopyFirstName>Ann;Marie</OPFContactCopyFirstName><OPFContactCopyLastName>Lee</OPFContactCopyLastName>"
    "<OPFContactCopyHomeStreetAddress>1 High St&#13;&#10;BEGIN:VEVENT</OPFContactCopyHomeStreetAddress>"
    "<OPFContactCopyHomeCity>York</OPFContactCopyHomeCity>"
    "<OPFContactCopyBusinessCompany>Acme, Ltd</OPFContactCopyBusinessCompany>"
    "<OPFContactCopyBusinessTitle>Chemist</OPFContactCopyBusinessTitle>"
    "<OPFContactCopyBirthday>1955-03-10T00:00:00Z</OPFContactCopyBirthday>"
    "<OPFContactCopyCellPhone>+44 7700</OPFContactCopyCellPhone>"
    "<OPFContactCopyCustomPhone1>111</OPFContactCopyCustomPhone1>"
    "<OPFContactCopyEmailAddressList>"
    "<contactEmailAddress OPFContactEmailAddressAddress=\"a@example.com\" OPFContactEmailAddressType=\"0\" "
    "OPFContactEmailAddressIsDefault=\"1\"/>"
    "<contactEmailAddress OPFContactEmailAddressAddress=\"o@example.com\" OPFContactEmailAddressType=\"2\"/>"
    "</OPFContactCopyEmailAddressList>"
    "<OPFContactCopyCategoryList><category OPFCategoryCopyName=\"Red\"/><category OPFCategoryCopyName=\"A,B\"/>"
    "</OPFContactCopyCategoryList>"
    "<OPFContactCopyInterests>Chess</OPFContactCopyInterests><OPFContactCopySpousesName>Bob</OPFContactCopySpousesName>"
    "<OPFContactCopyAnniversary>2001-06-02T00:00:00</OPFContactCopyAnniversary>"
    "<OPFContactCopyChildren><string>Tom</string><string>Sue</string></OPFContactCopyChildren>"
    "<OPFContactCopyBusinessOffice>B12</OPFContactCopyBusinessOffice>"
    "<OPFContactCopyBloodType>0+</OPFContactCopyBloodType>"
    "<OPFContactCopyNotesPlain>Met at the fair.&#10;Likes \"tea\".</OPFContactCopyNotesPlain>"
    "<OPFContactAddPicture>" +
    std::string(kPNG) + "</OPFContactAddPicture>";

std::string Card(const std::string& body, int flavour)
{
    RegisterOLMConverters();
    const std::string text = "<contacts><contact>" + body + "</contact></contacts>";
    auto document = std::make_shared<pugi::xml_document>();
    LoadOLMDocument(*document, text.data(), text.size());
    OLMContact contact(document->child("contacts").child("contact"), document);
    std::ostringstream out;
    EXPECT_EQ(GetOLMConversionHooks().contactToVCF(out, contact, flavour, nullptr, nullptr), 0);
    return out.str();
}

// The card's content lines, unfolded.
std::vector<std::string> Lines(const std::string& card)
{
    std::string unfolded;
    for (size_t k = 0; k < card.size(); ++k) {
        if (card.compare(k, 3, "\r\n ") == 0) {
            k += 2;
            continue;
        }
        unfolded += card[k];
    }
    std::vector<std::string> lines;
    std::istringstream in(unfolded);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// python3-vobject's reading of the card: NAME<TAB>value lines, structured values joined by "|".
std::multimap<std::string, std::string> ReadWithVobject(const std::string& card)
{
    VelmoorTest::TempDir dir;
    std::ofstream(dir / "card.vcf", std::ios::binary) << card;
    std::ofstream(dir / "read.py") << R"(import sys, vobject
card = vobject.readOne(open(sys.argv[1], encoding="utf-8", newline="").read())
for name, lines in card.contents.items():
    for line in lines:
        v = line.value
        if name == "n":
            v = "|".join([v.family, v.given, v.additional, v.prefix, v.suffix])
        elif name == "adr":
            v = "|".join([v.box, v.extended, v.street, v.city, v.region, v.code, v.country])
        elif isinstance(v, (bytes, bytearray)):
            v = "bytes:%d:%s" % (len(v), v[:2].hex())
        elif isinstance(v, list):
            v = "|".join(v)
        print(name.upper() + "\t" + v.replace("\n", "\\n").replace("\r", "\\r"))
)";
    const std::string command = "/usr/bin/python3 '" + (dir / "read.py").string() + "' '" +
                                (dir / "card.vcf").string() + "' 2>&1";
    std::string raw;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0)
            raw.append(block, got);
        pclose(pipe);
    }
    std::multimap<std::string, std::string> values;
    std::istringstream in(raw);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        values.emplace(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return values;
}

std::vector<std::string> All(const std::multimap<std::string, std::string>& values, const std::string& name)
{
    std::vector<std::string> out;
    for (auto [it, end] = values.equal_range(name); it != end; ++it)
        out.push_back(it->second);
    return out;
}

}  // namespace

TEST(OLMContactToVCFTest, OnlyADisplayNameGivesFourLines)
{
    const std::string card = Card("<OPFContactCopyDisplayName>Ann</OPFContactCopyDisplayName>", 3);
    const auto lines = Lines(card);
    ASSERT_EQ(lines.size(), 5u) << card;
    EXPECT_EQ(lines[0], "BEGIN:VCARD");
    EXPECT_EQ(lines[1], "VERSION:3.0");
    EXPECT_EQ(lines[2].rfind("UID:", 0), 0u);
    EXPECT_EQ(lines[3], "FN;CHARSET=UTF-8:Ann");
    EXPECT_EQ(lines[4], "END:VCARD");
    EXPECT_EQ(card, Card("<OPFContactCopyDisplayName>Ann</OPFContactCopyDisplayName>", 3)) << "the UID is stable";
    EXPECT_NE(lines[2], Lines(Card("<OPFContactCopyDisplayName>Bo</OPFContactCopyDisplayName>", 3))[2]);
}

TEST(OLMContactToVCFTest, FlavoursPlaceTheFieldsWithoutAPropertyOfTheirOwn)
{
    struct Case {
        int flavour;
        std::vector<std::string> present, absent;
    } cases[] = {
        {1,
         {"item1.TEL:111", "item1.X-ABLabel:Phone 1", "item2.EMAIL;TYPE=INTERNET:o@example.com",
          "item2.X-ABLabel:_$!<Other>!$_", "item3.X-ABDATE:2001-06-02", "item4.X-ABRELATEDNAMES:Bob",
          "item5.X-ABRELATEDNAMES:Tom", "item6.X-ABRELATEDNAMES:Sue", "item6.X-ABLabel:_$!<Child>!$_"},
         {"X-CHILDREN;CHARSET=UTF-8:Tom,Sue"}},
        {2,
         {"TEL;TYPE=CUSTOM;CHARSET=UTF-8:111", "EMAIL;TYPE=OTHER;CHARSET=UTF-8:o@example.com",
          "X-INTERESTS;CHARSET=UTF-8:Chess", "X-MS-ANNIVERSARY:2001-06-02", "X-MS-SPOUSE;CHARSET=UTF-8:Bob",
          "X-CHILD;CHARSET=UTF-8:Tom", "X-CHILD;CHARSET=UTF-8:Sue"},
         {}},
        {3, {"X-CHILDREN;CHARSET=UTF-8:Tom,Sue", "EMAIL;TYPE=OTHER;CHARSET=UTF-8:o@example.com"}, {"X-CHILD;CHARSET=UTF-8:Tom"}},
    };
    for (const Case& c : cases) {
        const auto lines = Lines(Card(kFull, c.flavour));
        for (const auto& line : c.present)
            EXPECT_TRUE(Has(lines, line)) << c.flavour << ": " << line;
        for (const auto& line : c.absent)
            EXPECT_FALSE(Has(lines, line)) << c.flavour << ": " << line;
        EXPECT_TRUE(Has(lines, "EMAIL;TYPE=WORK;TYPE=PREF;CHARSET=UTF-8:a@example.com")) << c.flavour;
        EXPECT_TRUE(Has(lines, "N;CHARSET=UTF-8:Lee;Ann\\;Marie;;;")) << c.flavour;
        EXPECT_TRUE(Has(lines, "CATEGORIES;CHARSET=UTF-8:Red,A\\,B")) << c.flavour;
        EXPECT_TRUE(Has(lines, "BDAY:1955-03-10")) << c.flavour;
        for (const auto& line : lines)
            EXPECT_NE(line, "BEGIN:VEVENT") << "a line break in a value never starts a line";
    }
}

TEST(OLMContactToVCFTest, VobjectReadsTheBackupCardFieldForField)
{
    const auto values = ReadWithVobject(Card(kFull, 3));
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(All(values, "FN"), std::vector<std::string> {"Ann Lee"});
    EXPECT_EQ(All(values, "N"), std::vector<std::string> {"Lee|Ann;Marie|||"});
    EXPECT_EQ(All(values, "ADR"), std::vector<std::string> {"||1 High St\\nBEGIN:VEVENT|York|||"});
    EXPECT_EQ(All(values, "ORG"), std::vector<std::string> {"Acme, Ltd"});
    EXPECT_EQ(All(values, "CATEGORIES"), std::vector<std::string> {"Red|A,B"});
    // vobject gives an unknown property's list value as its first entry; the line is checked above.
    EXPECT_EQ(All(values, "X-CHILDREN"), std::vector<std::string> {"Tom"});
    EXPECT_EQ(All(values, "BDAY"), std::vector<std::string> {"1955-03-10"});
    EXPECT_EQ(All(values, "NOTE"),
              std::vector<std::string> {"Met at the fair.\\nLikes \"tea\".\\nAdditional Notes:\\n"
                                        "---------------------------\\nHobbies: Chess\\nAnniversary: 2001-06-02"
                                        "\\nSpouse Name: Bob\\nOffice Location: B12\\nBlood Type: 0+"});
    const auto photo = All(values, "PHOTO");
    ASSERT_EQ(photo.size(), 1u);
    EXPECT_NE(photo[0].find(":ffd8"), std::string::npos) << photo[0];
    // An empty picture element and one that is no image give no PHOTO line.
    for (const char* picture : {"", "bm90IGFuIGltYWdl"}) {
        const auto lines = Lines(Card(std::string("<OPFContactCopyDisplayName>P</OPFContactCopyDisplayName>"
                                                  "<OPFContactAddPicture>") +
                                          picture + "</OPFContactAddPicture>",
                                      3));
        for (const auto& line : lines)
            EXPECT_NE(line.rfind("PHOTO", 0), 0u) << picture;
    }
}

// Dates that do not read as dates (empty, damaged, a year alone) give no line and no note entry;
// offsets and "Z" are applied before the day is taken.
TEST(OLMContactToVCFTest, OnlyReadableDatesAreWritten)
{
    struct Case {
        const char* text;
        const char* day;  // nullptr: no date
    } cases[] = {
        {"1955-03-10T00:00:00Z", "1955-03-10"},
        {"1955-03-10T23:30:00-02:00", "1955-03-11"},
        {"1955-03-10", "1955-03-10"},
        {"", nullptr},
        {"garbage", nullptr},
        {"1955", nullptr},
        {"1955-02-30T00:00:00", nullptr},
    };
    for (const Case& c : cases) {
        const std::string body = std::string("<OPFContactCopyDisplayName>D</OPFContactCopyDisplayName>") +
                                 "<OPFContactCopyBirthday>" + c.text + "</OPFContactCopyBirthday>" +
                                 "<OPFContactCopyCustomDate1>" + c.text + "</OPFContactCopyCustomDate1>";
        for (int flavour : {1, 3}) {
            const std::string card = Card(body, flavour);
            const auto lines = Lines(card);
            EXPECT_EQ(Has(lines, std::string("BDAY:") + (c.day ? c.day : "")), c.day != nullptr) << c.text << "\n" << card;
            EXPECT_EQ(card.find("1969"), std::string::npos) << c.text;
            EXPECT_EQ(card.find("BDAY:\r\n"), std::string::npos) << c.text;
            const std::string custom = flavour == 1 ? std::string("item1.X-ABDATE:") + (c.day ? c.day : "")
                                                    : std::string("Date 1: ") + (c.day ? c.day : "");
            EXPECT_EQ(card.find(custom) != std::string::npos, c.day != nullptr) << c.text << "\n" << card;
        }
    }
}

// The hash that makes the UID also files the contact's children for the card's reads: each field
// is still the first element of its name and its text what pugi's child_value gives (text after a
// comment or a nested element, CDATA, none for an empty element or a processing instruction of a
// field's name), and the UID is the one the item's content gives.
TEST(OLMContactToVCFTest, HashWalkReadsFieldsAsASearchDoes)
{
    const std::string body =
        "<?OPFContactCopyNickName pi?><!-- OPFContactCopyTitle -->"
        "<OPFContactCopyDisplayName>Ann</OPFContactCopyDisplayName>"
        "<OPFContactCopyDisplayName>second</OPFContactCopyDisplayName>"
        "<OPFContactCopyFirstName><![CDATA[A;nn]]></OPFContactCopyFirstName>"
        "<OPFContactCopyLastName><!-- x -->Lee</OPFContactCopyLastName>"
        "<OPFContactCopyBusinessCompany><b>bold</b>Acme</OPFContactCopyBusinessCompany>"
        "<OPFContactCopyTitle/><OPFContactCopyCellPhone a=\"1\">+44</OPFContactCopyCellPhone>"
        "<OPFContactCopyBirthday>1955-03-10T00:00:00Z</OPFContactCopyBirthday>"
        "<OPFContactCopyCustomPhone2>2</OPFContactCopyCustomPhone2><OPFContactCopyCustomPhone1>1"
        "</OPFContactCopyCustomPhone1><OPFContactCopyNickName>late</OPFContactCopyNickName>";
    EXPECT_EQ(Card(body, 3), "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ce4b83b0-96d1-872a-9c49-b226e1711e3c\r\n"
                             "N;CHARSET=UTF-8:Lee;A\\;nn;;;\r\nFN;CHARSET=UTF-8:Ann\r\nORG;CHARSET=UTF-8:Acme;\r\n"
                             "BDAY:1955-03-10\r\nTEL;TYPE=CELL;CHARSET=UTF-8:+44\r\n"
                             "TEL;TYPE=CUSTOM;CHARSET=UTF-8:1\r\nTEL;TYPE=CUSTOM;CHARSET=UTF-8:2\r\nEND:VCARD\r\n");
}

std::string ItemUID(const std::string& item)
{
    const std::string text = "<contacts>" + item + "</contacts>";
    auto document = std::make_shared<pugi::xml_document>();
    LoadOLMDocument(*document, text.data(), text.size());
    OLMContact contact(document->child("contacts").first_child(), document);
    return OLMItemUID(contact);
}

// The UID of trees of every shape the walk takes apart: attributes on the item, on its children
// and deeper, none or several, names and values of each length around a word, empty ones, text
// beside nested elements, texts longer than the hash's buffer. Each stays the UID the item's
// content gives, in every run and every version: a backup compares cards by it.
TEST(OLMContactToVCFTest, ItemUIDOfEveryShapeOfTreeStays)
{
    const std::string longText(3000, 'x');
    struct Case {
        std::string item;
        const char* uid;
    } cases[] = {
        {"<contact/>", "5d53b72c-3023-6dd8-ffd2-3a7f7f344c09"},
        {"<contact kind=\"x\"><a/></contact>", "010a5c35-da8c-e2b1-f04d-77dc7397dfec"},
        {"<contact><a b=\"\"/></contact>", "076f0997-f161-acd7-e66a-4cf834cb1964"},
        {"<contact><a b=\"1\" cc=\"22\" ddd=\"333\">t</a></contact>", "2c67481e-7964-ffe9-35e4-6effec76b4d1"},
        {"<contact><abcdefg h=\"1234567\" ijklmnop=\"12345678\" q=\"123456789abcdefgh\"/></contact>", "19154563-9a72-4d58-efb4-15abfb626fd4"},
        {"<contact><a><b c=\"1\"><d e=\"2\" f=\"3\">deep</d></b>after</a></contact>", "2fcd2330-5a20-2e79-3afa-decb4921a84a"},
        {"<contact><a>x</a><b>xy</b><c>xyz</c><d>wxyz</d><e>vwxyz</e><f>uvwxyz</f><g>tuvwxyz</g>"
         "<h>stuvwxyz</h><i>rstuvwxyz</i><j>0123456789abcdefg</j></contact>",
         "c392e694-01e1-1fc6-0a1a-a580fe9791aa"},
        {"<contact><a><![CDATA[c]]><!-- n --><?p q?><b/>text</a><e f=\"g\"></e>tail</contact>", "c6fe1cd7-6f95-8bf4-9c7d-f34e9a7b7065"},
        // Names and values of each length around the 16 and 32 bytes a text is read by at once.
        {"<contact><OPFContactCopyNickNam>fifteen-bytes-x</OPFContactCopyNickNam>"
         "<OPFContactCopyNickName>sixteen-bytes-xx</OPFContactCopyNickName>"
         "<OPFContactCopyDisplayNam>seventeen-bytes-x</OPFContactCopyDisplayNam>"
         "<OPFContactCopyBusinessHomeCityX>thirty-one-bytes-of-text-here-x</OPFContactCopyBusinessHomeCityX>"
         "<OPFContactCopyBusinessHomeCityXY>thirty-two-bytes-of-text-here-xx</OPFContactCopyBusinessHomeCityXY>"
         "<OPFContactCopyBusinessHomeCityXYZ>thirty-three-bytes-of-text-here-x</OPFContactCopyBusinessHomeCityXYZ>"
         "<l><OPFContactEmailAddressAddress_xx OPFContactEmailAddressAddress_x=\"thirty-two-bytes-of-text-here-xx\""
         " OPFContactEmailAddressAddressx=\"thirty-one-bytes-of-text-here-x\">fifteen-bytes-x"
         "</OPFContactEmailAddressAddress_xx></l></contact>",
         "82dd1140-1ea8-599c-b9d1-ef4fd7a0a08f"},
        {"<contact><OPFContactCopyNotesPlain>" + longText + "</OPFContactCopyNotesPlain><a>" + longText +
             "</a></contact>",
         "1a2ef28d-ac18-8c7d-d10e-1c5b3e2d79ec"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemUID(c.item), c.uid) << c.item.substr(0, 120);
}

// Items that differ in any way have different UIDs, however the difference shifts the words the
// hash reads: a character moved across a name's end, a value's or a text's; an attribute against
// a child; a level of nesting; a text split by a comment; a change at the end of a text longer
// than the hash's buffer. Trees that are the same to a reader have the same UID.
TEST(OLMContactToVCFTest, ItemUIDTellsEveryDifferenceOfContent)
{
    const auto item = [](const std::string& body) { return "<contact>" + body + "</contact>"; };
    // More words than the hash's buffer holds, in many short texts.
    std::string manyFields;
    for (int i = 0; i < 300; ++i)
        manyFields += "<f" + std::to_string(i) + ">v</f" + std::to_string(i) + ">";
    const std::vector<std::string> different = {
        item(""),
        item("<a/>"),
        item("<a>bc</a>"),
        item("<ab>c</ab>"),
        item("<a>b</a><c/>"),
        item("<a b=\"c\"/>"),
        item("<a><b>c</b></a>"),
        item("<a bc=\"d\"/>"),
        item("<a b=\"cd\"/>"),
        item("<a b=\"c\" d=\"e\"/>"),
        item("<a d=\"e\" b=\"c\"/>"),
        item("<a><b/></a><c/>"),
        item("<a><b/><c/></a>"),
        item("<a>x<!--c-->y</a>"),
        item("<a>xy</a>"),
        item("<a>x<b/>y</a>"),
        item("<a>abcdefgh</a>"),
        item("<a>abcdefg</a><h/>"),
        item("<a>abcdefghijklmnop</a>"),
        item("<a>abcdefghijklmno</a>"),
        item("<a>" + std::string(2047, 'x') + "</a>"),
        item("<a>" + std::string(2047, 'x') + "y</a>"),
        item("<a>" + std::string(2048, 'x') + "</a>"),
        item("<a>" + std::string(5000, 'x') + "</a>"),
        item("<a>" + std::string(4999, 'x') + "y</a>"),
        item(manyFields),
        item(manyFields + "<z/>"),
        item("<b>c</b>"),
        item("<a x=\"\">b</a>"),
        item("<a>b<!--c--></a>"),
        item("<OPFContactCopyFirstName>Ann</OPFContactCopyFirstName>"),
        item("<OPFContactCopyLastName>Ann</OPFContactCopyLastName>"),
        item("<OPFContactCopyLastName>Ann</OPFContactCopyLastName><OPFContactCopyLastName/>"),
        item("<OPFContactCopyLastNamf>Ann</OPFContactCopyLastNamf>"),
        "<contact x=\"1\"/>",
        "<other/>",
    };
    std::map<std::string, std::string> seen;
    for (const std::string& text : different) {
        const auto [at, isNew] = seen.emplace(ItemUID(text), text);
        EXPECT_TRUE(isNew) << text.substr(0, 80) << " has the UID of " << at->second.substr(0, 80);
    }
    const std::pair<std::string, std::string> same[] = {
        {item("<a></a>"), item("<a/>")},
        {item("<a>x&amp;y</a>"), item("<a>x&#38;y</a>")},
        {item("<a b='c'/>"), item("<a b=\"c\"/>")},
    };
    for (const auto& [one, other] : same)
        EXPECT_EQ(ItemUID(one), ItemUID(other)) << one << " and " << other;
}

// The note line from the contact's notes, its note items, both or neither.
TEST(OLMContactToVCFTest, NoteFromNotesAndItems)
{
    const std::string notes = "<OPFContactCopyNotesPlain>Met; at</OPFContactCopyNotesPlain>";
    const std::string office = "<OPFContactCopyBusinessOffice>B12</OPFContactCopyBusinessOffice>";
    const std::string items = "Additional Notes:\\n---------------------------\\nOffice Location: B12";
    struct Case {
        std::string body;
        std::string note;  // empty: no NOTE line
    } cases[] = {
        {notes, "Met\\; at"},
        {office, items},
        {notes + office, "Met\\; at\\n" + items},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> written;
        for (const auto& line : Lines(Card("<OPFContactCopyDisplayName>N</OPFContactCopyDisplayName>" + c.body, 3)))
            if (line.rfind("NOTE", 0) == 0)
                written.push_back(line);
        EXPECT_EQ(written, c.note.empty() ? std::vector<std::string> {}
                                          : std::vector<std::string> {"NOTE;CHARSET=UTF-8:" + c.note})
            << c.body;
    }
}

// The fields a backup card keeps in its note (or, for the children, in a line of their own), each
// alone on a contact: a card that lacks them all passes over them at once, and one that has any of
// them writes it.
TEST(OLMContactToVCFTest, EachNoteFieldAloneIsWritten)
{
    struct Case {
        std::string element, text, written;
    } cases[] = {
        {"OPFContactCopyInterests", "Chess", "Hobbies: Chess"},
        {"OPFContactCopyAnniversary", "2001-06-02T00:00:00", "Anniversary: 2001-06-02"},
        {"OPFContactCopySpousesName", "Bob", "Spouse Name: Bob"},
        {"OPFContactCopyChildren", "<string>Tom</string>", "X-CHILDREN;CHARSET=UTF-8:Tom"},
        {"OPFContactCopyAssistantPhone", "+44 1008", "Assistant Telephone Number: +44 1008"},
        {"OPFContactCopyBusinessOffice", "B12", "Office Location: B12"},
        {"OPFContactCopyBloodType", "0+", "Blood Type: 0+"},
        {"OPFContactCustomData8", "eighth", "Custom 8: eighth"},
        {"OPFContactCopyCustomDate2", "2002-07-03T00:00:00Z", "Date 2: 2002-07-03"},
    };
    for (const Case& c : cases) {
        const std::string card =
            Card("<OPFContactCopyDisplayName>N</OPFContactCopyDisplayName><" + c.element + ">" + c.text + "</" +
                     c.element + ">",
                 3);
        std::string unfolded;
        for (const auto& line : Lines(card))
            unfolded += line + "\n";
        EXPECT_NE(unfolded.find(c.written), std::string::npos) << c.element << "\n" << unfolded;
    }
}

// Each kind of address in each flavour, an address that escapes to nothing writing no line.
TEST(OLMContactToVCFTest, AddressKindsInEveryFlavour)
{
    const std::string body =
        "<OPFContactCopyDisplayName>Ann</OPFContactCopyDisplayName><OPFContactCopyIMAddressList>"
        "<contactEmailAddress OPFContactEmailAddressAddress=\"im;1@x\" OPFContactEmailAddressType=\"5\"/>"
        "<contactEmailAddress OPFContactEmailAddressAddress=\"&#13;\" OPFContactEmailAddressType=\"5\"/>"
        "</OPFContactCopyIMAddressList><OPFContactCopyEmailAddressList>"
        "<contactEmailAddress OPFContactEmailAddressAddress=\"&#13;\" OPFContactEmailAddressType=\"1\"/>"
        "<contactEmailAddress OPFContactEmailAddressAddress=\"&#13;\" OPFContactEmailAddressType=\"2\"/>"
        "<contactEmailAddress OPFContactEmailAddressAddress=\"h@x\" OPFContactEmailAddressType=\"1\" "
        "OPFContactEmailAddressIsDefault=\"1\"/>"
        "<contactEmailAddress OPFContactEmailAddressAddress=\"o,2@x\" OPFContactEmailAddressType=\"2\"/>"
        "</OPFContactCopyEmailAddressList>";
    const std::string plain = "\r\nFN;CHARSET=UTF-8:Ann\r\nEMAIL;TYPE=OTHER;CHARSET=UTF-8:im\\;1@x\r\n"
                              "EMAIL;TYPE=HOME;TYPE=PREF;CHARSET=UTF-8:h@x\r\nEMAIL;TYPE=OTHER;CHARSET=UTF-8:o\\,2@x\r\n"
                              "END:VCARD\r\n";
    const std::string expected[] = {
        plain,
        "\r\nFN;CHARSET=UTF-8:Ann\r\nitem1.EMAIL;TYPE=INTERNET:im\\;1@x\r\nitem1.X-ABLabel:IM Address\r\n"
        "EMAIL;TYPE=HOME;TYPE=PREF;CHARSET=UTF-8:h@x\r\nitem2.EMAIL;TYPE=INTERNET:o\\,2@x\r\n"
        "item2.X-ABLabel:_$!<Other>!$_\r\nEND:VCARD\r\n",
        "\r\nFN;CHARSET=UTF-8:Ann\r\nX-MS-IMADDRESS;CHARSET=UTF-8;TYPE=HOME:im\\;1@x\r\n"
        "EMAIL;TYPE=HOME;TYPE=PREF;CHARSET=UTF-8:h@x\r\nEMAIL;TYPE=OTHER;CHARSET=UTF-8:o\\,2@x\r\nEND:VCARD\r\n",
        plain,
    };
    for (int flavour = 0; flavour <= 3; ++flavour) {
        const std::string card = Card(body, flavour);
        EXPECT_EQ(card.substr(card.find("\r\nFN")), expected[flavour]) << flavour;
    }
}
