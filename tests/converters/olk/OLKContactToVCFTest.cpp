/*
 * Builds contact records in both Outlook for Mac layouts, converts them to vCards and to PST
 * contacts, and checks the results. A ContactRecord states the content once; MakeContact writes it
 * as a record file of layout 0 or 1 and reads it back through the record factory. For vCards,
 * ConvertCard runs CardAs for both layouts, expects identical text and hands it to the test, which
 * often splits it with CardLines. The PST tests register the converters first, then call the seam
 * inside PSTTarget::Write and read the properties back. Where readpst or python3-vobject is
 * installed, an independent reader checks the output too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "converters/olk/OLKContactToVCF.h"
#include "converters/olk/OLKConvertersRegistration.h"
#include "core/time/CivilDates.h"
#include "pst/messaging/TimeValues.h"
#include "sources/olk/OLKConverterSeams.h"
#include "tests/converters/olk/OLKPSTTestFile.h"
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
    // The key is the low byte of the property id, to which MakeContact adds the text prefix: 0x4B
    // becomes 0x1F00004B in one form and 0x1F4B in the other.
    std::map<uint32_t, std::u16string> texts;
    // Order matters: the position picks the property that holds the address and the bits that hold
    // its kind. A kind must fit in two bits, so 0 to 3.
    std::vector<std::pair<std::string, uint32_t>> emails;  // address, kind
    std::vector<std::u16string> children;
    // The address comes first and the display name second, the order in which MakeContact hands
    // them to AddressEntry.
    std::vector<std::pair<std::string, std::u16string>> members;  // a group when not empty
};

// Writes the record as a file in dir and loads it back, so the tests go through the real parser.
// Parts left empty get no table entry at all, not even a count of zero. The file name depends on v
// alone, so two contacts of one layout need separate directories.
std::shared_ptr<olkintp::OLKAsset> MakeContact(const VelmoorTest::TempDir& dir, int v, const ContactRecord& r)
{
    olkbuild::Table t;
    for (const auto& [tag, text] : r.texts)
        t.entries.push_back({Id(v, 0x1F000000 + tag, 0x1F00 + tag), olkbuild::Wide(v, text)});
    if (!r.emails.empty()) {
        // The kinds of all addresses share one 32-bit number, two bits each, the first address
        // lowest. Kinds 0 and 2 for two addresses give 0 | 2 << 2 = 8. That leaves room for 16
        // addresses, and a kind above 3 would spill into the bits of the next one.
        uint32_t kinds = 0;
        for (size_t i = 0; i < r.emails.size(); ++i) {
            kinds |= r.emails[i].second << (2 * i);
            t.entries.push_back({Id(v, 0x1D000066 + static_cast<uint32_t>(i), 0x1D66 + static_cast<uint32_t>(i)),
                                 olkbuild::Narrow(r.emails[i].first)});
        }
        t.entries.push_back({Id(v, 0x03000064, 0x0364), olkbuild::U32(v, static_cast<uint32_t>(r.emails.size()))});
        t.entries.push_back({Id(v, 0x030000E4, 0x03E4), olkbuild::U32(v, kinds)});
    }
    // Children are stored as a count and one text property each, with ids that run on from the
    // first: Kim goes to 0x1F0000C9 and Joe to 0x1F0000CA.
    if (!r.children.empty()) {
        t.entries.push_back({Id(v, 0x020000D4, 0x02D4), olkbuild::U32(v, static_cast<uint32_t>(r.children.size()))});
        for (size_t i = 0; i < r.children.size(); ++i)
            t.entries.push_back({Id(v, 0x1F0000C9 + static_cast<uint32_t>(i), 0x1FC9 + static_cast<uint32_t>(i)),
                                 olkbuild::Wide(v, r.children[i])});
    }
    // Unlike e-mail addresses and children, the members are packed into one property, a recipient
    // list with an address entry for each of them.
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

// V must match the layout written, because the cast to OLKContact<V> gives null for a record of
// another type or for none. The marker text returned then shows in the failure output in place of
// a card.
template <int V>
std::string CardAs(const VelmoorTest::TempDir& dir, const ContactRecord& record, int flavour)
{
    auto contact = std::dynamic_pointer_cast<olkintp::OLKContact<V>>(MakeContact(dir, V, record));
    if (!contact)
        return "(no contact)";
    olkintp::OLKStore store(OLKTest::SystemPath(dir.Path()), 0);
    std::ostringstream out;
    // EXPECT, not ASSERT: a fatal assertion needs a function that returns void. The key is the
    // same for both layouts because ConvertCard compares the whole output, UID lines included.
    EXPECT_EQ(OLKContactToVCF<V>(flavour, out, *contact, store, "key"), 0);
    return out.str();
}

// Both layouts give the same card.
std::string ConvertCard(const ContactRecord& record, int flavour = 0)
{
    // Each layout gets a directory of its own, since CardAs also opens the store on it and should
    // find just the one contact there.
    VelmoorTest::TempDir dir0, dir1;
    const std::string v1 = CardAs<1>(dir1, record, flavour);
    EXPECT_EQ(CardAs<0>(dir0, record, flavour), v1);
    return v1;
}

// The card's content lines, unfolded.
std::vector<std::string> CardLines(const std::string& text)
{
    // Long vCard lines are folded as CRLF and one space. Joining takes off exactly that one space,
    // so "NOTE:ab", CRLF, " c" becomes "NOTE:abc", while further spaces belong to the value. Empty
    // lines are dropped.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // A last line without CRLF runs to the end of the text; at then lands past the end and the
        // loop stops.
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

// An empty record must still give a complete card, as N and FN are written even without a value.
// The name parts then show which text goes into which component and how blanks and commas are
// treated.
TEST(OLKContactToVCF, EmptyContactAndNameParts)
{
    const std::string empty = ConvertCard({});
    const auto lines = CardLines(empty);
    ASSERT_EQ(lines.size(), 6u) << empty;
    EXPECT_EQ(lines[0], "BEGIN:VCARD");
    EXPECT_EQ(lines[1], "VERSION:3.0");
    // rfind with position 0 is a prefix test; the UID's value is left open here.
    EXPECT_EQ(lines[2].rfind("UID:", 0), 0u);
    // Each of the five name parts is followed by a semicolon, so an empty name leaves five of
    // them.
    EXPECT_EQ(lines[3], "N;CHARSET=UTF-8:;;;;;");
    EXPECT_EQ(lines[4], "FN;CHARSET=UTF-8:");
    EXPECT_EQ(lines[5], "END:VCARD");

    ContactRecord named;
    // The values carry a comma, quotes and outer blanks on purpose. The comma must come out
    // escaped and the quotes unchanged; N keeps the blanks of " Dr. ", whereas FN drops them so
    // that the parts are joined by single spaces.
    named.texts = {{0x01, u"Ann, \"Jr\""}, {0x02, u"Lee"}, {0x3F, u" Dr. "}, {0x07, u"Oslo"}, {0x14, u"Acme"}};
    const std::string text = ConvertCard(named);
    EXPECT_NE(text.find("\r\nN;CHARSET=UTF-8:Lee;Ann\\, \"Jr\";; Dr. ;;"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nFN;CHARSET=UTF-8:Dr. Ann\\, \"Jr\" Lee\r\n"), std::string::npos) << text;
    // The city is the fourth of seven address components, hence three semicolons on either side.
    // With no work address in the record, no work ADR line may appear.
    EXPECT_NE(text.find("\r\nADR;CHARSET=UTF-8;TYPE=HOME:;;;Oslo;;;\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TYPE=WORK:"), std::string::npos);
    EXPECT_NE(text.find("\r\nORG;CHARSET=UTF-8:Acme;\r\n"), std::string::npos) << text;

    // A blank suffix that is there adds a space the whole name loses again; only ASCII is blank.
    ContactRecord wide;
    // The tab after the given name must vanish from FN, while the no-break space after the family
    // name must stay.
    wide.texts = {{0x01, u"\u00C5se\t"}, {0x02, u"Lie\u00A0"}, {0x40, u" "}};
    const std::string wideText = ConvertCard(wide);
    EXPECT_NE(wideText.find("\r\nFN;CHARSET=UTF-8:\u00C5se Lie\u00A0\r\n"), std::string::npos) << wideText;
}

// Text from the record never starts a line of its own.
TEST(OLKContactToVCF, OutsideTextNeverForgesALine)
{
    ContactRecord hostile;
    // Each value holds a line break followed by something that reads as a property. The values
    // cover name, job title, phone, blood type, notes and e-mail, because these take different
    // ways into the card.
    hostile.texts = {{0x01, u"Eve\r\nEMAIL:forged@x"},       {0x15, u"Boss\nPHOTO:x"},
                     {0x23, u"+1\r\nTEL:forged"},             {0xE5, u"0\r\nX-FORGED:1"},
                     {0x04, u"<p>Hi\r\nNOTE:forged</p>"}};
    hostile.emails = {{"a@x\r\nX-FORGED:2", 0}};
    for (const int flavour : {0, 1, 2}) {
        const std::string text = ConvertCard(hostile, flavour);
        for (const auto& line : CardLines(text)) {
            // find and rfind agree when the word is absent (both npos) or occurs once, so this
            // fails only if a line holds it twice.
            EXPECT_EQ(line.find("X-FORGED"), line.rfind("X-FORGED")) << line;
            // A nonzero result means the line does not begin with the word; it may still stand
            // inside a value.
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
    // A custom phone, an anniversary, a blood type, an address of kind 2 and two children: values
    // whose place in the card depends on the flavour.
    record.texts = {{0x5A, u"555-1"}, {0x4C, u"Sat 01-Jun-2002"}, {0xE5, u"AB"}};
    record.emails = {{"other@example.com", 2}};
    record.children = {u"Kim", u"Joe"};
    struct Case {
        int flavour;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Flavour 1 writes itemN groups with an X-ABLabel, and one counter runs across phone, e-mail,
    // date and child. Flavour 2 uses X- types and properties. Flavour 0 puts children and
    // anniversary into the notes as text, where the comma between the names is escaped. Flavour 3
    // shows that another number treats children as 0 does.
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
        // Expected texts are searched in the unfolded card, since a fold could split them. The
        // CRLF before every line, the first included, lets an expectation that starts with CRLF
        // match only at a line start.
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
    // The weekday is not checked against the date: 31 December 1999 was a Friday, yet "wed" is
    // accepted, and so are lower-case month names. A day the month lacks, an unknown month or a
    // five-digit year gives an empty string.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Mon 01-Jan-1990", "1990-01-01"}, {u"Tue 29-Feb-2000", "2000-02-29"}, {u"wed 31-dec-1999", "1999-12-31"},
        {u"Thu 30-Feb-2001", ""},           {u"soon", ""},                    {u"", ""},
        {u"Mon 01-Foo-1990", ""},           {u"Mon 1-Jan-99999", ""},
    };
    // Zones behind and far ahead of UTC: a date that passed through local midnight would slip by a
    // day in one of them.
    for (const char* zone : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(zone));
        for (const auto& [text, date] : cases)
            EXPECT_EQ(OLKContactDate(text), date);
    }
    // The zone belongs to the whole process, so it is set to UTC before the card checks and for
    // the tests that run afterwards.
    DVPlatform::SetProcessTimeZone("UTC");
    ContactRecord record;
    record.texts = {{0x4B, u"Mon 01-Jan-1990"}};
    EXPECT_NE(ConvertCard(record).find("\r\nBDAY:1990-01-01\r\n"), std::string::npos);
    record.texts = {{0x4B, u"someday"}};
    EXPECT_EQ(ConvertCard(record).find("BDAY"), std::string::npos);
}

// A group gives one text with three cards here: the group's own, then one per member. Each MEMBER
// value must equal the UID of the matching member card, in the same order, or a reader could not
// link them.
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
    // The first UID is the group's own, so the member UIDs start at index 1.
    ASSERT_EQ(uids.size(), 3u) << text;
    EXPECT_EQ(uids[1], memberLines[0]);
    EXPECT_EQ(uids[2], memberLines[1]);
    EXPECT_NE(memberLines[0], memberLines[1]);
    EXPECT_NE(text.find("VERSION:4.0\r\nKIND:GROUP"), std::string::npos);
    // A member card carries the address as a URL and the group's name as its category, with the
    // comma escaped.
    EXPECT_NE(text.find("\r\nFN;CHARSET=UTF-8:Bob \"B\"\r\nURL;TYPE=WORK;CHARSET=UTF-8:bob@example.org\r\nCATEGORIES;CHARSET=UTF-8:Team\\, East\r\n"),
              std::string::npos) << text;
    // The same group converted again gives the same cards.
    EXPECT_EQ(ConvertCard(group), text);
}

// The contact written into a PST contact through the registered converter: names, addresses,
// phones, the three e-mail slots, dates, spouse, children and interests in properties of their
// own; what has none (custom phones, further addresses, blood type) in the body after the notes.
// Both layouts give the same message; readpst lists the contacts.
TEST(OLKContactToPST, BothLayoutsWriteTheSameContact)
{
    // Must come before the seam is used below, as contactToPST is taken from the registered
    // converters.
    RegisterOLKConverters();
    ContactRecord record;
    record.texts = {{0x3F, u"Lady"},      {0x01, u"Ada"},         {0x6A, u"Augusta"},       {0x02, u"Lovelace"},
                    {0x40, u"Jr."},       {0x3E, u"Countess"},    {0x06, u"12 Square"},     {0x07, u"London"},
                    {0x08, u"LDN"},       {0x09, u"SW1Y"},        {0x0A, u"UK"},            {0x16, u"1 Row"},
                    {0x17, u"Cambridge"}, {0x14, u"Engines, Ltd"}, {0x1B, u"Maths"},        {0x15, u"Analyst"},
                    {0x4B, u"Sun 10-Dec-1815"}, {0x4C, u"Thu 08-Jul-1835"}, {0xC8, u"William"},
                    {0xE6, u"Poetry; numbers"}, {0x0B, u"+44 2"},  {0x21, u"+44 4"},         {0x1D, u"+44 10"},
                    {0x25, u"+44 19"},    {0x5A, u"+44 90"},      {0xE5, u"AB"},
                    {0x04, u"<p>First line</p><p>Second line</p>"}};
    record.emails = {{"ada@work.example", olkintp::OLKEmailWork}, {"ada2@work.example", olkintp::OLKEmailWork},
                     {"ada@home.example", olkintp::OLKEmailHome}, {"ada@other.example", olkintp::OLKEmailOther}};
    record.children = {u"Byron", u"Anne, Lady"};

    // The property set for addresses (PSETID_Address). Its properties have no fixed tag: a PST
    // file maps them to ids of its own, which is why target.Named is asked for them after the
    // write.
    const pstsdk::guid address{0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    std::string firstLayout;
    // Layout 1 runs first and fills firstLayout; layout 0 is then compared with it.
    for (const int v : {1, 0}) {
        SCOPED_TRACE(v);
        VelmoorTest::TempDir dir;
        const auto asset = MakeContact(dir, v, record);
        olkintp::OLKStore store(OLKTest::SystemPath(dir.Path()), 0);
        OLKTest::PSTTarget target(u"Contacts", u"IPF.Contact");
        const auto m = target.Write(u"IPM.Contact", [&](pstsdk::message& message, std::shared_ptr<pstsdk::pst> file) {
            return GetOLKConverterSeams().contactToPST(message, file, asset, store);
        });
        ASSERT_TRUE(m);
        const std::pair<uint32_t, std::string> texts[] = {
            {0x3001001F, "Lady Ada Augusta Lovelace Jr."}, {0x3A45001F, "Lady"}, {0x3A06001F, "Ada"},
            {0x3A44001F, "Augusta"}, {0x3A11001F, "Lovelace"}, {0x3A05001F, "Jr."}, {0x3A4F001F, "Countess"},
            {0x3A5D001F, "12 Square"}, {0x3A59001F, "London"}, {0x3A5C001F, "LDN"}, {0x3A5B001F, "SW1Y"},
            {0x3A5A001F, "UK"}, {0x3A16001F, "Engines, Ltd"}, {0x3A18001F, "Maths"}, {0x3A17001F, "Analyst"},
            {0x3A48001F, "William"}, {0x3A43001F, "Poetry; numbers"}, {0x3A09001F, "+44 2"},
            {0x3A1C001F, "+44 4"}, {0x3A08001F, "+44 10"}, {0x3A2E001F, "+44 19"},
            {target.Named(address, 0x8045, 0x1F), "1 Row"}, {target.Named(address, 0x8046, 0x1F), "Cambridge"},
            {target.Named(address, 0x8083, 0x1F), "ada@work.example"},
            {target.Named(address, 0x8093, 0x1F), "ada2@work.example"},
            {target.Named(address, 0x80A3, 0x1F), "ada@home.example"}};
        // Collects the values read back, not the expected ones, so that the final comparison sees
        // any difference between the layouts.
        std::string all;
        for (const auto& [tag, value] : texts) {
            EXPECT_EQ(OLKTest::PSTText(*m, tag), value) << std::hex << tag;
            all += OLKTest::PSTText(*m, tag) + "\n";
        }
        const auto& bag = m->get_property_bag();
        // Midnight UTC in Unix seconds. Both dates lie before 1970 and give negative values beyond
        // 32 bits: 10 December 1815 is 56270 days before the epoch, about -4.86 billion seconds.
        const auto day = [](int year, int month, int d) { return Utilities::CivilDaysFromDate(year, month, d) * 86400; };
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, 0x3A420040), day(1815, 12, 10));
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, 0x3A410040), day(1835, 7, 8));
        ASSERT_TRUE(bag.prop_exists(0x3A58101F));
        // Type 0x101F holds a list of strings, so the comma in "Anne, Lady" must not split it: two
        // children, not three.
        EXPECT_EQ(bag.read_mv_string_prop(0x3A58101F), (std::vector<std::u16string>{u"Byron", u"Anne, Lady"}));
        // Nothing is lost: the values without a property of their own are lines of the body.
        const std::string body = OLKTest::PSTText(*m, 0x1000001F);
        for (const char* want : {"First line", "Second line", "+44 90", "ada@other.example", "Blood Type: AB"})
            EXPECT_NE(body.find(want), std::string::npos) << want << "\n" << body;
        all += body;
        if (firstLayout.empty())
            firstLayout = all;
        else
            EXPECT_EQ(all, firstLayout);

        // One layout is enough here, because both are shown to give the same values. Without
        // readpst this part is passed over and the test can still succeed.
        if (v == 1 && VelmoorTest::HaveTool("/usr/bin/readpst")) {
            // The target lets go of its PST file before another process opens it by path.
            target.file.reset();
            const auto out = target.dir / "readpst";
            std::filesystem::create_directories(out);
            // -cv makes readpst write contacts as vCards, and -q keeps it quiet.
            const auto run = VelmoorTest::RunCommand("/usr/bin/readpst -q -cv -o " + VelmoorTest::Quoted(out) + " " +
                                                     VelmoorTest::Quoted(target.path));
            ASSERT_EQ(run.exitCode, 0) << run.output;
            std::string listed;
            // No output file name is assumed: the content of every regular file below the
            // directory is joined and searched.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
                if (entry.is_regular_file()) {
                    std::ifstream in(entry.path(), std::ios::binary);
                    listed += std::string(std::istreambuf_iterator<char>(in), {});
                }
            for (const char* want : {"Lady Ada Augusta Lovelace Jr.", "ada@work.example", "+44 4", "Analyst"})
                EXPECT_NE(listed.find(want), std::string::npos) << want << "\n" << listed;
        }
    }
}

// A group becomes one contact of the group's name; its member cards are not PST contacts.
TEST(OLKContactToPST, GroupGivesOneContact)
{
    RegisterOLKConverters();
    ContactRecord record;
    record.texts = {{0x01, u"Team"}};
    record.members = {{"a@example.com", u"Ann"}, {"b@example.com", u"Bob"}};
    VelmoorTest::TempDir dir;
    const auto asset = MakeContact(dir, 1, record);
    olkintp::OLKStore store(OLKTest::SystemPath(dir.Path()), 0);
    OLKTest::PSTTarget target(u"Contacts", u"IPF.Contact");
    const auto m = target.Write(u"IPM.Contact", [&](pstsdk::message& message, std::shared_ptr<pstsdk::pst> file) {
        return GetOLKConverterSeams().contactToPST(message, file, asset, store);
    });
    ASSERT_TRUE(m);
    EXPECT_EQ(OLKTest::PSTText(*m, 0x3001001F), "Team");
    // Counts the folder's messages, because a member written as a contact of its own would show up
    // only as a second message.
    size_t count = 0;
    const auto folder = target.Folder();
    for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
        ++count;
    EXPECT_EQ(count, 1u);
}

// python3-vobject reads the contact card (3.0) and the group's cards (4.0) with the record's values:
// structured names and addresses by component, categories and children as separate values, the
// escaped texts intact.
TEST(OLKContactToVCF, VobjectReadsTheCards)
{
    // Tries the import with the same interpreter that runs the script later, so the test is
    // skipped rather than failed where the module is missing.
    if (VelmoorTest::RunCommand("/usr/bin/python3 -c 'import vobject'").exitCode != 0)
        GTEST_SKIP() << "python3-vobject is not installed for /usr/bin/python3";
    // Prints one line per property: name, tab, value as JSON. JSON keeps a line break inside a
    // value as \n, so a value never spans two output lines. Structured values are joined with "|",
    // which shows a component that was split or shifted. newline='' stops Python from changing the
    // CRLFs before vobject sees them.
    constexpr const char* kScript =
        "import sys, json, vobject\n"
        "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8', newline='').read()):\n"
        "    for name, lines in sorted(c.contents.items()):\n"
        "        for l in lines:\n"
        "            v = l.value\n"
        "            if name == 'n': v = '|'.join([v.family, v.given, v.additional, v.prefix, v.suffix])\n"
        "            elif name == 'adr': v = '|'.join([v.box, v.extended, v.street, v.city, v.region, v.code, v.country])\n"
        "            elif isinstance(v, list): v = '|'.join(v)\n"
        "            print('%s\\t%s' % (name, json.dumps(v, ensure_ascii=False)))\n"
        "    print('--')\n";
    ContactRecord person;
    // The semicolon in the family name must not start a new component, and the CRLF in the street
    // must come back as one line break. Each paragraph of the notes ends in a line break, hence
    // the \n at the end of the expected note.
    person.texts = {{0x01, u"Ada"}, {0x02, u"Love;lace"}, {0x3F, u"Lady"}, {0x14, u"Engines, Ltd"},
                    {0x06, u"12 Square\r\nFlat 2"}, {0x07, u"London"}, {0x0B, u"+44 2"},
                    {0x04, u"<p>First \"line\"</p><p>Second, line</p>"}};
    person.emails = {{"ada@work.example", olkintp::OLKEmailWork}};
    ContactRecord group;
    group.texts = {{0x01, u"Team, core"}};
    group.members = {{"a@example.com", u"Ann \"A\""}, {"b@example.com", u"Bob; B"}};
    // Points to person and group above, which outlive the table.
    struct Case {
        const ContactRecord* record;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {&person,
         {"version\t\"3.0\"", "n\t\"Love;lace|Ada||Lady|\"", "fn\t\"Lady Ada Love;lace\"",
          "adr\t\"||12 Square\\nFlat 2|London|||\"", "org\t\"Engines, Ltd\"", "tel\t\"+44 2\"",
          "email\t\"ada@work.example\"", "note\t\"First \\\"line\\\"\\nSecond, line\\n\""}},
        {&group,
         {"version\t\"4.0\"", "kind\t\"GROUP\"", "fn\t\"Team, core\"", "fn\t\"Ann \\\"A\\\"\"", "fn\t\"Bob; B\"",
          "url\t\"a@example.com\"", "categories\t\"Team, core\""}},
    };
    VelmoorTest::TempDir dir;
    const auto script = dir.WriteFile("cards.py", kScript);
    for (const Case& c : cases) {
        const std::string text = ConvertCard(*c.record);
        const auto file = dir.WriteFile("card.vcf", text);
        const auto run = VelmoorTest::RunCommand("/usr/bin/python3 " + VelmoorTest::Quoted(script) + " " +
                                                 VelmoorTest::Quoted(file));
        ASSERT_EQ(run.exitCode, 0) << text;
        // The added newline lets the first output line match as well. Each expectation is searched
        // with a newline on both sides, so it must equal a whole line; order and further lines do
        // not matter.
        const std::string output = "\n" + run.output;
        for (const auto& line : c.lines)
            EXPECT_NE(output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.output << text;
    }
}
