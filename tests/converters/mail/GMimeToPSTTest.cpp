// MIME messages written into new messages of a PST made from the program's empty file, committed
// and read back by our own reader: header properties, dates, addresses and recipients, bodies,
// attachments with their content ids, attached messages to the depth cap, S/MIME messages, and a
// part that cannot be written failing the message.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "converters/ConvertersRegistration.h"
#include "converters/mail/GMimeToPSTMessageConverter.h"
#include "converters/mail/MIMEMessageProperties.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/OneOffEntryId.h"
#include "pst/messaging/TimeValues.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/LogCapture.h"

using namespace VelmoorTest;
using namespace DraveneMIMEEngineCommon;

namespace gmimetopsttest {

// The low 16 bits of a tag are the property type and decide which read call fits: 001F is read as
// a string, 0102 as bytes, 0003 as a 4-byte number, and 0040 further down as an 8-byte time. The
// HTML body is a 0102 property, so tests get it through read_variable_value and not through Str.
constexpr uint32_t kSubject = 0x0037001F;
constexpr uint32_t kBody = 0x1000001F;
constexpr uint32_t kHtml = 0x10130102;
constexpr uint32_t kMessageClass = 0x001A001F;
constexpr uint32_t kAttachLongFilename = 0x3707001F;
constexpr uint32_t kAttachMimeTag = 0x370E001F;
constexpr uint32_t kAttachContentId = 0x3712001F;
constexpr uint32_t kAttachContentLocation = 0x3713001F;
constexpr uint32_t kAttachData = 0x37010102;
constexpr uint32_t kAttachMethod = 0x37050003;
constexpr uint32_t kDisplayName = 0x3001001F;
constexpr uint32_t kEmailAddress = 0x3003001F;
constexpr uint32_t kRecipientType = 0x0C150003;

std::u16string W(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

// Stored strings are UTF-16; turning them back to UTF-8 lets the tests compare them with plain
// literals.
std::string U(const std::u16string& wide)
{
    return DraveneStringUtilities::WideToUTF8(wide);
}

// Copies the bytes as they are, without decoding or line ending changes, so a comparison sees what
// was stored, zero bytes included.
std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A PST from the empty template with one mail folder; each conversion makes a new message there.
struct TargetFile {
    // Declaration order matters: path is initialised from dir, so dir must come first. Destruction
    // runs the other way, so folder and file are released before dir is.
    TempDir dir;
    std::filesystem::path path = dir / "converted.pst";
    std::shared_ptr<pstsdk::pst> file;
    std::shared_ptr<pstsdk::folder> folder;

    TargetFile()
    {
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(CreatePSTFromTemplate(SystemPath(path)), 0);
        Open();
        // "Top of Personal Folders" has to be in the template already, since it is opened and not
        // created; "Box" is new. Reopen and the pypff script find their messages by these two
        // names, so all three places must change together.
        folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Box", u"IPF.Note");
    }
    void Open() { file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false)); }

    // Converts the text into a new message, saves and commits it, and reads it back.
    std::shared_ptr<pstsdk::message> Convert(const std::string& text, int expected = 0)
    {
        // The converter is built inside the callback because it is bound to the file that is open
        // at that moment; Reopen replaces file after each conversion, so a converter kept from an
        // earlier message would refer to the old one.
        return ConvertWith(text, expected, [&](GMimeMessage* m, const std::shared_ptr<pstsdk::message>& target) {
            GMimeToPSTMessageConverter converter(*file);
            return converter.Convert(m, target, true);
        });
    }
    // Parses the text, lets the callback fill a new message, saves and commits, then returns the
    // message as read from the reopened file. On return file and folder are new objects, so
    // callers must take t.file afresh after each call. An unexpected answer is recorded but does
    // not stop the saving, which lets a test for a failing conversion look at what was written.
    std::shared_ptr<pstsdk::message> ConvertWith(
        const std::string& text, int expected,
        const std::function<int(GMimeMessage*, const std::shared_ptr<pstsdk::message>&)>& convert)
    {
        // The parsed message is held here for the whole function; the callback gets only a raw
        // pointer, good for the length of its call.
        const auto parsed = ParseMessage(text);
        auto message = folder->create_message(u"IPM.Note");
        // The id is taken now because the message object is dropped before the reopening, and the
        // id is the only thing that leads back to the same message.
        const auto id = message->get_id();
        EXPECT_EQ(convert(parsed.get(), message), expected);
        // The order goes from the inside out: the message, then the folder that lists it, then the
        // commit to disk. Reopen reads the file again, so anything not committed by then would be
        // missing from what the test sees.
        message->save();
        folder->save();
        file->get_db()->commit(true);
        // Drops this function's hold on the message before Reopen lets go of the file it belongs
        // to.
        message.reset();
        return Reopen(id);
    }
    // Closes and reopens the PST, so that what the tests read comes from disk and not from objects
    // the converter filled in memory. If the id is not in the folder, the test is marked failed
    // and null is returned.
    std::shared_ptr<pstsdk::message> Reopen(pstsdk::node_id id)
    {
        // Both old handles go before Open makes the new one, the folder first because it belongs
        // to the file.
        folder.reset();
        file.reset();
        Open();
        folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->open_sub_folder(u"Box");
        // Walking the folder's own list, instead of opening the node by its id, also proves that
        // the message was entered in "Box".
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            if ((*it)->get_id() == id)
                return *it;
        ADD_FAILURE() << "message not found";
        return {};
    }
};

// The result is a reference into the message, so the message must stay alive while it is used.
// Keep the result of Convert in a variable before calling Bag on it; Str returns a copy and can
// take a temporary.
const pstsdk::property_bag& Bag(const std::shared_ptr<pstsdk::message>& m)
{
    return m->get_property_bag();
}

std::string Str(const std::shared_ptr<pstsdk::message>& m, uint32_t tag)
{
    return Bag(m).prop_exists(tag) ? U(Bag(m).read_string_prop(tag)) : "<none>";
}

// Collects the attachments in stored order, which tests rely on when they index the result. A
// count of zero returns before the iterators are touched.
std::vector<std::shared_ptr<pstsdk::attachment>> Attachments(const std::shared_ptr<pstsdk::message>& m)
{
    std::vector<std::shared_ptr<pstsdk::attachment>> out;
    if (m->attachment_count() == 0)
        return out;
    for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it)
        out.push_back(*it);
    return out;
}

std::string AttStr(const std::shared_ptr<pstsdk::attachment>& a, uint32_t tag)
{
    const auto& bag = a->get_property_bag();
    return bag.prop_exists(tag) ? U(bag.read_string_prop(tag)) : "<none>";
}

// The defaulted comparison covers name, address and type, so a whole recipient list can be
// compared in one step, order included. Type is 1 for To, 2 for Cc and 3 for Bcc.
struct Recipient {
    std::string name, address;
    int type;
    bool operator==(const Recipient&) const = default;
};

std::vector<Recipient> Recipients(const std::shared_ptr<pstsdk::message>& m)
{
    std::vector<Recipient> out;
    if (m->recipient_count() == 0)
        return out;
    // Reads the name and address of each row without asking whether they exist, so each recipient
    // is expected to have both, even one written as a bare address.
    for (auto it = m->recipient_begin(); it != m->recipient_end(); ++it)
        out.push_back({U((*it)->read_string_prop(kDisplayName)), U((*it)->read_string_prop(kEmailAddress)),
                       int((*it)->read_4byte_value(kRecipientType))});
    return out;
}

// Builds a message from fixed From, To and Subject lines, the extra headers and the rest. Each
// extra header must end with a newline, and rest must bring its own Content-Type, the blank line
// and the body. Tests count on the fixed part: sender "Ann", one recipient, subject "S".
std::string Mail(const std::string& headers, const std::string& rest = "Content-Type: text/plain\n\nbody\n")
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: S\n" + headers + rest;
}

// The priority, importance and read mark readings: whole values in any letter case.
TEST(GMimeToPST, PriorityImportanceAndReadMark)
{
    // One file serves all the cases, so "Box" gains a message with each conversion; that is
    // harmless because Reopen picks by id and not by position.
    TargetFile t;
    struct Case {
        const char* header;
        uint32_t tag;
        std::optional<int32_t> value;
    };
    // nullopt means the property must be absent; a number means it must exist with that value.
    // "urgently" gives 0, so a word that merely starts with "urgent" does not count.
    // X-Mozilla-Status is hexadecimal with the read mark in bit 0: 000b is binary 1011 and gives
    // 1, 0010 is 16 and gives 0. Text that is no number, or no header at all, leaves the message
    // unread.
    const Case cases[] = {
        {"Priority: Non-Urgent\n", 0x00260003, -1},
        {"Priority: URGENT\n", 0x00260003, 1},
        {"Priority: urgently\n", 0x00260003, 0},
        {"Importance: HIGH\n", 0x00170003, 2},
        {"Importance: low\n", 0x00170003, 0},
        {"Importance: normal\n", 0x00170003, 1},
        {"", 0x00260003, std::nullopt},
        {"", 0x00170003, std::nullopt},
        {"X-Mozilla-Status: 8001\n", 0x0E070003, 1},
        {"X-Mozilla-Status: 000b\n", 0x0E070003, 1},
        {"X-Mozilla-Status: 0010\n", 0x0E070003, 0},
        {"X-Mozilla-Status: zz\n", 0x0E070003, 0},
        {"", 0x0E070003, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const auto m = t.Convert(Mail(c.header));
        if (!c.value) {
            EXPECT_FALSE(Bag(m).prop_exists(c.tag));
            continue;
        }
        // The message flags carry the read bit; the attachment bit is not set for these.
        EXPECT_EQ(int32_t(Bag(m).read_4byte_value(c.tag)) & (c.tag == 0x0E070003 ? 1 : ~0), *c.value);
    }
}

// Gives Unix seconds, or -1 when the property is missing, so the case table can write "no time" as
// -1.
int64_t Time(const std::shared_ptr<pstsdk::message>& m, uint32_t tag)
{
    return Bag(m).prop_exists(tag) ? pstsdk::filetime_to_time_t(Bag(m).read_8byte_value(tag)) : -1;
}

TEST(GMimeToPST, DatesFromDateDeliveryDateAndReceived)
{
    TargetFile t;
    const int64_t received = 1700000000;  // Tue, 14 Nov 2023 22:13:20 +0000
    const int64_t dated = 1600000000;     // Sun, 13 Sep 2020 12:26:40 +0000
    const std::string rcv = "Received: from a by b; Tue, 14 Nov 2023 22:13:20 +0000\n";
    const std::string date = "Date: Sun, 13 Sep 2020 12:26:40 +0000\n";
    struct Case {
        std::string headers;
        int64_t submit, delivery;
    };
    // The submit time comes from Date, and without it from the delivery time. The delivery time
    // comes from Delivery-Date before Received. So Received alone sets both to 1700000000, adding
    // Date moves only the submit time to 1600000000, and Delivery-Date beside Received sets both
    // to 1600000000.
    const Case cases[] = {
        {rcv, received, received},
        {rcv + date, dated, received},
        {"Delivery-Date: Sun, 13 Sep 2020 12:26:40 +0000\n" + rcv, dated, dated},
        {"", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        const auto m = t.Convert(Mail(c.headers));
        EXPECT_EQ(Time(m, 0x00390040), c.submit);
        // A new message has its own modification time.
        if (c.submit != -1)
            EXPECT_EQ(Time(m, 0x30080040), c.submit);
        EXPECT_EQ(Time(m, 0x0E060040), c.delivery);
    }

    // A Date that does not decode writes no time; the header block carries the date GMime finds.
    const auto m = t.Convert(Mail("Date: not a date\n" + rcv));
    // With the Date unusable the submit time falls back to Received, just as when there is no Date
    // at all.
    EXPECT_EQ(Time(m, 0x00390040), received);
    const std::string block = Str(m, 0x007D001F);
    EXPECT_EQ(block.find("not a date"), std::string::npos) << block;
    EXPECT_NE(block.find("Date: "), std::string::npos) << block;
    // A message without any date source gets no Date line.
    EXPECT_EQ(Str(t.Convert(Mail("")), 0x007D001F).find("Date:"), std::string::npos);
}

TEST(GMimeToPST, HeaderTextsAndBlock)
{
    TargetFile t;
    // The encoded word holds UTF-8 with two-byte letters and an emoji outside the basic plane. The
    // emoji needs a surrogate pair in the stored UTF-16 string, so the subject checks the
    // conversion in both directions.
    const std::string subject = "=?UTF-8?B?" + std::string("R3LDvMOfZSDwn5iA") + "?=";
    const auto m = t.Convert("Return-Path: <r@example.org>\nFrom: a@example.org\nSubject: " + subject +
                             "\nMessage-ID: <id@x>\nIn-Reply-To: <p@x>\nReferences: <q@x> <p@x>\n"
                             "Content-Type: text/plain; charset=utf-8\n\nbody\n");
    // The e after \x9F is written as \x65 because a hex escape takes in all the hex digits that
    // follow; a plain e would be read as part of the escape.
    EXPECT_EQ(Str(m, kSubject), "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80");
    EXPECT_EQ(Str(m, 0x1035001F), "<id@x>");
    EXPECT_EQ(Str(m, 0x1042001F), "<p@x>");
    EXPECT_EQ(Str(m, 0x1039001F), "<q@x> <p@x>");
    EXPECT_EQ(Str(m, 0x1046001F), "<r@example.org>");
    // rfind with position 0 can match only at the start, so this is a prefix test: the header
    // block opens with the message's first header.
    EXPECT_EQ(Str(m, 0x007D001F).rfind("Return-Path: <r@example.org>\n", 0), 0u) << Str(m, 0x007D001F);
    // Side effects and the current version of PSETID_Common.
    for (const auto& [lid, value] : {std::pair<uint32_t, uint32_t>{0x8510, 0x4000}, {0x8552, 146131}}) {
        // A named property has no fixed tag: each file assigns it an id, which the name map looks
        // up. The tag is that id in the high half and the type in the low half, so an id of 0x8005
        // would give 0x80050003. The map is taken from t.file after Convert, so it is the one read
        // back from disk.
        const uint16_t id = t.file->get_name_id_map()->lookup(pstsdk::named_prop(mimeprops::kCommon, lid));
        EXPECT_EQ(Bag(m).read_4byte_value(uint32_t(id) << 16 | 0x0003), value) << std::hex << lid;
    }
    // Raw 8-bit Latin-1 in a header is read as Windows-1252, not replaced.
    EXPECT_EQ(Str(t.Convert(Mail("", "Content-Type: text/plain\nX-Note: caf\xE9\n\nb\n")), 0x007D001F).find("\xEF\xBF\xBD"),
              std::string::npos);
}

TEST(GMimeToPST, SenderRecipientsAndGroups)
{
    TargetFile t;
    // The input mixes the shapes an address list can take: name with address, bare address, a
    // group with members, and a group without any.
    const auto m = t.Convert(
        "From: Ann <ann@example.org>\nSender: sec@example.org\nDelivered-To: box@example.org\n"
        "To: Bob <bob@example.org>, carl@example.org, Team: dee@example.org, Eve <eve@example.org>;\n"
        "Cc: undisclosed-recipients:;\nBcc: Fay <fay@example.org>\nSubject: S\n\nbody\n");
    EXPECT_EQ(Str(m, 0x0042001F), "Ann");
    EXPECT_EQ(Str(m, 0x0065001F), "ann@example.org");
    EXPECT_EQ(Str(m, 0x0064001F), "SMTP");
    // The entry id is compared byte for byte with one built from the same three strings, so name,
    // address type and address must all match.
    EXPECT_EQ(Bag(m).read_variable_value(0x00410102), pstsdk::MakeOneOffEntryId(u"Ann", u"SMTP", u"ann@example.org"));
    // Sender has an address but no name, so the address stands in for the name as well.
    EXPECT_EQ(Str(m, 0x0C1A001F), "sec@example.org");
    EXPECT_EQ(Str(m, 0x0C1F001F), "sec@example.org");
    EXPECT_EQ(Str(m, 0x0076001F), "box@example.org");
    // Group members become recipients of their own, and the group name does not; the empty Cc
    // group adds none. Rows come in the order To, Cc, Bcc.
    const std::vector<Recipient> expected{
        {"Bob", "bob@example.org", 1}, {"carl@example.org", "carl@example.org", 1},
        {"dee@example.org", "dee@example.org", 1}, {"Eve", "eve@example.org", 1}, {"Fay", "fay@example.org", 3}};
    EXPECT_EQ(Recipients(m), expected);
    // The display texts work the other way round from the recipient rows: a group shows its name
    // and not its members, so "Team;" stands for Dee and Eve, and the empty group still appears in
    // the Cc text. Each entry is followed by a semicolon, the last one too.
    EXPECT_EQ(Str(m, 0x0E04001F), "Bob;carl@example.org;Team;");
    EXPECT_EQ(Str(m, 0x0E03001F), "undisclosed-recipients;");
    EXPECT_EQ(Str(m, 0x0E02001F), "Fay;");

    // Without Sender the From entry stands for the sender too.
    const auto plain = t.Convert(Mail(""));
    EXPECT_EQ(Str(plain, 0x0C1A001F), "Ann");
    // Mail writes no Delivered-To header, and this property must then be left out instead of being
    // written empty.
    EXPECT_FALSE(Bag(plain).prop_exists(0x003F0102));
}

// A display name of encoded words that decode to a comma is one name: From, Sender and Reply-To
// are read as the recipients are, not split at the decoded comma.
TEST(GMimeToPST, EncodedNamesWithACommaKeepTheirAddress)
{
    TargetFile t;
    // In Q encoding =2C is a comma and an underscore is a space. If the header were decoded first
    // and split afterwards, "Dupont" and "Sales" would become two entries and the address would go
    // to the second one alone.
    const std::string name = "=?UTF-8?Q?H=C3=A9l=C3=A8ne_Dupont=2C_Sales?=";
    const std::string decoded = "H\xC3\xA9l\xC3\xA8ne Dupont, Sales";
    // Sender uses the B encoding for the same case: its word decodes to "Lee, Sam". Reply-To adds
    // a second, plain address, so a true separator comma stands beside the encoded one.
    const auto m = t.Convert("From: " + name + " <helene@example.org>\nSender: =?UTF-8?B?TGVlLCBTYW0=?= <sam@example.org>\n"
                             "Reply-To: " + name + " <reply@example.org>, list@example.org\n"
                             "To: " + name + " <to@example.org>\nSubject: S\n\nbody\n");
    EXPECT_EQ(Str(m, 0x0042001F), decoded);
    EXPECT_EQ(Str(m, 0x0065001F), "helene@example.org");
    EXPECT_EQ(Bag(m).read_variable_value(0x00410102),
              pstsdk::MakeOneOffEntryId(W(decoded), u"SMTP", u"helene@example.org"));
    EXPECT_EQ(Str(m, 0x0C1A001F), "Lee, Sam");
    EXPECT_EQ(Str(m, 0x0C1F001F), "sam@example.org");
    // Entries are joined with a semicolon, so the comma inside the decoded name cannot be taken
    // for a separator.
    EXPECT_EQ(Str(m, 0x0050001F), decoded + ";list@example.org");
    EXPECT_EQ(Str(m, 0x3FFC001F), "reply@example.org;list@example.org");
    EXPECT_EQ(Recipients(m), (std::vector<Recipient>{{decoded, "to@example.org", 1}}));
}

TEST(GMimeToPST, ReplyToNamesAddressesAndEntries)
{
    TargetFile t;
    const auto m = t.Convert(Mail("Reply-To: Ann <ann@example.org>, list@example.org\n"));
    // Here the semicolon only separates, with none after the last name, unlike the To, Cc and Bcc
    // display texts. An entry without a name is listed by its address, so both lists keep the same
    // number of entries in the same order.
    EXPECT_EQ(Str(m, 0x0050001F), "Ann;list@example.org");
    EXPECT_EQ(Str(m, 0x3FFC001F), "ann@example.org;list@example.org");
    const auto first = pstsdk::MakeOneOffEntryId(u"Ann", u"SMTP", u"ann@example.org");
    const auto second = pstsdk::MakeOneOffEntryId(u"list@example.org", u"SMTP", u"list@example.org");
    EXPECT_EQ(Bag(m).read_variable_value(0x004F0102), mimeprops::BuildFlatEntryList({first, second}));
    // The comparison above uses the program's own list builder, so these lines check the layout
    // without it: the first byte is the low byte of the entry count, 2, and padding keeps the
    // total a multiple of four.
    const auto flat = Bag(m).read_variable_value(0x004F0102);
    ASSERT_GE(flat.size(), 12u);
    EXPECT_EQ(flat[0], 2);
    EXPECT_EQ(flat.size() % 4, 0u);

    const auto empty = t.Convert(Mail("Reply-To: \n"));
    EXPECT_FALSE(Bag(empty).prop_exists(0x0050001F));
    // An empty Reply-To still writes the entry list: eight zero bytes, that is a count of 0 and a
    // size of 0. The name list is left out.
    EXPECT_EQ(Bag(empty).read_variable_value(0x004F0102), std::vector<uint8_t>(8, 0));
}

TEST(GMimeToPST, Bodies)
{
    TargetFile t;
    // The only part is an attachment, so neither body property may exist. The code page is written
    // all the same: 65001 is UTF-8.
    const auto none = t.Convert(Mail("", "Content-Type: application/octet-stream\nContent-Disposition: attachment\n\nxx\n"));
    EXPECT_FALSE(Bag(none).prop_exists(kBody));
    EXPECT_FALSE(Bag(none).prop_exists(kHtml));
    EXPECT_EQ(Bag(none).read_4byte_value(0x3FDE0003), 65001u);
    EXPECT_EQ(Bag(none).read_1byte_value(0x0E1F000B) & 0xFF, 0u);

    // An HTML-only message gets a plain body derived from the HTML, searched for its words because
    // the exact spacing is not the point here. The HTML itself is stored byte for byte, with its
    // bare newline.
    const auto html = t.Convert(Mail("", "Content-Type: text/html\n\n<p>Hello <b>there</b></p>\n"));
    EXPECT_NE(Str(html, kBody).find("Hello there"), std::string::npos) << Str(html, kBody);
    EXPECT_EQ(Text(Bag(html).read_variable_value(kHtml)), "<p>Hello <b>there</b></p>\n");

    // Byte E9 is é in ISO-8859-1 and comes back as C3 A9 in UTF-8. The plain body also has its LF
    // line ends turned into CRLF, which the HTML body above does not.
    const auto text = t.Convert(Mail("", "Content-Type: text/plain; charset=iso-8859-1\n\ncaf\xE9\nline\n"));
    EXPECT_EQ(Str(text, kBody), "caf\xC3\xA9\r\nline\r\n");

    // Enriched text is turned into an HTML body; only the word is checked, not the markup around
    // it.
    const auto enriched = t.Convert(Mail("", "Content-Type: text/enriched\n\n<bold>Hi</bold>\n"));
    EXPECT_NE(Text(Bag(enriched).read_variable_value(kHtml)).find("Hi"), std::string::npos);

    // An RTF body part stays with the message as an attachment instead of failing it.
    const auto rtf = t.Convert(Mail("", "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                                        "plain\n--b\nContent-Type: text/rtf\n\n{\\rtf1 hi}\n--b--\n"));
    // There is no line end after "plain" because in a multipart the newline before a boundary line
    // belongs to the boundary and not to the part.
    EXPECT_EQ(Str(rtf, kBody), "plain");
    const auto atts = Attachments(rtf);
    ASSERT_EQ(atts.size(), 1u);
    EXPECT_EQ(AttStr(atts[0], kAttachMimeTag), "text/rtf");
    EXPECT_EQ(Text(atts[0]->get_property_bag().read_variable_value(kAttachData)), "{\\rtf1 hi}");
}

// Header lines only, without the closing blank line, so each use can add its own Content-ID and
// disposition. The content used with it, aGVsbG8=, is base64 for "hello".
const std::string kImage = "Content-Type: image/png\nContent-Transfer-Encoding: base64\n";

TEST(GMimeToPST, AttachmentsAndContentIds)
{
    TargetFile t;
    // The HTML asks for cid:Used@X while the part is labelled used@x, so the match has to ignore
    // letter case. Of the other two images no HTML mentions either; they differ in disposition,
    // one an attachment and one inline. The PDF has its name only in Content-Type, in raw UTF-8.
    const auto m = t.Convert(Mail(
        "", "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/related; boundary=r\n\n"
            "--r\nContent-Type: text/html\n\n<img src=\"cid:Used@X\">\n"
            "--r\n" + kImage + "Content-ID: <used@x>\nContent-Disposition: attachment; filename=a.png\n\naGVsbG8=\n"
            "--r\n" + kImage + "Content-ID: <unused@x>\nContent-Disposition: attachment; filename=b.png\n\naGVsbG8=\n"
            "--r\n" + kImage + "Content-ID: <unused2@x>\nContent-Disposition: INLINE\nContent-Location: http://x/c.png\n\naGVsbG8=\n"
            "--r--\n--m\nContent-Type: application/pdf; name=\"r\xC3\xA9sum\xC3\xA9.pdf\"\nContent-Disposition: attachment\n\n%PDF\n--m--\n"));
    const auto atts = Attachments(m);
    ASSERT_EQ(atts.size(), 4u);
    // Inline parts first, then attachments in order.
    EXPECT_EQ(AttStr(atts[0], kAttachContentId), "unused2@x");
    // INLINE in capitals must still be recognised as inline: it is what puts this part first and
    // keeps its content id although no HTML refers to it.
    EXPECT_EQ(AttStr(atts[0], kAttachContentLocation), "http://x/c.png");
    EXPECT_EQ(AttStr(atts[1], kAttachLongFilename), "a.png");
    // The id is stored in the part's own spelling, without the angle brackets, not in the spelling
    // of the HTML reference.
    EXPECT_EQ(AttStr(atts[1], kAttachContentId), "used@x");
    EXPECT_EQ(Text(atts[1]->get_property_bag().read_variable_value(kAttachData)), "hello");
    EXPECT_EQ(AttStr(atts[2], kAttachLongFilename), "b.png");
    // An attachment that no HTML refers to loses its content id.
    EXPECT_EQ(AttStr(atts[2], kAttachContentId), "<none>");
    EXPECT_EQ(AttStr(atts[3], kAttachLongFilename), "r\xC3\xA9sum\xC3\xA9.pdf");
    EXPECT_EQ(AttStr(atts[3], kDisplayName), "r\xC3\xA9sum\xC3\xA9.pdf");
    EXPECT_EQ(AttStr(atts[3], kAttachMimeTag), "application/pdf");
}

// Wraps inner in depth messages, each with a short text part and the previous result as
// message/rfc822. The outermost is "level 0" and the one around inner is level depth-1: Nested(2,
// x) first builds "level 1" around x, then "level 0" around that. Each layer has its own boundary
// number, so an inner boundary does not end an outer part.
std::string Nested(int depth, const std::string& inner)
{
    std::string text = inner;
    for (int i = 0; i < depth; ++i)
        text = "From: l" + std::to_string(depth - i) + "@example.org\nSubject: level " + std::to_string(depth - i - 1) +
               "\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" + std::to_string(i) +
               "\nContent-Type: text/plain\n\nouter\n--b" + std::to_string(i) +
               "\nContent-Type: message/rfc822\n\n" + text + "\n--b" + std::to_string(i) + "--\n";
    return text;
}

TEST(GMimeToPST, AttachedMessagesBecomeEmbeddedMessagesWithTheirOwnContentIds)
{
    TargetFile t;
    // The inner message's image is referenced only by its own HTML: it keeps its content id.
    const std::string inner =
        "From: in@example.org\nTo: x@example.org\nSubject: inner\nContent-Type: multipart/related; boundary=r\n\n"
        "--r\nContent-Type: text/html\n\n<img src=\"cid:pic@in\">\n--r\n" + kImage +
        "Content-ID: <pic@in>\nContent-Disposition: attachment; filename=p.png\n\naGVsbG8=\n--r--\n";
    // The chain is outer message, "level 0", "inner", image. The outer HTML has no cid reference,
    // so an implementation that looked for references only there would drop the image's id.
    const auto m = t.Convert(Mail("", "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: text/html\n\n<p>out</p>\n"
                                      "--o\nContent-Type: message/rfc822\n\n" + Nested(1, inner) + "\n--o--\n"));
    auto atts = Attachments(m);
    ASSERT_EQ(atts.size(), 1u);
    // Attach method 5 marks an embedded message, and 1 a file stored by value. The text part
    // beside it became the body and is not counted among the attachments.
    EXPECT_EQ(atts[0]->get_property_bag().read_4byte_value(kAttachMethod), 5u);
    const auto level1 = atts[0]->open_as_message();
    EXPECT_EQ(Str(level1, kSubject), "level 0");
    EXPECT_EQ(Str(level1, kMessageClass), "IPM.Note");
    atts = Attachments(level1);
    ASSERT_EQ(atts.size(), 1u);
    const auto level2 = atts[0]->open_as_message();
    EXPECT_EQ(Str(level2, kSubject), "inner");
    EXPECT_EQ(Recipients(level2), (std::vector<Recipient>{{"x@example.org", "x@example.org", 1}}));
    atts = Attachments(level2);
    ASSERT_EQ(atts.size(), 1u);
    // The id survives because the references are looked up in the HTML of the message that holds
    // the image.
    EXPECT_EQ(AttStr(atts[0], kAttachContentId), "pic@in");

    // An attached signed message is an S/MIME embedded message.
    const auto outer = t.Convert(Mail("", "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: text/plain\n\nx\n"
                                          "--o\nContent-Type: message/rfc822\n\nFrom: s@example.org\nSubject: signed inside\n"
                                          "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=s\n\n"
                                          "--s\nContent-Type: text/plain\n\nt\n--s\nContent-Type: application/pkcs7-signature\n\nAA==\n--s--\n"
                                          "\n--o--\n"));
    atts = Attachments(outer);
    ASSERT_EQ(atts.size(), 1u);
    const auto signedInside = atts[0]->open_as_message();
    EXPECT_EQ(Str(signedInside, kMessageClass), "IPM.Note.SMIME.MultipartSigned");
    ASSERT_EQ(Attachments(signedInside).size(), 1u);
    // Even two levels down, the signed message keeps its whole signed entity as a single file, and
    // its signature part is not listed on its own.
    EXPECT_EQ(AttStr(Attachments(signedInside)[0], kAttachLongFilename), "SMIME.p7m");
}

TEST(GMimeToPST, MessagesThatCannotBeEmbeddedAreKeptAsFiles)
{
    TargetFile t;
    // Base64 bytes that are no message: kept as a file with the name readers open it by.
    // Empty encoded content gives GMime nothing to build a message of: kept as a file under a
    // name readers open.
    for (const char* encoding : {"Content-Transfer-Encoding: base64\n"}) {
        SCOPED_TRACE(encoding);
        const auto broken =
            t.Convert(Mail("", std::string("Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: text/plain\n\nx\n"
                                           "--o\nContent-Type: message/rfc822\n") + encoding + "\n\n--o--\n"));
        const auto atts = Attachments(broken);
        ASSERT_EQ(atts.size(), 1u);
        EXPECT_EQ(AttStr(atts[0], kAttachLongFilename), "message.eml");
        EXPECT_EQ(AttStr(atts[0], kAttachMimeTag), "message/rfc822");
        // Method 1: the part is stored as an ordinary file, so it is not lost although no embedded
        // message could be made of it.
        EXPECT_EQ(atts[0]->get_property_bag().read_4byte_value(kAttachMethod), 1u);
    }
    // Declared outside the loop below because the attachments of the deepest message are examined
    // after the loop ends.
    std::vector<std::shared_ptr<pstsdk::attachment>> atts;

    // Forty levels: 32 embedded messages, the rest of the chain one file in the deepest.
    const auto deep = t.Convert(Nested(40, "From: z@example.org\nSubject: bottom\n\nz\n"));
    // Follows the chain down one embedded message at a time until an attachment is not an embedded
    // message. The ASSERT demands exactly one attachment per level, so a broken chain ends the
    // test there instead of indexing an empty list.
    auto current = deep;
    int levels = 0;
    for (;;) {
        atts = Attachments(current);
        ASSERT_EQ(atts.size(), 1u) << levels;
        if (atts[0]->get_property_bag().read_4byte_value(kAttachMethod) != 5)
            break;
        current = atts[0]->open_as_message();
        ++levels;
    }
    // Traced: the top message is level 0, and the 32 embedded ones are levels 1 to 32. The next,
    // level 33, would pass the cap, so it is stored as a file whose text still holds levels 33 to
    // 39 and the bottom message.
    EXPECT_EQ(levels, 32);
    EXPECT_EQ(AttStr(atts[0], kAttachMimeTag), "message/rfc822");
    const std::string rest = Text(atts[0]->get_property_bag().read_variable_value(kAttachData));
    EXPECT_NE(rest.find("Subject: level 33"), std::string::npos);
    EXPECT_NE(rest.find("Subject: bottom"), std::string::npos);
}

// A converter whose embedded messages fail: the outer message answers 2 and still holds its other parts.
class FailingEmbedded : public GMimeToPSTMessageConverter {
public:
    using GMimeToPSTMessageConverter::GMimeToPSTMessageConverter;
    // The embedding depth is 0 for the message in the folder and above 0 for one inside an
    // attachment. So the outer message takes the normal path, while an embedded one throws before
    // anything of it is written.
    int ConvertPlainMessage(GMimeMessage* message, const MessagePartSet& parts,
                            const std::shared_ptr<pstsdk::message>& target) override
    {
        if (target->get_embedding_depth() > 0)
            throw std::runtime_error("cannot write");
        return GMimeToPSTMessageConverter::ConvertPlainMessage(message, parts, target);
    }
};

TEST(GMimeToPST, APartThatCannotBeWrittenFailsTheMessage)
{
    TargetFile t;
    // The part that fails stands between the body text and a zip file. The expected answer is 2,
    // yet ConvertWith saves the message anyway, so the checks after it can see what the converter
    // had written.
    const auto m = t.ConvertWith(
        Mail("", "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: text/plain\n\nx\n--o\n"
                 "Content-Type: message/rfc822\n\nSubject: in\n\ny\n--o\nContent-Type: application/zip\n"
                 "Content-Disposition: attachment; filename=z.zip\n\nPK\n--o--\n"),
        2, [&](GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target) {
            FailingEmbedded converter(*t.file);
            return converter.Convert(message, target, true);
        });
    EXPECT_EQ(Str(m, kSubject), "S");
    EXPECT_GE(Attachments(m).size(), 1u);
    // A null source message is answered with 2, the same as a failed conversion, and not with a
    // crash.
    EXPECT_EQ(GMimeToPSTMessageConverter(*t.file).Convert(nullptr, m, true), 2);
}

// What pypff reads of the messages of the folder "Box": per message its subject, plain body,
// HTML body and attachment count, one line each, fields separated by tabs, texts in hex.
std::vector<std::vector<std::string>> ReadWithPypff(const TempDir& dir, const std::filesystem::path& pst)
{
    const auto script = dir / "bodies.py";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before python runs it. The texts are printed in hex because a body can hold
    // tabs and line ends, which would break the one-line-per-message format. A body that is
    // missing is printed as an empty field, and zero bytes at the end are removed.
    std::ofstream(script) << "import sys, pypff\n"
                             "f = pypff.file(); f.open(sys.argv[1])\n"
                             "root = f.get_root_folder()\n"
                             "def sub(folder, name):\n"
                             "    return [folder.get_sub_folder(i) for i in range(folder.number_of_sub_folders) if folder.get_sub_folder(i).name == name][0]\n"
                             "box = sub(sub(root, 'Top of Personal Folders'), 'Box')\n"
                             "for i in range(box.number_of_sub_messages):\n"
                             "    m = box.get_sub_message(i)\n"
                             "    plain = (m.plain_text_body or b'').rstrip(b'\\0')\n"
                             "    html = (m.html_body or b'').rstrip(b'\\0')\n"
                             "    print('%s\\t%s\\t%s\\t%d' % ((m.subject or '').encode('utf-8').hex(), plain.hex(), html.hex(), m.number_of_attachments))\n";
    const auto result = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(pst));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cut(line);
        // An empty text between two tabs still yields an empty field, and the last field is a
        // count and so not empty; a message without an HTML body therefore still gives four
        // fields.
        for (std::string field; std::getline(cut, field, '\t');) {
            // The first three fields are hex texts; the fourth, the attachment count, stays a
            // decimal string.
            if (fields.size() < 3) {
                std::string text;
                // Takes two digits per byte, so "4772" becomes "Gr"; the at + 1 test keeps a lone
                // last digit from being read as a pair.
                for (size_t at = 0; at + 1 < field.size(); at += 2)
                    text += char(std::stoi(field.substr(at, 2), nullptr, 16));
                field = text;
            }
            fields.push_back(field);
        }
        rows.push_back(fields);
    }
    return rows;
}

// A clear-signed message (S/MIME or OpenPGP) keeps its signed entity as the one attachment, and
// shows the text it signed as its bodies: readers that do not open the entity show it too.
TEST(GMimeToPST, SignedMessagesShowTheTextTheySigned)
{
    // Ends without a Subject and without a blank line, because each case adds its own subject and
    // then the Content-Type that opens its content.
    const std::string head = "From: Ann <ann@example.org>\nTo: bob@example.org\nMIME-Version: 1.0\n";
    struct Case {
        std::string subject;
        std::string content;  // the signed part(s), after the message's own headers
        std::string plain;
        std::string html;
    };
    // Whether an expected text ends in CRLF depends on the blank line before the boundary: the
    // last newline belongs to the boundary, so "b." with a blank line after it keeps one line end,
    // while "plain words" has none. In the second case =20 at a line's end is a real space that
    // must survive. Literals are split after \xB6 so that the following b is not read as a hex
    // digit.
    const std::vector<Case> cases = {
        {"smime qp",
         "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=s\n\n"
         "This is a cryptographically signed message in MIME format.\n\n--s\n"
         "Content-Type: text/plain; charset=utf-8; format=flowed\nContent-Transfer-Encoding: quoted-printable\n\n"
         "This is a test message from Alice to B=C3=B6b.\n\n--s\n"
         "Content-Type: application/pkcs7-signature; name=smime.p7s\nContent-Transfer-Encoding: base64\n"
         "Content-Disposition: attachment; filename=smime.p7s\n\nAAEC\n--s--\n",
         "This is a test message from Alice to B\xC3\xB6" "b.\r\n", ""},
        // OpenPGP's signature part has no disposition; a bad signature is still a signature part.
        {"pgp qp",
         "Content-Type: multipart/signed; micalg=pgp-sha1;\n\tprotocol=\"application/pgp-signature\";\n\tboundary=\"=-G\"\n\n"
         "--=-G\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\nThere was a day=20\na happy=20day\n\n"
         "--=-G\nContent-Type: application/pgp-signature; name=signature.asc\n\ninvalid\n\n--=-G--\n",
         "There was a day \r\na happy day\r\n", ""},
        // A signed alternative and a signed mixed message with a file: the bodies come out, the
        // file stays inside the signed entity.
        {"pgp alternative",
         "Content-Type: multipart/signed; micalg=pgp-sha256; protocol=\"application/pgp-signature\"; boundary=o\n\n"
         "--o\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/alternative; boundary=a\n\n"
         "--a\nContent-Type: text/plain\n\nplain words\n--a\nContent-Type: text/html\n\n<p>html words</p>\n--a--\n"
         "--m\nContent-Type: application/octet-stream; name=k.asc\nContent-Disposition: attachment; filename=k.asc\n\nkey\n--m--\n"
         "--o\nContent-Type: application/pgp-signature; name=signature.asc\n\nsig\n--o--\n",
         "plain words", "<p>html words</p>"},
        // Signed text beside an encrypted part: the text, not the encrypted part's "Version: 1".
        {"pgp signed and encrypted",
         "Content-Type: multipart/signed; micalg=pgp-sha256; protocol=\"application/pgp-signature\"; boundary=o\n\n"
         "--o\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nAdditional text\n"
         "--m\nContent-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=e\n\n"
         "--e\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n"
         "--e\nContent-Type: application/octet-stream; name=encrypted.asc\n\n-----BEGIN PGP MESSAGE-----\n--e--\n--m--\n"
         "--o\nContent-Type: application/pgp-signature; name=signature.asc\n\nsig\n--o--\n",
         "Additional text", ""},
    };
    // One file for all the cases, so the pypff run at the end finds exactly one row per case, in
    // this order.
    TargetFile t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        const auto m = t.Convert(head + "Subject: " + c.subject + "\n" + c.content);
        EXPECT_EQ(Str(m, kMessageClass), "IPM.Note.SMIME.MultipartSigned");
        EXPECT_EQ(Str(m, kBody), c.plain);
        // No HTML property and an empty one count as the same here, since the cases write "" for
        // both.
        EXPECT_EQ(Bag(m).prop_exists(kHtml) ? Text(Bag(m).read_variable_value(kHtml)) : "", c.html);
        const auto atts = Attachments(m);
        // One attachment in total: neither the signature part nor k.asc is listed separately, as
        // both stay inside the signed entity.
        ASSERT_EQ(atts.size(), 1u);
        EXPECT_EQ(AttStr(atts[0], kAttachMimeTag), "multipart/signed");
        EXPECT_EQ(Text(atts[0]->get_property_bag().read_variable_value(kAttachData)).rfind("Content-Type: multipart/signed", 0), 0u);
    }
    // The skip comes after the checks with our own reader, so without python only the second
    // reading is left out.
    if (!HaveTool("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const auto rows = ReadWithPypff(t.dir, t.path);
    // An ASSERT, because the loop below indexes rows by case number.
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].subject);
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_EQ(rows[i][0], cases[i].subject);
        EXPECT_EQ(rows[i][1], cases[i].plain);
        EXPECT_EQ(rows[i][2], cases[i].html);
        EXPECT_EQ(rows[i][3], "1");
    }
}

// A text part whose charset no converter knows is read as well as it can be, and the run's log
// and the program's log say which charset it named and what it was read as.
TEST(GMimeToPST, ABodyInAnUnknownCharsetIsReadAndNamed)
{
    struct Case {
        std::string subject;
        std::string part;
        std::string body;
        std::string logged;  // "" when nothing is to be said
    };
    // The literal is split after \x9F so that the e is not taken as a third hex digit. The euro
    // sign is not in ISO-8859-1 and takes three bytes in UTF-8, so it shows up a wrong guess about
    // the charset.
    const std::string greeting = "Gr\xC3\xBC\xC3\x9F" "e, Welt \xE2\x82\xAC\r\n";
    // The first two parts hold the same text in the two byte orders. The big-endian bytes begin 00
    // 47 00 72 with no mark, so only the pattern of zero bytes tells the order; the little-endian
    // ones begin FF FE 47 00. The third has a lone E9, which is not valid UTF-8, and is read as
    // windows-1252. The last uses the same byte with a known charset, and nothing may be logged.
    const std::vector<Case> cases = {
        // base64 of the greeting in UTF-16BE, as a client labelled it.
        {"be", "Content-Type: text/plain; charset=BadCharset\nContent-Transfer-Encoding: base64\n\n"
               "AEcAcgD8AN8AZQAsACAAVwBlAGwAdAAgIKwADQAK\n",
         greeting, "names the charset \"BadCharset\", which is not known: it was read as UTF-16BE"},
        // The same in UTF-16LE behind its byte-order mark.
        {"le", "Content-Type: text/plain; charset=x-unheard-of\nContent-Transfer-Encoding: base64\n\n"
               "//5HAHIA/ADfAGUALAAgAFcAZQBsAHQAIACsIA0ACgA=\n",
         greeting, "names the charset \"x-unheard-of\", which is not known: it was read as UTF-16LE"},
        {"latin", "Content-Type: text/plain; charset=BadCharset\nContent-Transfer-Encoding: 8bit\n\ncaf\xE9\n",
         "caf\xC3\xA9\r\n", "names the charset \"BadCharset\", which is not known: it was read as windows-1252"},
        {"known", "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n\ncaf\xE9\n",
         "caf\xC3\xA9\r\n", ""},
    };
    TargetFile t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        // A fresh logger and capture for each case, so the line counts below belong to this
        // message alone.
        auto runLog = std::make_shared<LineLogger>();
        LogCapture capture(500);
        const auto m = t.ConvertWith("From: a@example.org\nSubject: " + c.subject + "\nMIME-Version: 1.0\n" + c.part, 0,
                                     [&](GMimeMessage* parsed, const std::shared_ptr<pstsdk::message>& target) {
                                         // The run's log goes in as the converter's second
                                         // argument; the other tests leave it out.
                                         GMimeToPSTMessageConverter converter(*t.file, runLog);
                                         return converter.Convert(parsed, target, true);
                                     });
        EXPECT_EQ(Str(m, kBody), c.body);
        if (c.logged.empty()) {
            EXPECT_TRUE(runLog->lines.empty());
            EXPECT_EQ(capture.Text().find("charset"), std::string::npos) << capture.Text();
        } else {
            // Exactly one line per message, and the ASSERT also guards the index below. The run's
            // log is compared as a whole line, the program's log only for the part that names the
            // charset.
            ASSERT_EQ(runLog->lines.size(), 1u);
            EXPECT_EQ(runLog->lines[0], "[Info] The text body " + c.logged + " and may not read as it was written");
            EXPECT_NE(capture.Text().find(c.logged), std::string::npos) << capture.Text();
        }
    }
    if (!HaveTool("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const auto rows = ReadWithPypff(t.dir, t.path);
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rows[i][1], cases[i].body) << cases[i].subject;
}

TEST(GMimeToPST, SignedAndEncryptedMessagesKeepTheirSMIMEEntity)
{
    TargetFile t;
    // X-Top stands between the Content-Type and the blank line, so it is a header of the message
    // and not of the signed content; the checks below want it kept out of the stored entity.
    const auto signedMessage = t.Convert(
        "From: a@example.org\nTo: b@example.org\nSubject: signed\nMIME-Version: 1.0\n"
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=s\n"
        "X-Top: hidden\n\n--s\nContent-Type: text/plain\n\nsigned text\n--s\n"
        "Content-Type: application/pkcs7-signature; name=smime.p7s\nContent-Transfer-Encoding: base64\n\nAAEC\n--s--\n");
    EXPECT_EQ(Str(signedMessage, kMessageClass), "IPM.Note.SMIME.MultipartSigned");
    EXPECT_EQ(Str(signedMessage, kBody), "signed text");
    EXPECT_EQ(Str(signedMessage, kSubject), "signed");
    auto atts = Attachments(signedMessage);
    ASSERT_EQ(atts.size(), 1u);
    EXPECT_EQ(AttStr(atts[0], kAttachLongFilename), "SMIME.p7m");
    EXPECT_EQ(AttStr(atts[0], kDisplayName), "SMIME.p7m");
    EXPECT_EQ(AttStr(atts[0], kAttachMimeTag), "multipart/signed");
    // The entity starts at its Content-Type header; the message's other headers, MIME-Version
    // among them, are not copied into it.
    const std::string entity = Text(atts[0]->get_property_bag().read_variable_value(kAttachData));
    EXPECT_EQ(entity.rfind("Content-Type: multipart/signed", 0), 0u) << entity;
    EXPECT_EQ(entity.find("X-Top"), std::string::npos);
    EXPECT_EQ(entity.find("MIME-Version"), std::string::npos);
    // Visits each LF in the entity and demands a CR before it: the input here uses bare LF, while
    // the stored entity must have CRLF throughout.
    for (size_t at = entity.find('\n'); at != std::string::npos; at = entity.find('\n', at + 1))
        ASSERT_EQ(entity[at - 1], '\r') << at;

    const std::string type = "application/x-pkcs7-mime; smime-type=enveloped-data; name=\"mail.p7m\"";
    const auto encrypted = t.Convert("From: a@example.org\nSubject: sealed\nContent-Type: " + type +
                                     "\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=mail.p7m\n\nAAECAw==\n");
    EXPECT_EQ(Str(encrypted, kMessageClass), "IPM.Note.SMIME");
    // This property is named by a string instead of a number. It holds the message's full
    // Content-Type value with its parameters, so smime-type and name can be read without opening
    // the attachment.
    const uint16_t ct = t.file->get_name_id_map()->lookup(pstsdk::named_prop(mimeprops::kInternetHeaders, u"content-type"));
    EXPECT_EQ(Str(encrypted, uint32_t(ct) << 16 | 0x1F), type);
    atts = Attachments(encrypted);
    ASSERT_EQ(atts.size(), 1u);
    EXPECT_EQ(AttStr(atts[0], kAttachLongFilename), "mail.p7m");
    EXPECT_EQ(AttStr(atts[0], kAttachMimeTag), "application/x-pkcs7-mime");
    // The base64 is decoded before storing: AAECAw== is the four bytes 0, 1, 2, 3. This differs
    // from the signed case, where the attachment is the MIME text with its headers.
    EXPECT_EQ(atts[0]->get_property_bag().read_variable_value(kAttachData), (std::vector<uint8_t>{0, 1, 2, 3}));

    // Without a name in the headers the attachment is called "smime.p7m" in lower case, while a
    // signed entity is called "SMIME.p7m".
    const auto unnamed = t.Convert("From: a@example.org\nContent-Type: application/pkcs7-mime\n\nraw\n");
    ASSERT_EQ(Attachments(unnamed).size(), 1u);
    EXPECT_EQ(AttStr(Attachments(unnamed)[0], kAttachLongFilename), "smime.p7m");
}

// The e-mail items reach the converter through the registration point; unregistered, or without
// a file, it answers 2.
TEST(GMimeToPST, EmailItemsConvertThroughTheRegistration)
{
    TargetFile t;
    const std::string text = Mail("");
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    // Must run before the item is converted, because the item finds the converter through this
    // registration.
    RegisterConverters();
    // The callback ignores the parsed message it is given and lets the e-mail item work from the
    // raw bytes, so the result depends on the item's own parsing. ConvertWith still supplies the
    // target and does the saving.
    const auto m = t.ConvertWith(text, 0, [&](GMimeMessage*, const std::shared_ptr<pstsdk::message>& target) {
        EMLEmailAsset asset(bytes, 0);
        // The call without a file comes first and on the same target. The conversion after it must
        // still succeed, and the single recipient checked at the end shows that the refused call
        // added none.
        EXPECT_EQ(asset.ConvertToPSTMessage(*target, nullptr, nullptr, nullptr), 2);
        return asset.ConvertToPSTMessage(*target, t.file, nullptr, nullptr);
    });
    EXPECT_EQ(Str(m, kSubject), "S");
    EXPECT_EQ(Recipients(m).size(), 1u);
}

}  // namespace gmimetopsttest
