// Outlook contacts of the in-memory MAPI written as vCard 3.0 and read back by the project's
// parser and by python3-vobject: every field of the provider's contact in each mode, the edge
// cases of the card's layout, hostile text that must not break a line or a component, and
// contacts that must fail whole.
#include <gtest/gtest.h>

#include <functional>

#include "converters/contacts/MAPIToVCFConverter.h"
#include "tests/converters/contacts/MAPICardSupport.h"

// Named, not anonymous: the unity build joins this file with other converter tests.
namespace mapisimtest::vcftest {

using namespace mapisimtest::cards;
using namespace DraveneMIMEEngineCommon;

const std::string kBody = "First line, with a comma\r\n\r\nAfter a blank line; done";
// Each CRLF of the stored body is read back as a single line feed, and the escapes for the comma
// and the semicolon are gone.
const std::string kBodyRead = "First line, with a comma\n\nAfter a blank line; done";

std::string Body(const std::string& text)
{
    return Text("0x1000001F", text);
}

// Converts one JSON message and reads the card back in two independent ways. The in-memory store
// and its provider come from SimTest; each test gets its own fixture object and so its own
// temporary folder.
class MAPIToVCF : public SimTest {
protected:
    // The converter's answer and what it wrote.
    std::pair<int32_t, std::string> Convert(const std::string& json, int mode, const std::string* uid = nullptr)
    {
        std::string error;
        Ref<IMessage> message(mapisim::LoadMessage(store, json, error));
        EXPECT_TRUE(message.get()) << error;
        // The caller's check for 0 then fails as well, and the converter is never given a null
        // message.
        if (!message.get())
            return {-1, {}};
        // A converter is made for each call, so nothing carries over from one mode or case to the
        // next.
        MAPIToVCFConverter converter(mode);
        std::ostringstream out;
        const int32_t result = converter.Convert(out, message.get(), uid);
        return {result, out.str()};
    }

    // The one card both readers find, after checking that they agree.
    Values ReadBoth(const std::string& card)
    {
        const std::vector<Values> ours = ReadWithParser(card);
        std::string raw;
        const std::vector<Values> theirs = ToValues(ReadWithPython(dir, "vcf", card, raw));
        // These are EXPECT and not ASSERT because gtest's ASSERT macros return without a value,
        // which this function cannot do.
        EXPECT_EQ(ours.size(), 1u) << card;
        EXPECT_EQ(theirs.size(), 1u) << raw << card;
        // Without exactly one card on both sides there is nothing to compare, and front() on an
        // empty list would be undefined.
        if (ours.size() != 1 || theirs.size() != 1)
            return {};
        // python3-vobject gives only the first value of a list in a property it does not know.
        for (const auto& [name, values] : ours.front())
            if (name != "VERSION" && name != "X-CHILDREN")
                EXPECT_EQ(values, theirs.front().count(name) ? theirs.front().at(name) : std::vector<std::string>{})
                    << name << "\n" << card;
        return ours.front();
    }

    VelmoorTest::TempDir dir;
};

// EXPECT_EQ is a macro and cannot take a bare braced list; inside the parentheses of this call the
// commas stay within one argument.
std::vector<std::string> V(std::initializer_list<std::string> values)
{
    return values;
}

// The same contact goes through three modes that differ in where the extra fields land. Mode 0
// puts them all in NOTE, mode 2 moves the personal ones to X- lines, and mode 3 moves the business
// ones too. The standard fields must be the same in each mode.
TEST_F(MAPIToVCF, ProvidersContactInEveryModeReadsBackFieldForField)
{
    const std::string json = WithProperties(Fixture("contact.json"), {Body(kBody)});
    // The order, the spacing around the colons and the line break at the end are all compared
    // exactly; "Children:" has no blank before its colon, unlike its neighbours.
    const std::string personal = "Hobbies : Chess, sailing\nAssistant : Al Assistant\nGender : Female\n"
                                 "Anniversary : 2005-09-10\nSpouse Name : Sam\nChildren: Kim, Lou\nManager : Bo Boss\n";
    const std::string business = "Account : ACC-1\nBilling Information : Billed hourly\nCustomer ID : CUST-9\n"
                                 "FTP Site : ftp://ftp.example.com\nGovernment ID Number : GOV-123\n"
                                 "Location : Building 2\nOffice Location : B2 room 4\n"
                                 "Organizational ID Number : ORG-7\nPreferred By Name : Referred by Cas\n";
    const std::string uid = "00000000ABCDEF";
    for (const int mode : {0, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const auto [result, card] = Convert(json, mode, &uid);
        ASSERT_EQ(result, 0);
        // With start position 0, rfind can match only at the very beginning, so this pins the
        // first three lines and their order.
        EXPECT_EQ(card.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:00000000ABCDEF\r\n", 0), 0u) << card;
        // 13 is the length of the closing text: nine characters for END:VCARD and two line breaks
        // of two each.
        EXPECT_EQ(card.substr(card.size() - 13), "\r\nEND:VCARD\r\n");
        // Parameters such as TYPE do not appear in the values read back, so they are looked for in
        // the raw card.
        EXPECT_NE(card.find("\r\nADR;CHARSET=UTF-8;TYPE=WORK;TYPE=PREF:PO 33;;5 Work Plaza;"), std::string::npos)
            << "postal-address id 1 marks the work address";
        EXPECT_NE(card.find("\r\nPHOTO;ENCODING=B;TYPE=JPEG:"), std::string::npos);
        const Values v = ReadBoth(card);
        EXPECT_EQ(v.at("UID"), V({uid}));
        // Family name, given name, additional name, prefix and suffix, in vCard's order.
        EXPECT_EQ(v.at("N"), V({"Example|Ann|Maria|Dr.|Jr."}));
        EXPECT_EQ(v.at("FN"), V({"Ann Example"}));
        EXPECT_EQ(v.at("NICKNAME"), V({"Annie"}));
        // Home, work and other, each with box, extended address, street, city, region, postcode
        // and country. Home and other repeat the box in the second component, while work leaves
        // that one empty.
        EXPECT_EQ(v.at("ADR"), V({"PO 11|PO 11|12 Elm Street|Springfield|IL|12345|USA",
                                  "PO 33||5 Work Plaza|Capital City|IL|60000|USA",
                                  "PO 22|PO 22|1 Other Road|Shelbyville|IL|54321|USA"}));
        EXPECT_EQ(v.at("LABEL"), V({"12 Elm Street\nSpringfield IL 12345", "5 Work Plaza\nCapital City IL 60000",
                                    "1 Other Road\nShelbyville IL 54321"}));
        EXPECT_EQ(v.at("ORG"), V({"Example Ltd|Research"}));
        EXPECT_EQ(v.at("TITLE"), V({"Chief scientist"}));
        EXPECT_EQ(v.at("ROLE"), V({"Chemist"}));
        EXPECT_EQ(v.at("BDAY"), V({"1980-05-17"}));
        // Primary, home, home 2, mobile, car, pager, ISDN, home fax, company main, business,
        // business 2, primary fax, business fax, telex, TTY, callback, radio, other, assistant.
        EXPECT_EQ(v.at("TEL"), V({"+1 555 0105", "+1 555 0103", "+1 555 0104", "+1 555 0106", "+1 555 0108",
                                  "+1 555 0109", "+1 555 0110", "+1 555 0117", "+1 555 0102", "+1 555 0100",
                                  "+1 555 0101", "+1 555 0115", "+1 555 0116", "+1 555 0112", "+1 555 0111",
                                  "+1 555 0114", "+1 555 0107", "+1 555 0113", "+1 555 0118"}));
        EXPECT_EQ(v.at("URL"), V({"http://ann.example.com", "http://www.example.com"}));
        // The third slot is an Exchange address: its display address stands in.
        EXPECT_EQ(v.at("EMAIL"), V({"ann@example.com", "ann.work@example.com", "ann@home.example"}));
        EXPECT_EQ(v.at("CATEGORIES"), V({"Friends|Chess club"}));
        // PHOTO and KEY are compared as the hex of their decoded bytes, which covers the Base64
        // and its folding as well.
        EXPECT_EQ(v.at("PHOTO"), V({"FFD8FFE000104A46494600010100000100010000FFD9"}));
        EXPECT_EQ(v.at("KEY"), V({"3082010A0282010100C0FFEE63657274696669636174652D6279746573"}));
        // In mode 0 the note is the personal block, then the business block, then the body, and no
        // X- line repeats what it says.
        if (mode == 0) {
            EXPECT_EQ(v.at("NOTE"), V({personal + business + kBodyRead}));
            EXPECT_EQ(v.count("X-SPOUSE"), 0u);
        } else {
            EXPECT_EQ(v.at("X-INTERESTS"), V({"Chess, sailing"}));
            EXPECT_EQ(v.at("X-ASSISTANT"), V({"Al Assistant"}));
            EXPECT_EQ(v.at("X-GENDER"), V({"FEMALE"}));
            EXPECT_EQ(v.at("X-ANNIVERSARY"), V({"2005-09-10"}));
            EXPECT_EQ(v.at("X-SPOUSE"), V({"Sam"}));
            EXPECT_EQ(v.at("X-MANAGER"), V({"Bo Boss"}));
        }
        // Mode 2 writes one X-CHILD line per child, and the business block stays at the front of
        // the note.
        if (mode == 2) {
            EXPECT_EQ(v.at("X-CHILD"), V({"Kim", "Lou"}));
            EXPECT_EQ(v.at("NOTE"), V({business + kBodyRead}));
        }
        // Mode 3 writes the children as one list on a single X-CHILDREN property, and only the
        // body is left for the note.
        if (mode == 3) {
            EXPECT_EQ(v.at("X-CHILDREN"), V({"Kim,Lou"}));
            EXPECT_EQ(v.at("X-ACCOUNT"), V({"ACC-1"}));
            EXPECT_EQ(v.at("X-BILLINGINFO"), V({"Billed hourly"}));
            EXPECT_EQ(v.at("X-CUSTOMERID"), V({"CUST-9"}));
            EXPECT_EQ(v.at("X-FTPSITE"), V({"ftp://ftp.example.com"}));
            EXPECT_EQ(v.at("X-GOVTID"), V({"GOV-123"}));
            EXPECT_EQ(v.at("X-LOCATION"), V({"Building 2"}));
            EXPECT_EQ(v.at("X-OFFICELOCATION"), V({"B2 room 4"}));
            EXPECT_EQ(v.at("X-ORGID"), V({"ORG-7"}));
            EXPECT_EQ(v.at("X-PREFERREDBYNAME"), V({"Referred by Cas"}));
            EXPECT_EQ(v.at("NOTE"), V({kBodyRead}));
        }
    }
}

// For any Unicode text in the address set, not just postal addresses: the cases use it for labels
// and e-mail slots too.
std::string Address(const char* id, const std::string& value)
{
    return Named(kAddressSet, id, "0x001F", Quote(value));
}

// The 32-bit integer counterpart of Address, used here for the id that picks the preferred postal
// address.
std::string Long(const char* id, int value)
{
    return Named(kAddressSet, id, "0x0003", std::to_string(value));
}

// Certificate settings: tag, length counting the header, data.
std::string Setting(uint16_t tag, const std::string& data)
{
    // Tag and length are 16-bit with the low byte first. For tag 3 with 40 bytes of data the
    // length is 44, so the setting starts 03 00 2C 00.
    const size_t length = data.size() + 4;
    return std::string{char(tag & 0xFF), char(tag >> 8), char(length & 0xFF), char(length >> 8)} + data;
}

// A picture attachment. Bytes and extension are separate arguments so that a case can make them
// disagree, as the PNG named ".bmp" does.
std::string Photo(const std::string& bytes, const std::string& extension)
{
    return "{\"properties\": [" +
           Join({Prop("0x0E210003", "0"), Prop("0x37010102", Quote(Hex(bytes))), Text("0x3703001F", extension),
                 Prop("0x37050003", "1"), Prop("0x7FFF000B", "true")}) +
           "]}";
}

// Each case is a small message, a mode, and fragments that must or must not occur in the card. A
// fragment that starts with a line break has to open a line, so "N;" there cannot match inside
// another property.
TEST_F(MAPIToVCF, EdgeCasesOfTheCardLayout)
{
    // Forty letters B, whose Base64 repeats "QkJC". The fillers x and h in the other settings
    // would show as "eHh4" and "aGho", so the fragments tell which setting's data was written.
    const std::string cert(40, '\x42');
    // The eight-byte PNG signature and some filler: enough to tell the type, though no picture
    // could be decoded from it.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";
    struct Case {
        const char* name;
        int mode;
        std::string json;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Some expected values are worked out from the input. 1980-05-16T22:00Z is midnight of 17 May
    // in Berlin, two hours ahead of UTC in summer, so BDAY is 1980-05-17. The categories "", "A",
    // "", "B" give "A", a comma, a fold and "B", with no stray separator where the empty entries
    // were. Of the labels "123456" and "1234567" only the second, with seven bytes, is written.
    const std::vector<Case> cases = {
        {"no name parts and no company: no N and no ORG", 0, Message({Text("0x0037001F", "Only FN")}),
         {"\r\nFN;CHARSET=UTF-8:Only FN"}, {"\r\nN;", "\r\nORG"}},
        {"a home address with only a street; a box stands in both first components; work leaves the second empty", 0,
         Message({Text("0x3A5D001F", "Main St"), Text("0x3A64001F", "PO 9"), Address("0x804A", "PO 7")}),
         {"\r\nADR;CHARSET=UTF-8;TYPE=HOME:;;Main St;;;;", "\r\nADR;TYPE=X-OTHER;CHARSET=UTF-8:PO 9;PO 9;;;;;",
          "\r\nADR;CHARSET=UTF-8;TYPE=WORK:PO 7;;;;;;"},
         {}},
        {"labels of six bytes or fewer are left out", 0, Message({Address("0x801A", "123456"), Address("0x801B", "1234567")}),
         {"\r\nLABEL;CHARSET=UTF-8;TYPE=WORK:1234567"}, {"TYPE=HOME"}},
        {"postal-address id 0 marks home", 0, Message({Text("0x3A5D001F", "Main St"), Address("0x801A", "Main St 1"), Long("0x8022", 0)}),
         {"\r\nADR;CHARSET=UTF-8;TYPE=HOME;TYPE=PREF:", "\r\nLABEL;CHARSET=UTF-8;TYPE=HOME;TYPE=PREF:"}, {}},
        {"postal-address id 2 marks other", 0, Message({Text("0x3A63001F", "Side St"), Address("0x801C", "Side St 1"), Long("0x8022", 2)}),
         {"\r\nADR;TYPE=X-OTHER;CHARSET=UTF-8;TYPE=PREF:", "\r\nLABEL;TYPE=POSTAL;CHARSET=UTF-8;TYPE=PREF:"}, {}},
        {"postal-address id 7 marks nothing", 0, Message({Text("0x3A5D001F", "Main St"), Long("0x8022", 7)}),
         {"\r\nADR;CHARSET=UTF-8;TYPE=HOME:"}, {"PREF"}},
        {"an EX slot writes its display address; a lower-case smtp slot its address", 0,
         Message({Address("0x8082", "EX"), Address("0x8083", "/o=x/cn=a"), Address("0x8084", "a@x.example"),
                  Address("0x8092", "smtp"), Address("0x8093", "b@y.example"), Address("0x8094", "not used"),
                  Address("0x80A2", "EX"), Address("0x80A3", "/o=x/cn=c"), Address("0x80A4", "no address")}),
         {"\r\nEMAIL;CHARSET=UTF-8:a@x.example\r\nEMAIL;CHARSET=UTF-8:b@y.example\r\n"}, {"/o=x", "no address"}},
        {"two categories are two values, the second on a folded line; empty entries are none", 0,
         Message({Keywords({"", "A", "", "B"})}), {"\r\nCATEGORIES:A,\r\n B\r\n"}, {"\\,", ":,", ",\r\n ,"}},
        {"mode 0: hobbies, spouse and a closing line break before the body", 0,
         Message({Text("0x3A43001F", "Go"), Text("0x3A48001F", "Kit"), Body("Body")}),
         {"\r\nNOTE;CHARSET=UTF-8:Hobbies : Go\\nSpouse Name : Kit\\nBody"}, {"QUOTED-PRINTABLE"}},
        {"mode 3: a female contact", 3, Message({Prop("0x3A4D0002", "1")}), {"\r\nX-GENDER:FEMALE"}, {"NOTE"}},
        {"mode 3: a male contact", 3, Message({Prop("0x3A4D0002", "2")}), {"\r\nX-GENDER:MALE"}, {"NOTE"}},
        {"mode 0: gender 0 is not written as male", 0, Message({Prop("0x3A4D0002", "0")}), {}, {"Gender", "GENDER"}},
        {"mode 0: gender 2 is male", 0, Message({Prop("0x3A4D0002", "2")}), {"Gender : Male"}, {"Female"}},
        {"a certificate inside settings is taken from its setting; one without a certificate gives no KEY", 0,
         Message({Prop("0x3A701102", "[" + Quote(Hex(Setting(1, std::string("\1\0\0\0", 4)) + Setting(3, cert) +
                                                     Setting(2, std::string(20, 'x')))) +
                                          ", " + Quote(Hex(Setting(1, std::string("\1\0\0\0", 4)) + Setting(9, std::string(60, 'h')))) +
                                          "]")}),
         {"\r\nKEY;TYPE=X509;ENCODING=B:\r\n QkJC"}, {"eHh4", "aGho"}},
        {"a picture's type comes from its bytes, not its extension", 0,
         Message({Prop("0x0E1B000B", "true")}, {Photo(png, ".bmp")}), {"\r\nPHOTO;ENCODING=B;TYPE=PNG:"}, {"TYPE=BMP"}},
        {"a comma and line breaks of the body are escaped", 0, Message({Body("a,b\r\nc")}),
         {"\r\nNOTE;CHARSET=UTF-8:a\\,b\\nc"}, {}},
        {"a birthday stored as Berlin's midnight is its own day; the local value wins when present", 0,
         Message({Prop("0x3A420040", "\"1980-05-16T22:00:00Z\""), Prop("0x3A410040", "\"2005-09-10T06:00:00Z\""),
                  Named(kAddressSet, "0x80DF", "0x0040", "\"2005-09-11T00:00:00Z\"")}),
         {"\r\nBDAY:1980-05-17", "Anniversary : 2005-09-11"}, {"2005-09-10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No UID is passed here; the converter gets a null pointer, which is not the same as the
        // empty string tried after the loop.
        const auto [result, card] = Convert(c.json, c.mode);
        ASSERT_EQ(result, 0);
        for (const auto& text : c.present)
            EXPECT_NE(card.find(text), std::string::npos) << text << "\n" << card;
        for (const auto& text : c.absent)
            EXPECT_EQ(card.find(text), std::string::npos) << text << "\n" << card;
        // Called for its checks alone: even the sparsest of these cards must be read alike by both
        // readers.
        ReadBoth(card);
    }
    // An empty string is still a UID the caller supplied, so its line is written without a value.
    const std::string empty;
    const auto [result, card] = Convert(Message({Text("0x0037001F", "x")}), 0, &empty);
    ASSERT_EQ(result, 0);
    EXPECT_NE(card.find("\r\nUID:\r\n"), std::string::npos) << "an empty UID text still gives the line";
}

// Text that tries to end a value, a component, a parameter or the card comes back as it was.
TEST_F(MAPIToVCF, HostileTextStaysInsideItsValue)
{
    // Holds each character with a meaning in a content line: semicolon, comma, backslash and line
    // breaks. It also closes the card and opens another, and its last line starts with a blank,
    // which a reader would take for a folded continuation if the break were written raw.
    const std::string evil = "a;b,c\\d\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Mallory\r\n e";
    // One long value without a blank or a line break, which must come back whole however the line
    // is written.
    const std::string label(3000, 'L');
    std::vector<std::string> props;
    // Sixteen text properties, all given the same value: one for FN, two each for N, ORG and the
    // home address, six phone numbers, and one each for the account, the customer id and the
    // hobbies.
    const char* texts[] = {"0x0037001F", "0x3A11001F", "0x3A06001F", "0x3A16001F", "0x3A18001F", "0x3A2C001F",
                           "0x3A4B001F", "0x3A02001F", "0x3A1D001F", "0x3A1F001F", "0x3A2E001F", "0x3A59001F",
                           "0x3A5D001F", "0x3A00001F", "0x3A4A001F", "0x3A43001F"};
    for (const char* tag : texts)
        props.push_back(Text(tag, evil));
    props.push_back(Address("0x801A", label));
    // The first category has a comma of its own, so the reader must tell it from the comma between
    // the two entries.
    props.push_back(Keywords({evil, "plain"}));
    // The children's names. "b,c" is one name and must not come back as two.
    props.push_back(Prop("0x3A58101F", "[" + Quote(evil) + ", " + Quote("b,c") + "]"));
    for (const int mode : {0, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const auto [result, card] = Convert(Message(props), mode);
        ASSERT_EQ(result, 0);
        // A line break straight before FN:Mallory would mean that the text had started a line of
        // its own.
        EXPECT_EQ(card.find("\r\nFN:Mallory"), std::string::npos) << card;
        // What a reader should get back: the same text with each CRLF as a line feed. The blank
        // before the final e has to survive.
        const std::string read = "a;b,c\\d\nEND:VCARD\nBEGIN:VCARD\nFN:Mallory\n e";
        const Values v = ReadBoth(card);
        EXPECT_EQ(v.at("FN"), V({read}));
        // Five components, of which the last three are empty. A semicolon that escaped its value
        // would add to them and shift the rest.
        EXPECT_EQ(v.at("N"), V({read + "|" + read + "|||"}));
        EXPECT_EQ(v.at("ORG"), V({read + "|" + read}));
        // Seven components with only street and city filled: two empty ones before them and three
        // after.
        EXPECT_EQ(v.at("ADR"), V({"||" + read + "|" + read + "|||"}));
        EXPECT_EQ(v.at("TEL"), V({read, read, read, read, read, read}));
        EXPECT_EQ(v.at("LABEL"), V({label}));
        EXPECT_EQ(v.at("CATEGORIES"), V({read + "|plain"}));
        if (mode == 2) {
            EXPECT_EQ(v.at("X-CHILD"), V({read, "b,c"}));
            EXPECT_EQ(v.at("X-INTERESTS"), V({read}));
        }
        if (mode == 3) {
            // The names' own commas are escaped; only the separator between them is plain.
            EXPECT_NE(card.find("\r\nX-CHILDREN;CHARSET=UTF-8:a\\;b\\,c\\\\d\\nEND:VCARD"), std::string::npos) << card;
            EXPECT_NE(card.find(",\r\n b\\,c"), std::string::npos) << card;
            // In mode 3 these two have lines of their own; in mode 0 the account is looked for in
            // the note instead.
            EXPECT_EQ(v.at("X-ACCOUNT"), V({read}));
            EXPECT_EQ(v.at("X-CUSTOMERID"), V({read}));
        }
        // The note gathers several fields, so only the account's part is searched for. Its value
        // spans several lines, and the line feed at the end shows that it was written to its end.
        if (mode == 0)
            EXPECT_NE(v.at("NOTE").front().find("Account : " + read + "\n"), std::string::npos);
    }
}

// If any part of a contact cannot be read, the converter must answer 2 and leave the stream empty,
// not write a card that lacks the part.
TEST_F(MAPIToVCF, ContactsThatCannotBeReadWholeFailWithNothingWritten)
{
    // The body is added, and the fixture brings the photo, so each of the faults below meets
    // something the converter has to open.
    const std::string json = WithProperties(Fixture("contact.json"), {Body("body")});
    struct Case {
        const char* name;
        // A function, since each case sets a different field of the provider's faults.
        std::function<void(mapisim::Faults&)> fault;
    };
    const std::vector<Case> cases = {
        {"no property array", [](mapisim::Faults& f) { f.getPropsNullArray = MAPI_E_CALL_FAILED; }},
        {"the body does not open", [](mapisim::Faults& f) { f.openProperty = {PR_BODY_W, MAPI_E_NO_ACCESS}; }},
        {"the photo does not open", [](mapisim::Faults& f) { f.openProperty = {PR_ATTACH_DATA_BIN, MAPI_E_NO_ACCESS}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Loaded anew for every case and before the fault is set, so the fault strikes the
        // conversion and not the loading.
        Ref<IMessage> message(mapisim::LoadMessage(store, json, error));
        ASSERT_TRUE(message.get()) << error;
        c.fault(provider.faults());
        MAPIToVCFConverter converter(0);
        std::ostringstream out;
        EXPECT_EQ(converter.Convert(out, message.get(), nullptr), 2);
        EXPECT_EQ(out.str(), "");
        // The faults belong to the provider, which outlives the message; left in place they would
        // reach into the next case.
        provider.faults() = {};
    }
}

}  // namespace mapisimtest::vcftest
