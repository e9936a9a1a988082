// Archive contacts written into PST contacts of an engine-written file, saved, committed and read
// back: the property table, the e-mail slots with their one-off entry ids, categories and children,
// the overflow lines after the notes, and the picture re-encoded as a JPEG contact photo.
#include <gtest/gtest.h>

#include "converters/olm/OLMConvertersRegistration.h"
#include "converters/olm/OLMtoPSTContactConverter.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/NamedProp.h"
#include "pst/messaging/OneOffEntryId.h"
#include "pst/messaging/TimeValues.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/calendar/CalendarTestFile.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The property set of contact properties. Ids such as 0x8083 mean something only together with
// this set, and Named() turns the pair into the tag used in one file.
constexpr pstsdk::guid kAddress {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A 1x1 PNG: the converter stores every picture as a JPEG.
const char* const kPNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// One converted contact in its own PST file, with the file declared first so that it outlives the
// message. The unnamed namespace keeps this type apart from the calendar test's type of the same
// name.
struct Converted {
    VelmoorTest::calendar::CalendarFile file;
    std::shared_ptr<pstsdk::message> message;

    explicit Converted(const std::string& body)
    {
        // Registration has to precede the call through GetOLMConversionHooks() below.
        RegisterOLMConverters();
        const std::string text = "<contacts><contact>" + body + "</contact></contacts>";
        auto document = std::make_shared<pugi::xml_document>();
        LoadOLMDocument(*document, text.data(), text.size());
        OLMContact contact(document->child("contacts").child("contact"), document);
        message = file.Make([&](std::shared_ptr<pstsdk::message> m) {
            EXPECT_EQ(GetOLMConversionHooks().contactToPST(contact, nullptr, *m, file.file, nullptr, nullptr), 0);
        });
        EXPECT_TRUE(message);
    }
    // Reads a Unicode string property as UTF-8, so that tests can compare it with plain literals.
    std::string Text(uint32_t tag) const
    {
        return DraveneStringUtilities::WideToUTF8(message->get_property_bag().read_string_prop(tag));
    }
    bool Has(uint32_t tag) const { return tag != 0 && message->get_property_bag().prop_exists(tag); }
    uint32_t Named(uint16_t id, uint16_t type) { return file.Named(kAddress, id, type); }
};

}  // namespace

TEST(OLMtoPSTContactTest, EveryMappedFieldLandsInItsProperty)
{
    // Several values are chosen for their edge: an empty middle name, an unreadable anniversary, a
    // category with a comma in it. The birthday lies 5411 days before 1970, and 5411 * 86400 =
    // 467510400, which is why the expected seconds below are negative.
    Converted c(
        "<OPFContactCopyDisplayName>Ann Lee</OPFContactCopyDisplayName>"
        "<OPFContactCopyFirstName>Ann</OPFContactCopyFirstName><OPFContactCopyLastName>Lee</OPFContactCopyLastName>"
        "<OPFContactCopyMiddleName></OPFContactCopyMiddleName>"
        "<OPFContactCopyBusinessStreetAddress>1 Works Rd</OPFContactCopyBusinessStreetAddress>"
        "<OPFContactCopyBusinessCity>Leeds</OPFContactCopyBusinessCity>"
        "<OPFContactCopyHomeCity>York</OPFContactCopyHomeCity>"
        "<OPFContactCopyBusinessTitle>Chemist</OPFContactCopyBusinessTitle>"
        "<OPFContactCopyCellPhone>+44 7700 900123</OPFContactCopyCellPhone>"
        "<OPFContactCopyBirthday>1955-03-10T00:00:00Z</OPFContactCopyBirthday>"
        "<OPFContactCopyAnniversary>garbage</OPFContactCopyAnniversary>"
        "<OPFContactCopyCategoryList><category OPFCategoryCopyName=\"Red\"/>"
        "<category OPFCategoryCopyName=\"A,B\"/></OPFContactCopyCategoryList>"
        "<OPFContactCopyChildren><string>Tom</string><string>Sue</string></OPFContactCopyChildren>");
    EXPECT_EQ(c.Text(0x001A001F), "IPM.Contact");
    EXPECT_EQ(c.message->get_property_bag().read_4byte_value(0x0E070003), 0u);
    // The upper half of a tag is the property id, the lower half its type, 0x001F being a Unicode
    // string. Some fields land in more than one property: the display name in three, the job
    // title, business street and business city in two each.
    const std::vector<std::pair<uint32_t, std::string>> expected {
        {0x0037001F, "Ann Lee"}, {0x3001001F, "Ann Lee"}, {0x3A06001F, "Ann"}, {0x3A11001F, "Lee"},
        {0x3A29001F, "1 Works Rd"}, {0x3A27001F, "Leeds"}, {0x3A59001F, "York"}, {0x3A17001F, "Chemist"},
        {0x3A46001F, "Chemist"}, {0x3A1C001F, "+44 7700 900123"}, {c.Named(0x8005, 0x1F), "Ann Lee"},
        {c.Named(0x8045, 0x1F), "1 Works Rd"}, {c.Named(0x8046, 0x1F), "Leeds"}};
    for (const auto& [tag, text] : expected) {
        // ASSERT ends the test at the first missing property, and the tag is printed in hex to
        // identify it.
        ASSERT_TRUE(c.Has(tag)) << std::hex << tag;
        EXPECT_EQ(c.Text(tag), text) << std::hex << tag;
    }
    EXPECT_FALSE(c.Has(0x3A44001F)) << "an empty element writes nothing";
    // A birthday before 1970 is kept; an unreadable anniversary is no date at all.
    EXPECT_EQ(c.message->get_property_bag().read_8byte_value(0x3A420040), pstsdk::time_t_to_filetime(-467510400));
    // 0x3A41 is the anniversary, given as "garbage" above.
    EXPECT_FALSE(c.Has(0x3A410040));
    // A bare year is as unreadable as an empty or damaged text: it is not filled up to a full
    // date.
    for (const char* text : {"", "garbage", "1955"}) {
        Converted unreadable(std::string("<OPFContactCopyBirthday>") + text + "</OPFContactCopyBirthday>");
        EXPECT_FALSE(unreadable.Has(0x3A420040)) << text;
    }
    // Keywords is named by a string and not by a number, so its id comes from the file's name map.
    const pstsdk::named_prop keywords(pstsdk::ps_public_strings, DVWString(u"Keywords"));
    auto map = c.file.file->get_name_id_map();
    // Stops here if the name was not registered, since the lookup below needs it.
    ASSERT_TRUE(map->exists(keywords));
    // The mapped id is widened to 32 bits before the shift and joined with 0x101F, the type of a
    // multi-valued Unicode string. "A,B" has to stay one category: the comma does not split it.
    EXPECT_EQ(c.message->get_property_bag().read_mv_string_prop(uint32_t(map->lookup(keywords)) << 16 | 0x101F),
              (std::vector<DVWString> {u"Red", u"A,B"}));
    EXPECT_EQ(c.message->get_property_bag().read_mv_string_prop(0x3A58101F), (std::vector<DVWString> {u"Tom", u"Sue"}));
    // No notes and no overflow lines, so there is no body property at all, not an empty one.
    EXPECT_FALSE(c.Has(0x1000001F));
    EXPECT_EQ(c.message->attachment_count(), 0u);
}

TEST(OLMtoPSTContactTest, EmailSlotsOverflowLinesAndNotes)
{
    struct Case {
        std::string body;
        std::string expectedBody;  // empty: no body
    } cases[] = {
        {"<OPFContactCopyDisplayName> Ann Lee </OPFContactCopyDisplayName>"
         "<OPFContactCopyEmailAddressList>"
         "<contactEmailAddress OPFContactEmailAddressAddress=\"a@example.com\" OPFContactEmailAddressType=\"0\"/>"
         "<contactEmailAddress OPFContactEmailAddressAddress=\"b@example.com\" OPFContactEmailAddressType=\"1\"/>"
         "<contactEmailAddress OPFContactEmailAddressAddress=\"a2@example.com\" OPFContactEmailAddressType=\"0\"/>"
         "<contactEmailAddress OPFContactEmailAddressAddress=\"c@example.com\" OPFContactEmailAddressType=\"2\"/>"
         "</OPFContactCopyEmailAddressList>"
         "<OPFContactCopyIMAddressList>"
         "<contactEmailAddress OPFContactEmailAddressAddress=\"im:ann\" OPFContactEmailAddressType=\"5\"/>"
         "</OPFContactCopyIMAddressList><OPFContactCopyNotesPlain>Met at the fair.</OPFContactCopyNotesPlain>",
         "Met at the fair.\r\n---------------------------\r\nBusiness Email Address : a2@example.com\r\n"},
        {"<OPFContactCopyBloodType>0+</OPFContactCopyBloodType>"
         "<OPFContactCopyCustomPhone1>111</OPFContactCopyCustomPhone1>"
         "<OPFContactCopyCustomPhone2>222</OPFContactCopyCustomPhone2>"
         "<OPFContactCopyCustomPhone3>333</OPFContactCopyCustomPhone3><OPFContactCopyEmailAddressList>"
         "<contactEmailAddress OPFContactEmailAddressAddress=\" d@example.com\" OPFContactEmailAddressType=\"0\"/>"
         "</OPFContactCopyEmailAddressList>",
         "\r\n---------------------------\r\nBlood Type : 0+\r\nCustom Phone Number 1 : 111\r\n"
         "Custom Phone Number 2 : 222\r\nCustom Phone Number 3 : 333\r\n"},
        // An unreadable custom date is left out rather than shown as 1969-12-31.
        {"<OPFContactCopyCustomDate1>garbage</OPFContactCopyCustomDate1>"
         "<OPFContactCopyCustomDate2>2001-06-02T00:00:00Z</OPFContactCopyCustomDate2>",
         "\r\n---------------------------\r\nDate 2 : 2001-06-02\r\n"},
    };
    // The comparison is exact, so the order of the lines and the closing line break count too.
    for (const Case& k : cases) {
        Converted c(k.body);
        ASSERT_TRUE(c.Has(0x1000001F)) << k.body;
        EXPECT_EQ(c.Text(0x1000001F), k.expectedBody);
    }
    Converted c(cases[0].body);
    // The display name property keeps its outer spaces; they are trimmed just for the entry id
    // checked below.
    EXPECT_EQ(c.Text(0x3001001F), " Ann Lee ");
    // E-mail slots lie 0x10 apart, chosen by address type: type 0 has its address at 0x8083, type
    // 1 at 0x8093, type 2 at 0x80A3. In the first slot 0x8082 is the address type and 0x8084 the
    // display text, here the address again. The IM address has its own id, 0x8062.
    const std::vector<std::pair<uint16_t, std::string>> slots {
        {0x8083, "a@example.com"}, {0x8084, "a@example.com"}, {0x8082, "SMTP"},
        {0x8093, "b@example.com"}, {0x8092, "SMTP"}, {0x80A3, "c@example.com"}, {0x8062, "im:ann"}};
    for (const auto& [id, text] : slots) {
        ASSERT_TRUE(c.Has(c.Named(id, 0x1F))) << std::hex << id;
        EXPECT_EQ(c.Text(c.Named(id, 0x1F)), text) << std::hex << id;
    }
    // The entry id carries the trimmed display name, or the trimmed address when there is none.
    EXPECT_EQ(c.message->get_property_bag().read_variable_value(c.Named(0x8085, 0x0102)),
              pstsdk::MakeOneOffEntryId(u"Ann Lee", u"SMTP", u"a@example.com"));
    // This contact has no display name and its address starts with a space. The trimmed address
    // then serves as both name and address in the entry id.
    Converted nameless(cases[1].body);
    EXPECT_EQ(nameless.message->get_property_bag().read_variable_value(nameless.Named(0x8085, 0x0102)),
              pstsdk::MakeOneOffEntryId(u"d@example.com", u"SMTP", u"d@example.com"));
}

TEST(OLMtoPSTContactTest, PictureBecomesAJPEGContactPhoto)
{
    {
        Converted c(std::string("<OPFContactCopyDisplayName>P</OPFContactCopyDisplayName><OPFContactAddPicture>") +
                    kPNG + "</OPFContactAddPicture>");
        // ASSERT, because the next line dereferences the first attachment.
        ASSERT_EQ(c.message->attachment_count(), 1u);
        const std::shared_ptr<pstsdk::attachment> photo = *c.message->attachment_begin();
        const auto& bag = photo->get_property_bag();
        // 0x7FFF marks the attachment as the contact's photo, as opposed to an ordinary file.
        EXPECT_NE(bag.read_1byte_value(0x7FFF000B), 0u);
        EXPECT_EQ(DraveneStringUtilities::WideToUTF8(bag.read_string_prop(0x3707001F)), "ContactPicture.jpg");
        const auto data = bag.read_variable_value(0x37010102);
        // Guards the two index reads below.
        ASSERT_GE(data.size(), 3u);
        // FF D8 opens a JPEG stream. The input was a PNG, which starts with 0x89, so a picture
        // stored unchanged would fail here.
        EXPECT_EQ(data[0], 0xFF);
        EXPECT_EQ(data[1], 0xD8);
        // The contact itself has to carry the HasPicture flag as well as the attachment.
        EXPECT_NE(c.message->get_property_bag().read_1byte_value(c.Named(0x8015, 0x000B)), 0u);
    }
    // An empty picture element, and one that is no image, add nothing and no HasPicture.
    for (const char* picture : {"", "bm90IGFuIGltYWdl"}) {
        Converted c(std::string("<OPFContactCopyDisplayName>P</OPFContactCopyDisplayName><OPFContactAddPicture>") +
                    picture + "</OPFContactAddPicture>");
        EXPECT_EQ(c.message->attachment_count(), 0u) << picture;
        // The flag must be missing altogether, so no contact claims a picture that was not
        // attached.
        EXPECT_FALSE(c.Has(c.Named(0x8015, 0x000B))) << picture;
    }
}
