// PST contacts of builder stores written as vCard 3.0 and read back by python3-vobject and by the
// project's own parser: every mapped field, dates before 1970, categories with a comma inside one,
// a note with blank lines, 8-bit text in a Unicode file, the photo, and stable UIDs.
#include <gtest/gtest.h>

#include <sstream>

#include "converters/ConvertersRegistration.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "core/text/StringConversions.h"
#include "pst/store/PSTConverterSeams.h"
#include "tests/converters/ConverterTestStore.h"
#include "tests/converters/contacts/MAPICardSupport.h"
#include "tests/support/LogCapture.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;
using mapisimtest::cards::ReadWithParser;
using mapisimtest::cards::ReadWithPython;
using mapisimtest::cards::ToValues;
using mapisimtest::cards::Values;

namespace {

// The three sets are stored as raw bytes in file order. A numeric id names a property only
// together with its set, so ContactOptions pairs each id with one of them.
const Bytes kAddressSet = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Bytes kCommonSet = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Bytes kPublicStrings = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The builder gives the caller's named properties the ids from 0x8002 on, in this order.
enum : uint16_t {
    // Only the first value is written out and the rest count up from it, so kKeywords, the
    // twentieth, is 0x8015 and kAnniversaryLocal is 0x8018. A name added or moved here needs the
    // same change in ContactOptions, or the tests fill the wrong property.
    kPostalAddressId = 0x8002, kHomeLabel, kWorkLabel, kOtherLabel, kWorkPOBox, kWorkStreet, kWorkCity, kWorkState,
    kWorkPostalCode, kWorkCountry, kEmail1Type, kEmail1Address, kEmail1Display, kEmail2Type, kEmail2Address,
    kEmail2Display, kEmail3Type, kEmail3Address, kEmail3Display, kKeywords, kBilling, kBirthdayLocal,
    kAnniversaryLocal
};

// Declares the 23 named properties behind the enum above. The position of each push_back decides
// its id, so the order is part of the contract.
StoreOptions ContactOptions()
{
    StoreOptions options;
    // The order follows the enum, not the numbers: 0x8022 comes first to become kPostalAddressId,
    // and 0x804A stands before 0x8045 because kWorkPOBox precedes kWorkStreet.
    for (const uint32_t id : {0x8022u, 0x801Au, 0x801Bu, 0x801Cu, 0x804Au, 0x8045u, 0x8046u, 0x8047u, 0x8048u, 0x8049u,
                              0x8082u, 0x8083u, 0x8084u, 0x8092u, 0x8093u, 0x8094u, 0x80A2u, 0x80A3u, 0x80A4u})
        options.namedProps.push_back({kAddressSet, false, id, ""});
    // This one is known by its name, so the flag is true and the numeric id is unused.
    options.namedProps.push_back({kPublicStrings, true, 0, "Keywords"});
    options.namedProps.push_back({kCommonSet, false, 0x8535, ""});
    options.namedProps.push_back({kAddressSet, false, 0x80DE, ""});
    options.namedProps.push_back({kAddressSet, false, 0x80DF, ""});
    return options;
}

// Type 0x001F is the Unicode string type, so the bytes must be UTF-16LE. The 8-bit tests build
// type 0x001E values by hand instead.
PropValue Str(uint16_t id, const std::u16string& text)
{
    return PropValue{id, 0x001F, Utf16Le(text)};
}

// Packs a multi-valued Unicode string: a 32-bit count, one 32-bit offset for each value, then the
// texts back to back. No lengths are stored; a value ends where the next begins, and the last ends
// with the property. For "Friends", "Work, past" and "Maths" the count is 3, the offsets are 16,
// 30 and 50, and the whole is 60 bytes.
PropValue MultiStr(uint16_t id, const std::vector<std::u16string>& values)
{
    Bytes out;
    const auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(v >> (8 * k)));
    };
    put32(uint32_t(values.size()));
    // Offsets count from the start of the property, so the first value lies just behind the count
    // and the offset table: 4 + 4 * 3 = 16 for three values.
    uint32_t at = uint32_t(4 + 4 * values.size());
    for (const auto& v : values) {
        put32(at);
        // The step is in bytes, two for each UTF-16 unit, and has to match what Utf16Le appends
        // below.
        at += uint32_t(v.size() * 2);
    }
    for (const auto& v : values) {
        const Bytes b = Utf16Le(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    return PropValue{id, 0x101F, out};
}

// Same layout as MultiStr, but sizes are already in bytes. Values of 9 and 8 bytes get the offsets
// 12 and 21. An empty list is just the four bytes of a zero count, which the "empty list" contact
// relies on.
PropValue MultiBinary(uint16_t id, const std::vector<std::string>& values)
{
    Bytes out;
    const auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(v >> (8 * k)));
    };
    put32(uint32_t(values.size()));
    uint32_t at = uint32_t(4 + 4 * values.size());
    for (const auto& v : values) {
        put32(at);
        at += uint32_t(v.size());
    }
    for (const auto& v : values)
        out.insert(out.end(), v.begin(), v.end());
    return PropValue{id, 0x1102, out};
}

// One entry of Outlook's security settings: tag, length with the four header bytes, data.
std::string Setting(uint16_t tag, const std::string& data)
{
    // The stored length includes its own header, so "name" is written with length 8. The braces
    // below build the string from single characters, which keeps the zero bytes.
    const size_t length = data.size() + 4;
    return std::string{char(tag & 0xFF), char(tag >> 8), char(length & 0xFF), char(length >> 8)} + data;
}

// Midnight UTC of the day as a FILETIME.
uint64_t Day(int64_t unixSeconds)
{
    // FILETIME counts 100 ns steps from 1601, which lies 11644473600 seconds before 1970. Adding
    // that before the cast keeps dates before 1970 positive. The argument need not be midnight:
    // the eastern dates pass an instant 14 hours earlier.
    return uint64_t((unixSeconds + 11644473600ll) * 10000000ll);
}

// Builds a contact without a body, so a NOTE can come only from the properties given. BySubject
// finds the item by its subject, so subjects must differ within one store.
MessageSpec Contact(const std::string& subject, std::vector<PropValue> props)
{
    MessageSpec m;
    m.subject = subject;
    m.withoutBody = true;
    m.messageClass = "IPM.Contact";
    m.extraProps = std::move(props);
    return m;
}

// Returns the first message with this subject and throws when there is none, so callers can
// dereference the result without a check.
std::shared_ptr<pstsdk::message> BySubject(ConverterTestStore& store, const std::string& subject)
{
    // The tag joins the property id 0x0037 with the type 0x001F. The text comes back wide and is
    // compared as UTF-8.
    for (auto& m : store.messages)
        if (DraveneStringUtilities::WideToUTF8(m->get_property_bag().read_string_prop(0x0037001F)) == subject)
            return m;
    throw std::runtime_error("no message " + subject);
}

// Converts with the settings for a Unicode store; the ANSI test calls the converter itself because
// it passes false there.
std::string Card(ConverterTestStore& store, const std::string& subject)
{
    std::ostringstream out;
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // After a failure the text written so far is still returned.
    EXPECT_EQ(ConvertPSTContactToVCF(out, *BySubject(store, subject), *store.file, true, 1252), 0);
    return out.str();
}

// Expects exactly one card. When none is read it returns an empty map, so a later at() throws and
// fails the test rather than reading out of range.
Values ReadOne(const TempDir& dir, const std::string& card)
{
    std::string raw;
    const auto cards = ToValues(ReadWithPython(dir, "vcf", card, raw));
    EXPECT_EQ(cards.size(), 1u) << raw << "\n" << card;
    return cards.empty() ? Values() : cards[0];
}

// Only the first four bytes resemble a JPEG. The tests compare the photo byte for byte and need no
// picture that can be decoded.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "photo bytes of a small picture";

MessageSpec FullContact()
{
    // The values carry the awkward cases: commas and semicolons inside names, a second e-mail
    // without a type, and a third of type EX whose usable address is in its display name. The
    // phone numbers all differ, so the expected TEL list also fixes their order. Gender is a
    // two-byte integer held in a four-byte slot.
    MessageSpec m = Contact(
        "Ada Lovelace",
        {Str(0x3A11, u"Lovelace"), Str(0x3A06, u"Ada, Countess"), Str(0x3A44, u"Augusta"), Str(0x3A45, u"Lady"),
         Str(0x3A05, u"I"), Str(0x3A4F, u"Ada;L"),
         Str(0x3A5E, u"PO 12"), Str(0x3A5D, u"12 St James's Square"), Str(0x3A59, u"London"), Str(0x3A5C, u"LDN"),
         Str(0x3A5B, u"SW1Y"), Str(0x3A5A, u"UK"),
         Str(kHomeLabel, u"12 St James's Square\r\nLondon"),
         Str(kWorkPOBox, u"PO 9"), Str(kWorkStreet, u"1 Analytical Row"), Str(kWorkCity, u"Cambridge"),
         Str(kWorkState, u"CAM"), Str(kWorkPostalCode, u"CB1"), Str(kWorkCountry, u"UK"),
         Str(0x3A63, u"Ockham Park"), Str(0x3A5F, u"Ockham"), Str(0x3A60, u"UK"), LongProp(kPostalAddressId, 1),
         Str(0x3A16, u"Engines, Ltd"), Str(0x3A18, u"Maths"), Str(0x3A17, u"Analyst"), Str(0x3A46, u"Writer"),
         TimeProp(0x3A42, Day(-4885488000ll)),  // 1815-03-10
         TimeProp(0x3A41, Day(-86400)),         // 1969-12-31
         Str(0x3A1A, u"+44 1"), Str(0x3A09, u"+44 2"), Str(0x3A2F, u"+44 3"), Str(0x3A1C, u"+44 4"),
         Str(0x3A1E, u"+44 5"), Str(0x3A21, u"+44 6"), Str(0x3A2D, u"+44 7"), Str(0x3A25, u"+44 8"),
         Str(0x3A57, u"+44 9"), Str(0x3A08, u"+44 10"), Str(0x3A1B, u"+44 11"), Str(0x3A23, u"+44 12"),
         Str(0x3A24, u"+44 13"), Str(0x3A50, u"http://ada.example/"), Str(0x3A51, u"http://engines.example/"),
         Str(kEmail1Type, u"SMTP"), Str(kEmail1Address, u"ada@example.com"),
         Str(kEmail2Address, u"countess@example.org"),
         Str(kEmail3Type, u"EX"), Str(kEmail3Address, u"/O=ORG/CN=ADA"), Str(kEmail3Display, u"ada@ex.example.net"),
         MultiStr(kKeywords, {u"Friends", u"Work, past", u"Maths"}),
         Str(0x3A43, u"Poetry"), Str(0x3A48, u"William"), MultiStr(0x3A58, {u"Byron", u"Annabella"}),
         PropValue{0x3A4D, 0x0002, {1, 0, 0, 0}}, Str(kBilling, u"Hourly"), Str(0x3A1F, u"+44 99"),
         Str(0x1000, u"First line\r\n\r\nAfter a blank line; with, punctuation\\")});
    // The plain file comes first, so a converter that simply took the first attachment would fail.
    AttachmentSpec other;
    other.filename = "notes.txt";
    other.payload = Raw("not a photo");
    AttachmentSpec photo;
    photo.filename = "ContactPicture.jpg";
    photo.payload = Raw(kJpeg);
    // This flag marks the contact's photo; the attachment before it lacks it.
    photo.extraProps = {BoolProp(0x7FFF, true)};
    m.attachments = {other, photo};
    return m;
}

}  // namespace

// Checks the card in three passes: line folding in the raw text, values through vobject, and then
// the project's parser against what vobject read.
TEST(PSTContactToVCF, EveryMappedFieldReadsBackInVobjectAndOurParser)
{
    ConverterTestStore store({FullContact()}, ContactOptions());
    TempDir dir;
    const std::string card = Card(store, "Ada Lovelace");
    for (size_t at = 0, next; at < card.size(); at = next + 2) {
        // A missing line end gives npos; min turns that into the end of the card, so the last line
        // is still checked and the loop ends.
        next = std::min(card.find("\r\n", at), card.size());
        // Values are folded from their own start: continuation lines stay within 75 octets.
        if (card[at] == ' ')
            EXPECT_LE(next - at, 75u) << card.substr(at, next - at);
    }
    const Values v = ReadOne(dir, card);
    // Components of one value are joined with "|", so the comma in "Ada, Countess" cannot be
    // mistaken for a separator. Lists compare in order. NOTE gathers the fields written as
    // labelled lines, followed by the body with its blank line intact.
    const Values expected = {
        {"N", {"Lovelace|Ada, Countess|Augusta|Lady|I"}},
        {"FN", {"Ada Lovelace"}},
        {"NICKNAME", {"Ada;L"}},
        {"ADR",
         {"PO 12||12 St James's Square|London|LDN|SW1Y|UK", "PO 9||1 Analytical Row|Cambridge|CAM|CB1|UK",
          "||Ockham Park|Ockham|||UK"}},
        {"LABEL", {"12 St James's Square\nLondon"}},
        {"ORG", {"Engines, Ltd|Maths"}},
        {"TITLE", {"Analyst"}},
        {"ROLE", {"Writer"}},
        {"BDAY", {"1815-03-10"}},
        {"TEL",
         {"+44 1", "+44 2", "+44 3", "+44 4", "+44 5", "+44 6", "+44 7", "+44 8", "+44 9", "+44 10", "+44 11",
          "+44 12", "+44 13", "+44 99"}},
        {"URL", {"http://ada.example/", "http://engines.example/"}},
        {"EMAIL", {"ada@example.com", "countess@example.org", "ada@ex.example.net"}},
        {"CATEGORIES", {"Friends|Work, past|Maths"}},
        {"NOTE",
         {"Hobbies: Poetry\nGender: Female\nAnniversary: 1969-12-31\nSpouse Name: William\nChildren: Byron, "
          "Annabella\nBilling Information: Hourly\nFirst line\n\nAfter a blank "
          "line; with, punctuation\\"}},
        {"PHOTO", {mapisimtest::cards::Hex(kJpeg)}},
    };
    // A name missing from the card compares as an empty list, which reports the mismatch instead
    // of throwing. Names in the card but not in this table, such as UID, go unnoticed here.
    for (const auto& [name, values] : expected)
        EXPECT_EQ(v.count(name) ? v.at(name) : std::vector<std::string>(), values) << name << "\n" << card;
    EXPECT_EQ(v.at("UID").size(), 1u);
    // The work address is the preferred one.
    EXPECT_NE(card.find("ADR;CHARSET=UTF-8;TYPE=WORK;TYPE=PREF:"), std::string::npos) << card;
    EXPECT_NE(card.find("ADR;CHARSET=UTF-8;TYPE=HOME:"), std::string::npos) << card;

    // The project's own parser reads the same values.
    const auto ours = ReadWithParser(card);
    // ASSERT, because the loop below indexes the first card.
    ASSERT_EQ(ours.size(), 1u);
    for (const char* name : {"N", "FN", "NICKNAME", "ADR", "ORG", "BDAY", "TEL", "EMAIL", "CATEGORIES", "NOTE", "PHOTO"})
        EXPECT_EQ(ours[0].at(name), v.at(name)) << name;
}

// All contacts share one store, and each check picks its own by subject. Most checks go through
// vobject; those on exact parameters, escaping or line starts look at the raw text.
TEST(PSTContactToVCF, EdgeCases)
{
    std::vector<MessageSpec> specs = {
        Contact("empty", {}),
        Contact("city only", {Str(0x3A59, u"Paris")}),
        Contact("other preferred", {Str(0x3A5F, u"Lyon"), Str(kOtherLabel, u"Rue 1\r\nLyon"), LongProp(kPostalAddressId, 2)}),
        Contact("pref 3", {Str(0x3A59, u"Paris"), LongProp(kPostalAddressId, 3)}),
        Contact("ex without address", {Str(kEmail1Type, u"EX"), Str(kEmail1Display, u"Ada Lovelace")}),
        Contact("smtp empty", {Str(kEmail1Type, u"SMTP"), Str(kEmail1Address, u""), Str(kEmail1Display, u"a@b.example")}),
        Contact("gender 0", {PropValue{0x3A4D, 0x0002, {0, 0, 0, 0}}}),
        Contact("gender 2", {PropValue{0x3A4D, 0x0002, {2, 0, 0, 0}}}),
        Contact("epoch birthday", {TimeProp(0x3A42, Day(0))}),
        // Saved at midnight in Kiritimati (UTC+14): the instant is ten in the morning of the day before, which
        // no rounding makes the right day; the day as entered says it.
        Contact("dates entered east", {TimeProp(0x3A42, Day(327369600 - 14 * 3600)),
                                       TimeProp(kBirthdayLocal, Day(327369600)), TimeProp(0x3A41, Day(-14 * 3600)),
                                       TimeProp(kAnniversaryLocal, Day(0))}),
        Contact("8-bit body", {PropValue{0x1000, 0x001E, Raw("caf\xE9")}, LongProp(0x3FFD, 1252)}),
        Contact("injection", {Str(0x3A06, u"Eve\r\nEMAIL:evil@example.com"), Str(0x3A17, u"Boss\rTITLE:x")}),
    };
    {
        MessageSpec m = Contact("two photos", {});
        AttachmentSpec a;
        a.filename = "a.jpg";
        a.payload = Raw(kJpeg + "A");
        a.extraProps = {BoolProp(0x7FFF, true)};
        // Copying keeps the file name and the photo flag, so the two attachments differ only in
        // their last byte.
        AttachmentSpec b = a;
        b.payload = Raw(kJpeg + "B");
        m.attachments = {a, b};
        specs.push_back(m);
    }
    ConverterTestStore store(specs, ContactOptions());
    TempDir dir;

    {
        const std::string card = Card(store, "empty");
        // 24 is the length of the two opening lines: 11 + 2 + 11. The closing part checked next is
        // 2 + 9 + 2 = 13.
        EXPECT_EQ(card.substr(0, 24), "BEGIN:VCARD\r\nVERSION:3.0");
        EXPECT_EQ(card.substr(card.size() - 13), "\r\nEND:VCARD\r\n");
        const Values v = ReadOne(dir, card);
        // The counts are added up, so the sum is 0 only if all three are absent.
        EXPECT_EQ(v.count("N") + v.count("NOTE") + v.count("PHOTO"), 0u) << card;
        // With no name properties, FN still appears and equals the subject.
        EXPECT_EQ(v.at("FN"), std::vector<std::string>{"empty"});
    }
    {
        const std::string card = Card(store, "city only");
        // An address has seven components and the city is the fourth, hence three semicolons on
        // each side. The line ends in the search text make sure nothing else is on the line.
        EXPECT_NE(card.find("\r\nADR;CHARSET=UTF-8;TYPE=HOME:;;;Paris;;;\r\n"), std::string::npos) << card;
    }
    {
        const std::string card = Card(store, "other preferred");
        EXPECT_NE(card.find("\r\nADR;TYPE=X-OTHER;CHARSET=UTF-8;TYPE=PREF:;;;Lyon;;;\r\n"), std::string::npos) << card;
        // The line break inside the label must come out as a backslash and the letter n, since a
        // real one would end the property.
        EXPECT_NE(card.find("\r\nLABEL;TYPE=X-OTHER;CHARSET=UTF-8;TYPE=PREF:Rue 1\\nLyon\r\n"), std::string::npos) << card;
    }
    // A value of 1 marks the work address as preferred and 2 the other address; 3 marks none, so
    // the address is written without PREF.
    EXPECT_EQ(Card(store, "pref 3").find("PREF"), std::string::npos);
    // The display name stands in for an EX address only when it is an address itself, as in
    // FullContact; "Ada Lovelace" is not.
    EXPECT_EQ(ReadOne(dir, Card(store, "ex without address")).count("EMAIL"), 0u);
    // For SMTP an empty address stays empty: the display name is not used, although here it looks
    // like an address.
    EXPECT_EQ(ReadOne(dir, Card(store, "smtp empty")).count("EMAIL"), 0u);
    // 0 is "unspecified": no entry, where the note once said "Male".
    EXPECT_EQ(ReadOne(dir, Card(store, "gender 0")).count("NOTE"), 0u);
    EXPECT_EQ(ReadOne(dir, Card(store, "gender 2")).at("NOTE"), std::vector<std::string>{"Gender: Male"});
    // The first day of 1970 is a date like any other.
    EXPECT_EQ(ReadOne(dir, Card(store, "epoch birthday")).at("BDAY"), std::vector<std::string>{"1970-01-01"});
    {
        // The instants alone would give 1980-05-16 and 1969-12-31, each at 10:00 UTC. The expected
        // days come from the local-date properties, which must win when present.
        const Values v = ReadOne(dir, Card(store, "dates entered east"));
        EXPECT_EQ(v.at("BDAY"), std::vector<std::string>{"1980-05-17"});
        EXPECT_EQ(v.at("NOTE"), std::vector<std::string>{"Anniversary: 1970-01-01"});
    }
    // An 8-bit body in a Unicode file is decoded from its code page.
    EXPECT_EQ(ReadOne(dir, Card(store, "8-bit body")).at("NOTE"), std::vector<std::string>{"caf\xC3\xA9"});
    {
        const std::string card = Card(store, "injection");
        // The CR LF in the given name must not begin a property of its own. Escaped text has a
        // backslash and a letter there, so this search finds only a real line break.
        EXPECT_EQ(card.find("\nEMAIL"), std::string::npos) << card;
        // A lone CR is tested apart from CR LF, since some readers also take it as a line end.
        EXPECT_EQ(card.find("\rTITLE:x"), std::string::npos) << card;
        const Values v = ReadOne(dir, card);
        EXPECT_EQ(v.count("EMAIL"), 0u);
        EXPECT_EQ(v.at("TITLE").size(), 1u);
    }
    // With two flagged photos the first one is used, whatever its file name.
    EXPECT_EQ(ReadOne(dir, Card(store, "two photos")).at("PHOTO"),
              std::vector<std::string>{mapisimtest::cards::Hex(kJpeg + "A")});
}

// A photo over the 20 MiB a photo is read up to is left out, and the log says so at the level a
// default start writes; one of 20 MiB is kept.
TEST(PSTContactToVCF, APhotoOverTwentyMiBIsLeftOutWithAWarning)
{
    const size_t limit = 20u * 1024 * 1024;
    std::vector<MessageSpec> specs;
    // The size doubles as the subject, giving the contacts "20971520" and "20971521", just at the
    // limit and one byte over.
    for (const size_t size : {limit, limit + 1}) {
        MessageSpec m = Contact(std::to_string(size), {});
        AttachmentSpec photo;
        photo.filename = "ContactPicture.jpg";
        // The padding leaves out the length of kJpeg, so the payload is exactly the size under
        // test.
        photo.payload = Raw(kJpeg + std::string(size - kJpeg.size(), 'x'));
        photo.extraProps = {BoolProp(0x7FFF, true)};
        m.attachments = {photo};
        specs.push_back(m);
    }
    ConverterTestStore store(specs, ContactOptions());
    VelmoorTest::LogCapture log(500);
    EXPECT_EQ(Card(store, std::to_string(limit + 1)).find("PHOTO"), std::string::npos);
    EXPECT_EQ(log.Count("WARNING: PSTContactToVCFConverter : the contact photo of 20971521 bytes is left out"), 1u)
        << log.Text();
    EXPECT_NE(Card(store, std::to_string(limit)).find("PHOTO"), std::string::npos);
    // The count is still 1 after the second conversion, so the photo at the limit was kept without
    // a warning.
    EXPECT_EQ(log.Count("is left out"), 1u) << log.Text();
}

// The contact's certificate list as KEY lines that vobject reads as the certificates' bytes: DER
// elements as they are, the key-exchange and signing certificates out of Outlook's settings, a
// single binary in place of the list; settings without a certificate or cut short give no more.
TEST(PSTContactToVCF, CertificatesAsKeyLines)
{
    // The literal is split because a hex escape takes in every hex digit that follows: the "f" of
    // "first" would otherwise join \x0A. The length bytes do not match the text behind them, so a
    // converter that checked DER lengths would drop these values.
    const std::string der1 = std::string("\x30\x82\x01\x0A", 4) + "first";
    const std::string der2 = std::string("\x30\x05", 2) + "second";
    const std::string exchange = std::string("\x30\x01", 2) + "exchange";
    const std::string signing = std::string("\x30\x02", 2) + "signing";
    // Tags 3 and 8 hold the certificates; the entries with tags 1 and 2 around them must be
    // stepped over by their lengths.
    const std::string settings = Setting(1, "name") + Setting(3, exchange) + Setting(8, signing) + Setting(2, "x");
    // The last entry claims 255 bytes but only nine are there. It must be dropped while the
    // certificate before it is kept. The explicit 4 is needed because the literal contains zero
    // bytes.
    const std::string cut = Setting(3, exchange) + std::string("\x08\x00\xFF\x00", 4) + "short";
    ConverterTestStore store({Contact("der list", {MultiBinary(0x3A70, {der1, der2})}),
                              Contact("settings", {MultiBinary(0x3A70, {settings, Setting(1, "no certificate")})}),
                              Contact("cut short", {MultiBinary(0x3A70, {cut})}),
                              Contact("single", {PropValue{0x3A70, 0x0102, Raw(der2)}}),
                              Contact("empty list", {MultiBinary(0x3A70, {})})},
                             ContactOptions());
    TempDir dir;
    using mapisimtest::cards::Hex;
    const struct {
        const char* subject;
        std::vector<std::string> keys;
    } cases[] = {{"der list", {Hex(der1), Hex(der2)}},
                 {"settings", {Hex(exchange), Hex(signing)}},
                 {"cut short", {Hex(exchange)}},
                 {"single", {Hex(der2)}},
                 {"empty list", {}}};
    for (const auto& c : cases) {
        const std::string card = Card(store, c.subject);
        const Values v = ReadOne(dir, card);
        EXPECT_EQ(v.count("KEY") ? v.at("KEY") : std::vector<std::string>(), c.keys) << c.subject << "\n" << card;
        // The empty list has no KEY line whose parameters could be checked.
        if (!c.keys.empty())
            EXPECT_NE(card.find("\r\nKEY;TYPE=X509;ENCODING=B:"), std::string::npos) << card;
    }
}

// Compares whole cards, not just UIDs, so anything that changes from one run to the next, such as
// the current time, would break this test.
TEST(PSTContactToVCF, UIDIsStableForOneItemAndDiffersBetweenItems)
{
    ConverterTestStore store({Contact("one", {}), Contact("two", {})}, ContactOptions());
    const auto uid = [](const std::string& card) {
        // Skips the six characters of the search text, so the card must contain a UID line. The
        // result runs up to the next line end.
        const size_t at = card.find("\r\nUID:") + 6;
        return card.substr(at, card.find("\r\n", at) - at);
    };
    const std::string first = Card(store, "one");
    EXPECT_EQ(Card(store, "one"), first);
    EXPECT_EQ(uid(first).size(), 36u);
    // In the 36-character text form of a UUID, index 14 is the version digit. Version 5 is derived
    // from a name, which lets the same item give the same UID again.
    EXPECT_EQ(uid(first)[14], '5');
    EXPECT_NE(uid(Card(store, "two")), uid(first));
    // A second file with the same layout (same node ids) but its own record key gives other UIDs
    // only when its identity differs; the builder's record key is fixed, so the texts agree.
    ConverterTestStore again({Contact("one", {}), Contact("two", {})}, ContactOptions());
    EXPECT_EQ(Card(again, "one"), first);
}

// Runs the converter through the registered function instead of calling it directly.
TEST(PSTContactToVCF, ReachedThroughTheStoreSeamOnceRegistered)
{
    // The seams are shared by the whole process, so an earlier test may have filled them. Without
    // the reset the check for an empty seam would depend on test order. The registration made
    // below stays in place afterwards.
    ResetPSTConverterSeams();
    EXPECT_FALSE(GetPSTConverterSeams().contactToVCF);
    RegisterConverters();
    // ASSERT, because the seam is called below and must not be empty.
    ASSERT_TRUE(GetPSTConverterSeams().contactToVCF);
    ConverterTestStore store({Contact("seam", {Str(0x3A06, u"Seam")})}, ContactOptions());
    std::ostringstream out;
    PSTConversionContext context{*store.file, true, DraveneStringUtilities::EncodingForCodePage(1252)};
    EXPECT_EQ(GetPSTConverterSeams().contactToVCF(out, *store.messages[0], context, 0, nullptr, nullptr), 0);
    // With only a given name, the family name before it and the three components after it stay
    // empty.
    EXPECT_NE(out.str().find("\r\nN;CHARSET=UTF-8:;Seam;;;\r\n"), std::string::npos) << out.str();
}

// The names are raw code page 1252 bytes, while the subject and body are given to the builder in
// UTF-8. All of them must arrive in the card as UTF-8: the byte E9 becomes C3 A9.
TEST(PSTContactToVCF, AnsiFileTextsInTheFilesCodePage)
{
    StoreOptions options = ContactOptions();
    options.ndb.variant = Variant::Ansi;
    MessageSpec m = Contact("Ren\xC3\xA9 M\xC3\xBCller", {PropValue{0x3A06, 0x001E, Raw("Ren\xE9")},
                                                       PropValue{0x3A11, 0x001E, Raw("M\xFCller")}});
    m.body = "Caf\xC3\xA9 au lait";
    // Contact turns the body off, so it has to be turned on again for the NOTE.
    m.withoutBody = false;
    ConverterTestStore store({m}, options);
    TempDir dir;
    std::ostringstream out;
    // Called directly, with false in place of the true that Card passes for Unicode stores.
    ASSERT_EQ(ConvertPSTContactToVCF(out, *store.messages[0], *store.file, false, 1252), 0);
    const Values v = ReadOne(dir, out.str());
    EXPECT_EQ(v.at("N"), std::vector<std::string>{"M\xC3\xBCller|Ren\xC3\xA9|||"});
    EXPECT_EQ(v.at("FN"), std::vector<std::string>{"Ren\xC3\xA9 M\xC3\xBCller"});
    EXPECT_EQ(v.at("NOTE"), std::vector<std::string>{"Caf\xC3\xA9 au lait"});
}
