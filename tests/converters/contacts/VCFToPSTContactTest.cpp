// vCards written into contacts of a PST made from the program's empty file, saved, committed and
// read back: the property table of the conversion, the overflow lines of the body, dates before
// 1970 and in the basic form, photos by value and by reference, nothing written for a card that
// does not parse, the round trip PST contact -> vCard -> PST contact, and card items restored
// through a writable store's contacts folder.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "assets/AssetFolder.h"
#include "assets/cards/VCFContactAsset.h"
#include "converters/ConvertersRegistration.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "converters/contacts/VCFToPSTContactConverter.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/TimeValues.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"

using namespace VelmoorTest;
using namespace DraveneMIMEEngineCommon;

namespace {

// The property set of the contact properties that are known by number. Named pairs it with a
// number such as 0x8083 and asks the file's map which property id stands for the pair in this
// file.
constexpr pstsdk::guid kAddress{0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Strings come out of a property bag as UTF-16, while the expectations are UTF-8 literals, so
// values are converted before they are compared or printed.
std::string U(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

// A PST made from the empty template with a contacts folder; cards go in one message each.
struct ContactFile {
    // Declared first because path is built from it. Members are destroyed in reverse order, so the
    // fixture also lets go of its PST before the directory object goes.
    TempDir dir;
    std::filesystem::path path = dir / "contacts.pst";
    // Write replaces this object with a fresh opening of the same path. A name map or folder taken
    // from it before a Write belongs to the earlier opening, so tests keep node ids across writes
    // and look things up again.
    std::shared_ptr<pstsdk::pst> file;

    // Registers the converters before a test can convert, so a test that wants the conversion
    // unset has to clear it after building the fixture. The result is checked with EXPECT because
    // an ASSERT returns from its function and cannot be used in a constructor.
    ContactFile()
    {
        RegisterConverters();
        EXPECT_EQ(CreatePSTFromTemplate(SystemPath(path)), 0);
        Open();
    }
    void Open() { file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false)); }
    std::shared_ptr<pstsdk::folder> Contacts()
    {
        auto top = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders");
        // A missing folder is reported by an exception, so the first call on a file without
        // Contacts ends in the catch and creates it with the contact container class. Later calls
        // find it once Write has saved and committed.
        try {
            return top->open_sub_folder(u"Contacts");
        } catch (const std::exception&) {
            return top->create_sub_folder(u"Contacts", u"IPF.Contact");
        }
    }
    // The card written into a new message, saved and committed; the message read back, or null.
    std::shared_ptr<pstsdk::message> Write(const std::string& card, int expected = 0)
    {
        auto folder = Contacts();
        auto m = folder->create_message(u"IPM.Contact");
        // The id is the link between the message written here and the one read back after the file
        // is opened again.
        const auto id = m->get_id();
        std::istringstream text(card);
        // A wrong result is recorded but does not stop the method. A refused card is saved too,
        // which lets a test read the message back and see that nothing was written into it.
        EXPECT_EQ(ConvertVCFToPSTContact(text, *m, file), expected) << card;
        // The message is saved before its folder, and both before the commit that puts them in the
        // file. The fixture's PST is then dropped and opened again, so Find reads what was
        // committed and not the objects still held in m and folder.
        m->save();
        folder->save();
        file->get_db()->commit(true);
        file.reset();
        Open();
        return Find(id);
    }
    // Matches by node id and not by position, since several cards go into the same folder during
    // one test. Gives null when the folder holds no message with that id.
    std::shared_ptr<pstsdk::message> Find(pstsdk::node_id id)
    {
        for (auto it = Contacts()->message_begin(); it != Contacts()->message_end(); ++it)
            if ((*it)->get_id() == id)
                return *it;
        return nullptr;
    }
    // Named properties have no fixed tag: the map gives a 16-bit id, and the type goes in the low
    // half. An id of 0x8001 with type 0x1F would make 0x8001001F. A name the file does not know
    // gives 0, which Text reports as absent.
    uint32_t Named(uint32_t number, uint16_t type)
    {
        // The map is fetched on each call because it belongs to the current opening of the file.
        const pstsdk::named_prop p(kAddress, number);
        auto map = file->get_name_id_map();
        return map->exists(p) ? uint32_t(map->lookup(p)) << 16 | type : 0;
    }
};

// A missing property comes back as a marker text instead of being read. A failed comparison then
// shows what was missing, and a test can expect absence with the same call it uses for values.
std::string Text(const pstsdk::message& m, uint32_t tag)
{
    const auto& bag = m.get_property_bag();
    return tag != 0 && bag.prop_exists(tag) ? U(bag.read_string_prop(tag)) : std::string("<absent>");
}

// The lines must end with CRLF, or be empty, because END:VCARD is joined straight onto them.
std::string Card(const std::string& lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

}  // namespace

TEST(VCFToPSTContact, PropertyTableAndOverflow)
{
    ContactFile f;
    // Several kinds get more values than there are places for: three mobile numbers for two
    // places, three plain addresses for two, four e-mail addresses for three. The surplus is
    // expected in the body. The two NOTE lines show which note is kept.
    const auto m = f.Write(Card(
        "FN:Dr. A\r\nN:Doe;John;Q;Mr.;Jr.\r\nNICKNAME:Jo\\, J\r\nORG:Acme;Sales;Extra\r\nTITLE:Boss\r\n"
        "TEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:2\r\nTEL;TYPE=CELL:3\r\nTEL;TYPE=WORK,FAX:4\r\nTEL;TYPE=FAX:5\r\n"
        "TEL;TYPE=PREF,WORK:6\r\nTEL:7\r\n"
        "ADR:;Suite 5;1 Main St;Town;;12345;UK\r\nADR:;;2 Side St;Village;;;\r\nADR:;;3 Third St;City;;;\r\n"
        "ADR;TYPE=WORK:PO 9;;Works Rd;Mill;;;\r\n"
        "EMAIL:a@example.com\r\nEMAIL:b@example.com\r\nEMAIL:c@example.com\r\nEMAIL:d@example.com\r\n"
        "BDAY:19550302\r\nX-ANNIVERSARY:1970-01-01\r\nGENDER:M;some text\r\n"
        "CATEGORIES:Friends,Work\\, past\r\nURL;TYPE=WORK:http://w.example/\r\nURL:http://h.example/\r\n"
        "NOTE:first\r\nNOTE:Line one\\n\\nLine three\r\n"));
    ASSERT_TRUE(m);
    // Places follow the type and then the order in the card. A TEL without a type (7) is the home
    // number, and PREF,WORK (6) is the business number. The first ADR without a type fills the
    // home fields and the second the other-address fields. Suite 5 is the extended address, stored
    // in the home post office box because that card line has no box.
    const std::pair<uint32_t, const char*> texts[] = {
        {0x0037001F, "Dr. A"},   {0x3001001F, "Dr. A"},      {0x3A45001F, "Mr."},        {0x3A06001F, "John"},
        {0x3A44001F, "Q"},       {0x3A11001F, "Doe"},        {0x3A05001F, "Jr."},        {0x3A4F001F, "Jo, J"},
        {0x3A16001F, "Acme"},    {0x3A18001F, "Sales"},      {0x3A17001F, "Boss"},       {0x3A1C001F, "1"},
        {0x3A1F001F, "2"},       {0x3A24001F, "4"},          {0x3A23001F, "5"},          {0x3A08001F, "6"},
        {0x3A09001F, "7"},       {0x3A5E001F, "Suite 5"},    {0x3A5D001F, "1 Main St"},  {0x3A59001F, "Town"},
        {0x3A5B001F, "12345"},   {0x3A5A001F, "UK"},         {0x3A63001F, "2 Side St"},  {0x3A5F001F, "Village"},
        {0x3A51001F, "http://w.example/"}, {0x3A50001F, "http://h.example/"}};
    for (const auto& [tag, value] : texts)
        EXPECT_EQ(Text(*m, tag), value) << std::hex << tag;
    // The work address, unlike the home one, sits in named properties. Its box and street are
    // looked up in the map of the file as Write reopened it.
    EXPECT_EQ(Text(*m, f.Named(0x804A, 0x1F)), "PO 9");
    EXPECT_EQ(Text(*m, f.Named(0x8045, 0x1F)), "Works Rd");
    EXPECT_EQ(Text(*m, f.Named(0x8083, 0x1F)), "a@example.com");
    EXPECT_EQ(Text(*m, f.Named(0x8093, 0x1F)), "b@example.com");
    EXPECT_EQ(Text(*m, f.Named(0x80A3, 0x1F)), "c@example.com");
    // The address type that belongs to the third e-mail address, checked once as a sample of what
    // is stored beside the address itself.
    EXPECT_EQ(Text(*m, f.Named(0x80A2, 0x1F)), "SMTP");
    const auto& bag = m->get_property_bag();
    // Dates before 1970 and the first day of 1970 are stored like any other.
    EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, 0x3A420040), -468201600);
    // The anniversary 1970-01-01 is second 0, a value that code testing for nonzero would take for
    // no date. The birthday 1955-03-02 lies 5,419 days before it, and 5,419 * 86,400 =
    // 468,201,600, hence the negative number above.
    EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, 0x3A410040), 0);
    // M is stored as 2, and the free text after the semicolon does not disturb it. EdgeCases
    // covers the values 1 and 0.
    EXPECT_EQ(int16_t(bag.read_2byte_value(0x3A4D0002)), 2);
    // Categories are named by a string in the public strings set, not by a number in the address
    // set, so Named cannot find them. The type 0x101F is a list of UTF-16 strings.
    const pstsdk::named_prop keywords(pstsdk::ps_public_strings, DVWString(u"Keywords"));
    const auto values = bag.read_mv_string_prop(uint32_t(f.file->get_name_id_map()->lookup(keywords)) << 16 | 0x101F);
    // An unescaped comma separates categories, while the escaped one stays inside its value: two
    // entries, not three.
    EXPECT_EQ(values, (std::vector<DVWString>{u"Friends", u"Work, past"}));
    // Overflow lines come first, then the separator, then the note. Empty parts of an address are
    // dropped: ;;3 Third St;City;;; becomes 3 Third St;City. Of the two NOTE lines the later one
    // is kept, with its escaped line breaks turned into CRLF.
    EXPECT_EQ(Text(*m, 0x1000001F),
              "Mobile Phone Number: 3\r\nAddress: 3 Third St;City\r\nEmail Id: d@example.com\r\n"
              "\r\n------------------------------------------\r\nLine one\r\n\r\nLine three");
}

TEST(VCFToPSTContact, EdgeCases)
{
    // One file serves the whole test. The cards do not get mixed up because Write hands back the
    // message with the id it has just created.
    ContactFile f;
    {
        // N alone names the contact; the suffix alone has no leading comma.
        EXPECT_EQ(Text(*f.Write(Card("N:B;C;;;\r\n")), 0x0037001F), "C B");
        EXPECT_EQ(Text(*f.Write(Card("N:;;;;Jr.\r\n")), 0x3001001F), "Jr.");
        // N before FN: FN still wins.
        EXPECT_EQ(Text(*f.Write(Card("N:B;C;;;\r\nFN:Dr. A\r\n")), 0x0037001F), "Dr. A");
    }
    {
        // A date without a year, and one that is no date, store nothing.
        const auto m = f.Write(Card("FN:x\r\nBDAY:--0517\r\nX-ANNIVERSARY:soon\r\n"));
        EXPECT_FALSE(m->get_property_bag().prop_exists(0x3A420040));
        EXPECT_FALSE(m->get_property_bag().prop_exists(0x3A410040));
        // The form with dashes: 1980-05-17 is day 3,789 after 1970-01-01, and 3,789 * 86,400 =
        // 327,369,600. The message is a temporary that lives until the end of this statement, so
        // its bag may be used here but not kept in a reference for later.
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(f.Write(Card("BDAY:1980-05-17\r\n"))->get_property_bag(), 0x3A420040),
                  327369600);
    }
    // The number is read without first asking whether it exists, so X and an empty value are
    // expected to be stored as 0 and not left out. The last row shows that X-GENDER is understood
    // too, with the word written in full.
    for (const auto& [line, gender] : std::vector<std::pair<std::string, int>>{
             {"GENDER:X\r\n", 0}, {"GENDER:\r\n", 0}, {"X-GENDER:Female\r\n", 1}})
        EXPECT_EQ(int16_t(f.Write(Card(line))->get_property_bag().read_2byte_value(0x3A4D0002)), gender) << line;
    {
        // The box and the extended address both stay.
        EXPECT_EQ(Text(*f.Write(Card("ADR:PO 1;Suite 5;;Town;;;\r\n")), 0x3A5E001F), "PO 1, Suite 5");
    }
    {
        // Photos: base64 by value and a data: URI become attachments; a URI is not decoded.
        const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "picture";
        // The same encoded picture is used in both PHOTO forms that carry data, so one expected
        // byte string serves for both attachments.
        const std::string b64 = DraveneStringUtilities::Base64Encode(jpeg.data(), jpeg.size());
        const auto m = f.Write(Card("FN:p\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + b64 + "\r\nPHOTO;VALUE=URI:http://x.example/a.jpg\r\n"
                                    "PHOTO:data:image/jpeg;base64," + b64 + "\r\n"));
        ASSERT_TRUE(m);
        // Three PHOTO lines give two attachments, since the one that names a web address is passed
        // over.
        EXPECT_EQ(m->attachment_count(), 2u);
        for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it) {
            // Held in a pointer of its own so that the reference to its property bag on the next
            // line stays valid for the whole pass of the loop.
            const std::shared_ptr<pstsdk::attachment> attachment = *it;
            const auto& bag = attachment->get_property_bag();
            EXPECT_EQ(U(bag.read_string_prop(0x3707001F)), "ContactPicture.jpg");
            // The attachment itself is flagged as the contact's picture. The message carries a
            // second flag, the named property 0x8015 checked after the loop, saying that the
            // contact has one.
            EXPECT_NE(bag.read_1byte_value(0x7FFF000B), 0u);
            const auto data = bag.read_variable_value(0x37010102);
            EXPECT_EQ(std::string(data.begin(), data.end()), jpeg);
        }
        EXPECT_NE(m->get_property_bag().read_1byte_value(f.Named(0x8015, 0x000B)), 0u);
        EXPECT_EQ(f.Write(Card("FN:q\r\nPHOTO;VALUE=URI:http://x.example/a.jpg\r\n"))->attachment_count(), 0u);
        // vCard 2.1: BASE64, as ENCODING's value or bare, is decoded by the content-line reader.
        for (const char* form : {"PHOTO;ENCODING=BASE64;TYPE=JPEG:", "PHOTO;JPEG;BASE64:"}) {
            // Built by hand because Card writes version 3.0. In vCard 2.1 an empty line ends a
            // base64 value, hence the doubled CRLF before END.
            const auto old = f.Write("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:r\r\n" + std::string(form) + b64 +
                                     "\r\n\r\nEND:VCARD\r\n");
            // Must stop the test on failure, because the first attachment is dereferenced right
            // after it.
            ASSERT_EQ(old->attachment_count(), 1u) << form;
            const std::shared_ptr<pstsdk::attachment> attachment = *old->attachment_begin();
            const auto data = attachment->get_property_bag().read_variable_value(0x37010102);
            EXPECT_EQ(std::string(data.begin(), data.end()), jpeg) << form;
        }
    }
    {
        // Certificates: DER by value and as a data: URI join the certificate list in card order;
        // a PGP key, a key by reference and text that is no DER are left out.
        const std::string der = std::string("\x30\x82\x01\x0A", 4) + "first certificate";
        // The two values open with both DER length forms: 30 82 01 0A announces 266 bytes, 30 03
        // announces three. The first has just 17 bytes after its header, so acceptance here rests
        // on how the value opens and not on a complete certificate.
        const std::string der2 = std::string("\x30\x03", 2) + "two";
        const auto b64 = [](const std::string& bytes) { return DraveneStringUtilities::Base64Encode(bytes.data(), bytes.size()); };
        // Five KEY lines, of which the first and the fourth should be stored. The refused ones
        // stand between and after them, so the list must close up without gaps or empty entries.
        const auto m = f.Write(Card("FN:k\r\nKEY;TYPE=X509;ENCODING=b:" + b64(der) + "\r\nKEY;TYPE=PGP;ENCODING=b:" +
                                    b64("PGP key") + "\r\nKEY;VALUE=URI:http://x.example/k.cer\r\nKEY:data:application/"
                                    "pkix-cert;base64," + b64(der2) + "\r\nKEY:plain text\r\n"));
        ASSERT_TRUE(m);
        const auto& bag = m->get_property_bag();
        ASSERT_TRUE(bag.prop_exists(0x3A701102));
        // 0x1102 is a list of binaries. The type is checked apart from the values because the tag
        // used for the lookup already names it.
        EXPECT_EQ(bag.get_prop_type(0x3A701102), pstsdk::prop_type_mv_binary);
        EXPECT_EQ(bag.read_mv_binary_prop(0x3A701102),
                  (std::vector<std::vector<uint8_t>>{{der.begin(), der.end()}, {der2.begin(), der2.end()}}));
        // A card whose keys are all refused leaves the property out altogether instead of storing
        // an empty list.
        EXPECT_FALSE(f.Write(Card("FN:l\r\nKEY;TYPE=PGP;ENCODING=b:" + b64("PGP key") + "\r\n"))
                         ->get_property_bag()
                         .prop_exists(0x3A701102));
    }
}

// An item's text that holds more cards than its own (a group followed by its members' cards) gives
// the first card's contact: no member's name, address or category takes its place.
TEST(VCFToPSTContact, TheFirstCardIsTheContact)
{
    ContactFile f;
    // The member's card sets a surname and a work page, which the group's card lacks. If it were
    // read into the contact, those would appear as new values, while FN would show up as Bob in
    // place of Team.
    const std::string member = "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Bob;;;;\r\nFN:Bob\r\n"
                               "URL;TYPE=WORK:bob@example.org\r\nCATEGORIES:Team\r\nEND:VCARD\r\n";
    const auto m = f.Write("BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:GROUP\r\nFN:Team\r\n"
                           "MEMBER:urn:uuid:1\r\nEND:VCARD\r\n" + member);
    ASSERT_TRUE(m);
    EXPECT_EQ(Text(*m, 0x0037001F), "Team");
    EXPECT_EQ(Text(*m, 0x3001001F), "Team");
    EXPECT_EQ(Text(*m, 0x3A11001F), "<absent>");
    EXPECT_EQ(Text(*m, 0x3A51001F), "<absent>");
    // A card alone, and one parsed after another, are whole.
    EXPECT_EQ(Text(*f.Write(member), 0x0037001F), "Bob");
}

TEST(VCFToPSTContact, ACardThatDoesNotParseWritesNothing)
{
    // FN arrives before the bad line; it must not reach the message either.
    ContactFile f;
    // The line X;:bad opens a parameter and gives none, so parsing fails after FN and TEL have
    // been read. Write expects 2 here, but still saves the message so that it can be examined.
    const auto m = f.Write("BEGIN:VCARD\nFN:Ann\nTEL:1\nX;:bad\nEND:VCARD\n", 2);
    ASSERT_TRUE(m);
    // The first three tags are where FN and an untyped TEL would have gone; the last is the body.
    for (const uint32_t tag : {0x0037001Fu, 0x3001001Fu, 0x3A09001Fu, 0x1000001Fu})
        EXPECT_FALSE(m->get_property_bag().prop_exists(tag)) << std::hex << tag;
}

TEST(VCFToPSTContact, UnsetConversionAnswersTwo)
{
    SetVCFToPSTContactConversion(nullptr);
    ContactFile f;
    // The fixture's constructor has registered the converters in between, so the conversion is
    // cleared a second time. Without this line the call below would convert the card.
    SetVCFToPSTContactConversion(nullptr);
    auto m = f.Contacts()->create_message(u"IPM.Contact");
    std::istringstream text(Card("FN:x\r\n"));
    EXPECT_EQ(ConvertVCFToPSTContact(text, *m, f.file), 2);
    EXPECT_FALSE(m->get_property_bag().prop_exists(0x3001001F));
    // The conversion is state shared by the whole process, so it is put back for tests that run
    // after this one.
    RegisterConverters();
}

// A preferred home number is the home number; only a preferred number of no kind is the primary.
TEST(VCFToPSTContact, PreferredHomeNumberStaysHome)
{
    ContactFile f;
    struct Case {
        const char* lines;
        const char* home;
        const char* primary;
        const char* home2;
    };
    // The third case shows the order: 1 takes the home number, the preferred home number 2 goes to
    // the second home number and does not push 1 out, and 3, which has no kind, is the primary. In
    // the second case the preferred number without a kind comes first and still leaves the home
    // place free.
    const Case cases[] = {
        {"TEL;TYPE=HOME,PREF:1\r\n", "1", "<absent>", "<absent>"},
        {"TEL;TYPE=PREF:1\r\nTEL;TYPE=HOME,PREF:2\r\n", "2", "1", "<absent>"},
        {"TEL;TYPE=HOME:1\r\nTEL;TYPE=HOME,PREF:2\r\nTEL;TYPE=PREF:3\r\n", "1", "3", "2"},
    };
    for (const Case& c : cases) {
        const auto m = f.Write(Card(std::string("FN:x\r\n") + c.lines));
        ASSERT_TRUE(m);
        EXPECT_EQ(Text(*m, 0x3A09001F), c.home) << c.lines;
        EXPECT_EQ(Text(*m, 0x3A1A001F), c.primary) << c.lines;
        EXPECT_EQ(Text(*m, 0x3A2F001F), c.home2) << c.lines;
    }
}

// Address books write a property with a label as a group ("item1.EMAIL" beside
// "item1.X-ABLabel"): the group does not change what the property is.
TEST(VCFToPSTContact, GroupedPropertiesAreReadByTheirName)
{
    ContactFile f;
    // Places are still given out in card order across groups: the address of item1 is the first
    // e-mail and that of item5 the second. An upper-case group name and a lower-case type
    // parameter are mixed in on purpose of the same check, and the label line itself stores
    // nothing tested here.
    const auto m = f.Write(Card("FN:Grouped\r\nitem1.EMAIL;type=INTERNET;type=pref:john@example.com\r\n"
                                "item1.X-ABLabel:_$!<Other>!$_\r\nTEL;type=CELL:1\r\nitem2.TEL:2\r\n"
                                "ITEM3.ADR;TYPE=WORK:;;1 Works Rd;Mill;;;\r\nitem4.URL:http://h.example/\r\n"
                                "item5.EMAIL:second@example.com\r\n"));
    ASSERT_TRUE(m);
    EXPECT_EQ(Text(*m, f.Named(0x8083, 0x1F)), "john@example.com");
    EXPECT_EQ(Text(*m, f.Named(0x8093, 0x1F)), "second@example.com");
    EXPECT_EQ(Text(*m, 0x3A1C001F), "1");
    EXPECT_EQ(Text(*m, 0x3A09001F), "2");
    EXPECT_EQ(Text(*m, f.Named(0x8045, 0x1F)), "1 Works Rd");
    EXPECT_EQ(Text(*m, 0x3A50001F), "http://h.example/");
}

TEST(VCFToPSTContact, RoundTripThroughTheCard)
{
    ContactFile f;
    // The nineteen telephone numbers all differ, so two places swapped on the way through the
    // vCard would show as unequal values.
    const std::string original = Card(
        "FN:Ada Lovelace\r\nN;CHARSET=UTF-8:Lovelace;Ada\\, Countess;Augusta;Lady;I\r\n"
        "ADR;TYPE=HOME:PO 12;;12 Square;London;LDN;SW1Y;UK\r\nADR;TYPE=WORK:PO 9;;1 Row;Cambridge;CAM;CB1;UK\r\n"
        "ADR;TYPE=X-OTHER:;;Ockham Park;Ockham;;;UK\r\nORG:Engines\\, Ltd;Maths\r\nTITLE:Analyst\r\n"
        "BDAY:1815-12-10\r\nTEL;TYPE=PREF:+44 1\r\nTEL;TYPE=HOME:+44 2\r\nTEL;TYPE=HOME:+44 3\r\n"
        "TEL;TYPE=CELL:+44 4\r\nTEL;TYPE=X-CAR:+44 5\r\nTEL;TYPE=PAGER:+44 6\r\nTEL;TYPE=X-ISDN:+44 7\r\n"
        "TEL;TYPE=FAX,HOME:+44 8\r\nTEL;TYPE=WORK:+44 10\r\nTEL;TYPE=WORK:+44 11\r\n"
        "TEL;TYPE=FAX,PREF:+44 12\r\nTEL;TYPE=FAX,WORK:+44 13\r\nTEL;TYPE=WORK,PREF,X-COMPANY:+44 9\r\n"
        "TEL;TYPE=X-TELEX:+44 14\r\nTEL;TYPE=X-TTYTDD:+44 15\r\nTEL;TYPE=X-CALLBACK:+44 16\r\n"
        "TEL;TYPE=X-RADIO:+44 17\r\nTEL;TYPE=X-OTHER:+44 18\r\nTEL;TYPE=X-ASSISTANT:+44 19\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4HBpY3R1cmUgYnl0ZXM=\r\nURL;TYPE=HOME:http://ada.example/\r\n"
        "EMAIL:ada@example.com\r\nEMAIL:countess@example.org\r\nEMAIL:third@example.net\r\n"
        "CATEGORIES:Friends,Work\\, past\r\nNOTE:First line\\n\\nAfter a blank line\r\n"
        "KEY;TYPE=X509;ENCODING=b:MIIBCmNlcnRpZmljYXRl\r\n");
    // Only the id is kept, because the second Write below opens the file anew.
    const auto firstId = f.Write(original)->get_id();
    std::ostringstream card;
    ASSERT_EQ(ConvertPSTContactToVCF(card, *f.Find(firstId), *f.file, true, 1252), 0);
    const auto secondId = f.Write(card.str())->get_id();
    // Both messages are looked up after the last Write, so they come from the same opening of the
    // file and share its name map. That is why a tag from one bag can be used directly on the
    // other.
    const auto first = f.Find(firstId);
    const auto second = f.Find(secondId);
    // Every text, list, date, number and flag the first contact got, the second has with the same
    // value; named ones compare by name, both sitting in the same file's map.
    const auto& a = first->get_property_bag();
    const auto& b = second->get_property_bag();
    size_t compared = 0;
    for (const uint32_t tag : a.list_prop_tags()) {
        // The ids skipped below also include 0x0E08, the size of the message, which need not be
        // equal for two messages.
        const uint16_t id = uint16_t(tag >> 16);
        const uint16_t type = a.get_prop_type(tag);
        // The times and keys of the message itself differ from one message to the next.
        if (id == 0x3007 || id == 0x3008 || id == 0x0E06 || id == 0x0FF9 || id == 0x300B || id == 0x0E08)
            continue;
        SCOPED_TRACE(testing::Message() << std::hex << tag << " type " << type);
        // Stops the test at the first property that was lost, since the reads below need it in
        // both bags.
        ASSERT_TRUE(b.prop_exists(tag));
        // Numbers of up to four bytes lie directly in the four-byte value slot of a property's
        // entry, so 16-bit numbers and flags are compared with the same read as 32-bit ones. Types
        // without a branch are passed over and not counted.
        if (type == 0x001F || type == 0x001E)
            EXPECT_EQ(U(b.read_string_prop(tag)), U(a.read_string_prop(tag)));
        else if (type == 0x101F)
            EXPECT_EQ(b.read_mv_string_prop(tag), a.read_mv_string_prop(tag));
        else if (type == 0x1102)
            EXPECT_EQ(b.read_mv_binary_prop(tag), a.read_mv_binary_prop(tag));
        else if (type == 0x0040)
            EXPECT_EQ(b.read_8byte_value(tag), a.read_8byte_value(tag));
        else if (type == 0x0002 || type == 0x0003 || type == 0x000B)
            EXPECT_EQ(b.read_4byte_value(tag), a.read_4byte_value(tag));
        else
            continue;
        ++compared;
    }
    // Guards against a loop that passes because it compared little or nothing.
    EXPECT_GT(compared, 50u) << card.str();
    // The loop above starts from what the first contact holds, so a number that was already lost
    // in the first conversion would go unnoticed there. These nineteen tags match the nineteen TEL
    // lines.
    for (const uint32_t phone : {0x3A1A001Fu, 0x3A09001Fu, 0x3A2F001Fu, 0x3A1C001Fu, 0x3A1E001Fu, 0x3A21001Fu, 0x3A2D001Fu,
                                 0x3A25001Fu, 0x3A57001Fu, 0x3A08001Fu, 0x3A1B001Fu, 0x3A23001Fu, 0x3A24001Fu, 0x3A2C001Fu,
                                 0x3A4B001Fu, 0x3A02001Fu, 0x3A1D001Fu, 0x3A1F001Fu, 0x3A2E001Fu})
        EXPECT_NE(Text(*second, phone), "<absent>") << std::hex << phone;
    // Attachments are not part of the message's property bag, so the photo has to be compared
    // separately, against the bytes that the base64 in the card decodes to.
    ASSERT_EQ(second->attachment_count(), 1u);
    const std::shared_ptr<pstsdk::attachment> photo = *second->attachment_begin();
    const auto data = photo->get_property_bag().read_variable_value(0x37010102);
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("\xFF\xD8\xFF\xE0", 4) + "picture bytes");
    EXPECT_EQ(Text(*second, 0x1000001F), "First line\r\n\r\nAfter a blank line");
    const std::string certificate = std::string("\x30\x82\x01\x0A", 4) + "certificate";
    EXPECT_EQ(second->get_property_bag().read_mv_binary_prop(0x3A701102),
              (std::vector<std::vector<uint8_t>>{{certificate.begin(), certificate.end()}}));
}

TEST(VCFToPSTContact, ReadpstListsTheWrittenContacts)
{
    if (!HaveTool("/usr/bin/readpst"))
        GTEST_SKIP() << "readpst is not installed";
    ContactFile f;
    f.Write(Card("FN:Ann Archer\r\nN:Archer;Ann;;;\r\nEMAIL:ann@example.com\r\nTEL;TYPE=CELL:+1 555 0100\r\n"
                 "TEL;TYPE=WORK:+1 555 0101\r\n"));
    f.Write(Card("FN:Bob Baker\r\nN:Baker;Bob;;;\r\nEMAIL:bob@example.org\r\nEMAIL:bob2@example.org\r\n"
                 "TEL:+1 555 0200\r\nBDAY:1961-07-04\r\n"));
    // The fixture lets go of the PST before another program opens the file.
    f.file.reset();
    const auto out = f.dir / "readpst";
    std::filesystem::create_directories(out);
    const CommandResult run = RunCommand("/usr/bin/readpst -q -cv -o " + Quoted(out) + " " + Quoted(f.path));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string cards;
    // The tool chooses how its output files are named and split, so everything it wrote is joined
    // into one text and searched as a whole.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            cards += std::string(std::istreambuf_iterator<char>(in), {});
        }
    for (const char* expected : {"FN:Ann Archer", "ann@example.com", "+1 555 0100", "+1 555 0101", "FN:Bob Baker",
                                 "bob@example.org", "bob2@example.org", "+1 555 0200", "1961-07-04"})
        EXPECT_NE(cards.find(expected), std::string::npos) << expected << "\n" << cards;
}

// Every value pypff finds in the written contacts: "M <TAB> node id" for a message, then
// "S|I|B <TAB> tag <TAB> value" for its texts (UTF-8 in hex), numbers and binaries (hex).
constexpr const char* kPypffContactValues =
    "import sys, pypff\n"
    "f = pypff.file(); f.open(sys.argv[1])\n"
    "def walk(folder):\n"
    "    for i in range(folder.number_of_sub_folders):\n"
    "        s = folder.get_sub_folder(i)\n"
    "        for j in range(s.number_of_sub_messages):\n"
    "            m = s.get_sub_message(j)\n"
    "            print('M\\t%d' % m.identifier)\n"
    "            for r in range(m.number_of_record_sets):\n"
    "                rs = m.get_record_set(r)\n"
    "                for k in range(rs.number_of_entries):\n"
    "                    e = rs.get_entry(k)\n"
    "                    tag = '%08x' % (e.entry_type << 16 | e.value_type)\n"
    "                    data = e.data or b''\n"
    "                    if e.value_type == 0x1f:\n"
    "                        print('S\\t%s\\t%s' % (tag, data.decode('utf-16-le').rstrip('\\x00').encode('utf-8').hex()))\n"
    "                    elif e.value_type in (0x02, 0x03, 0x0b, 0x14, 0x40):\n"
    "                        print('I\\t%s\\t%d' % (tag, int.from_bytes(data, 'little')))\n"
    "                    elif e.value_type == 0x102:\n"
    "                        print('B\\t%s\\t%s' % (tag, data.hex()))\n"
    "        walk(s)\n"
    "walk(f.get_root_folder())\n";

// The loop variable is an unsigned char because a plain char may be negative from 0x80 up and
// would then index outside the digits. The byte 0xC3 gives c3.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes)
        out += {digits[c >> 4], digits[c & 15]};
    return out;
}

TEST(VCFToPSTContact, PypffReadsTheWrittenValues)
{
    // Tries the import itself, since the interpreter may be present without the module.
    if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode != 0)
        GTEST_SKIP() << "pypff is not installed for /usr/bin/python3";
    ContactFile f;
    const auto ann = f.Write(Card("FN:Ann Archer\r\nN:Archer;Ann;;;\r\nEMAIL:ann@example.com\r\nTEL;TYPE=CELL:+1 555 0100\r\n"
                                  "TEL;TYPE=WORK:+1 555 0101\r\nBDAY:1950-02-03\r\nNOTE:Line one\\n\\nLine three\r\n"
                                  "ADR;TYPE=WORK:PO 9;;Works Rd;Mill;;;\r\nCATEGORIES:Friends,Work\\, past\r\n"))
                         ->get_id();
    const auto bob = f.Write(Card("FN:Bj\xC3\xB6rn Baker\r\nN:Baker;Bj\xC3\xB6rn;;;\r\nEMAIL:bob@example.org\r\n"
                                  "EMAIL:bob2@example.org\r\nTEL:+1 555 0200\r\nORG:Acme;Sales\r\n"
                                  "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4HBpY3R1cmUgYnl0ZXM=\r\n"))
                         ->get_id();
    const auto script = f.dir.WriteFile("values.py", kPypffContactValues);
    const CommandResult run = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(f.path));
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // Each value pypff reads is the value our reader reads under the same tag of the same message.
    std::map<pstsdk::node_id, std::map<uint32_t, std::string>> texts;
    // The message that the lines being read belong to: an M line sets it, and the value lines
    // after it refer to it until the next M.
    std::shared_ptr<pstsdk::message> m;
    std::istringstream lines(run.output);
    size_t compared = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, tagText, value;
        std::getline(fields, kind, '\t');
        std::getline(fields, tagText, '\t');
        // Read without a delimiter, so the value is the rest of the line. An M line has two
        // fields, which leaves value empty and puts the node id in tagText.
        std::getline(fields, value);
        if (kind == "M") {
            // Node ids are printed in decimal and tags in hexadecimal, hence the different base in
            // the conversion of the tag below.
            m = f.Find(pstsdk::node_id(std::stoul(tagText)));
            continue;
        }
        ASSERT_TRUE(m) << line;
        const uint32_t tag = uint32_t(std::stoul(tagText, nullptr, 16));
        SCOPED_TRACE(line);
        const auto& bag = m->get_property_bag();
        ASSERT_TRUE(bag.prop_exists(tag));
        const uint16_t type = tag & 0xFFFF;
        if (kind == "S") {
            EXPECT_EQ(value, Hex(U(bag.read_string_prop(tag))));
            texts[m->get_id()][tag] = U(bag.read_string_prop(tag));
        } else if (kind == "I") {
            // The script prints the bytes as one unsigned number, so ours is read at the width of
            // its type. A date before 1970 is no special case, because the stored 64-bit count
            // starts in 1601.
            const uint64_t ours = type == 0x0002   ? bag.read_2byte_value(tag)
                                  : type == 0x000B ? uint64_t(bag.read_1byte_value(tag) != 0)
                                  : type == 0x0014 || type == 0x0040 ? bag.read_8byte_value(tag)
                                                                    : bag.read_4byte_value(tag);
            // A flag is reduced to 0 or 1 on both sides, so it matters whether it is set and not
            // which nonzero value stands for it.
            EXPECT_EQ(type == 0x000B ? uint64_t(std::stoull(value) != 0) : uint64_t(std::stoull(value)), ours);
        } else if (kind == "B") {
            const auto bytes = bag.read_variable_value(tag);
            EXPECT_EQ(value, Hex(std::string(bytes.begin(), bytes.end())));
        }
        ++compared;
    }
    EXPECT_GT(compared, 40u) << run.output;
    // And the values are the card's, named ones looked up through the file's map.
    ASSERT_EQ(texts.count(ann), 1u) << run.output;
    ASSERT_EQ(texts.count(bob), 1u) << run.output;
    const std::tuple<pstsdk::node_id, uint32_t, std::string> expected[] = {
        {ann, 0x3001001F, "Ann Archer"},        {ann, 0x3A06001F, "Ann"},
        {ann, 0x3A11001F, "Archer"},            {ann, 0x3A1C001F, "+1 555 0100"},
        {ann, 0x3A08001F, "+1 555 0101"},       {ann, 0x1000001F, "Line one\r\n\r\nLine three"},
        {ann, f.Named(0x8083, 0x1F), "ann@example.com"}, {ann, f.Named(0x8045, 0x1F), "Works Rd"},
        {ann, f.Named(0x804A, 0x1F), "PO 9"},   {bob, 0x3001001F, "Bj\xC3\xB6rn Baker"},
        {bob, 0x3A16001F, "Acme"},              {bob, 0x3A18001F, "Sales"},
        {bob, 0x3A09001F, "+1 555 0200"},       {bob, f.Named(0x8083, 0x1F), "bob@example.org"},
        {bob, f.Named(0x8093, 0x1F), "bob2@example.org"}};
    // Indexing the maps creates an empty string for a tag that pypff did not report, which then
    // fails the comparison and prints the tag.
    for (const auto& [id, tag, value] : expected)
        EXPECT_EQ(texts[id][tag], value) << std::hex << tag;
}

TEST(VCFToPSTContact, CardItemsRestoreThroughTheStoresContactsFolder)
{
    // This test does not use ContactFile, so it has to register the converters itself before cards
    // are written through the store.
    RegisterConverters();
    TempDir dir;
    const auto path = dir / "restored.pst";
    struct Case {
        std::string card;
        int status;
    };
    // The third card breaks off after its name: it is refused and leaves no message behind.
    const Case cases[] = {
        {Card("FN:Ann Archer\r\nN:Archer;Ann;;;\r\nEMAIL:ann@example.com\r\nTEL;TYPE=CELL:+1 555 0100\r\n"
              "BDAY:1950-02-03\r\nCATEGORIES:Friends,Work\\, past\r\n"),
         0},
        {Card("FN:Bob Baker\r\nN:Baker;Bob;;;\r\nEMAIL:bob@example.org\r\nEMAIL:bob2@example.org\r\n"
              "TEL;TYPE=WORK:+1 555 0200\r\nNOTE:Line one\\n\\nLine three\r\n"),
         0},
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half Card\r\nTEL:+1 555 0999\r\nX;:bad\r\nEND:VCARD\r\n", 3},
        {Card("FN:Cy Cooper\r\nN:Cooper;Cy;;;\r\nEMAIL:cy@example.net\r\nTEL;TYPE=HOME:+1 555 0300\r\n"), 0},
    };
    {
        // The path does not exist yet: no template is copied here, so opening the store has to
        // make the file. The block ends the writing store's life before the reading one is opened.
        auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Restore", nullptr, 0, u"");
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
        std::shared_ptr<IAssetFolderMutable> contacts;
        ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeContact, true, nullptr, nullptr, contacts), 0);
        for (const auto& c : cases) {
            auto item = std::make_shared<VCFContactAsset>(std::make_shared<std::vector<uint8_t>>(c.card.begin(), c.card.end()));
            // The refused card answers 3 here, where the converter called directly answered 2. The
            // loop goes on after it, so the fourth card also shows that a refusal does not spoil
            // later writes.
            EXPECT_EQ(contacts->UpdateAsset(item, nullptr, nullptr, nullptr, "").status, c.status) << c.card;
        }
        contacts->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(store->CloseStore(nullptr, nullptr), 0);
    }
    // Names are searched with the colon before them, so they match as the start of a value
    // whatever parameters stand before it. The same list is used for our own vCards and for those
    // of readpst.
    const char* const expected[] = {":Ann Archer", "ann@example.com", "+1 555 0100", ":Bob Baker", "bob@example.org",
                                    "bob2@example.org", "+1 555 0200", ":Cy Cooper", "cy@example.net", "+1 555 0300"};

    // Our reader: the contacts folder holds the three complete cards, backed up again as vCards.
    std::string ours;
    {
        auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Read", nullptr, 0, u"");
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        const auto folder = store->GetRootFolder(0)->GetSubFolderByName(u"Contacts");
        ASSERT_TRUE(folder);
        size_t count = 0;
        auto it = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        // The iterator must be initialized, and successfully, before its position is asked for.
        ASSERT_TRUE(it && it->Initialize() == 0);
        for (; it->IsValid(); it->Increment(), ++count) {
            const auto contact = std::dynamic_pointer_cast<IContactAsset>(it->Dereference()->GetAsset());
            ASSERT_TRUE(contact);
            std::ostringstream card;
            EXPECT_EQ(contact->ConvertToVCF(card, 0, nullptr, nullptr), 0);
            ours += card.str();
        }
        EXPECT_EQ(count, 3u);
        ASSERT_EQ(store->CloseStore(nullptr, nullptr), 0);
    }
    // Unfolded, so that a value is found whole wherever its line was broken.
    for (size_t at = ours.find("\r\n "); at != std::string::npos; at = ours.find("\r\n ", at))
        ours.erase(at, 3);
    for (const char* value : expected)
        EXPECT_NE(ours.find(value), std::string::npos) << value << "\n" << ours;
    // The closing carriage return pins down the end of the value, so text added after the last
    // category or the last note line would fail the search.
    for (const char* value : {"BDAY:1950-02-03", ":Friends,Work\\, past\r", ":Line one\\n\\nLine three\r"})
        EXPECT_NE(ours.find(value), std::string::npos) << value << "\n" << ours;
    // Neither the name nor the number of the refused card may turn up, although both stood before
    // its bad line.
    EXPECT_EQ(ours.find("Half Card"), std::string::npos);
    EXPECT_EQ(ours.find("0999"), std::string::npos);

    // The skip comes after the checks with our own reader, so those run whether or not the tool is
    // installed.
    if (!HaveTool("/usr/bin/readpst"))
        GTEST_SKIP() << "readpst is not installed";
    const auto out = dir / "readpst";
    std::filesystem::create_directories(out);
    const CommandResult run = RunCommand("/usr/bin/readpst -q -cv -o " + Quoted(out) + " " + Quoted(path));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string listed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            listed += std::string(std::istreambuf_iterator<char>(in), {});
        }
    for (const char* value : expected)
        EXPECT_NE(listed.find(value), std::string::npos) << value << "\n" << listed;
    EXPECT_EQ(listed.find("Half Card"), std::string::npos) << listed;
    size_t cards = 0;
    for (size_t at = listed.find("BEGIN:VCARD"); at != std::string::npos; at = listed.find("BEGIN:VCARD", at + 1))
        ++cards;
    // Counts the cards themselves, since the searches above would not notice an additional one
    // without a name.
    EXPECT_EQ(cards, 3u) << listed;
}
