/*
 * Checks what email, contact and calendar assets report about Outlook messages and what their
 * conversions write or refuse, along with the parser for reply recipients. Small builders compose
 * a message as JSON text, the fixture loads it into the simulated Outlook and hands back the
 * asset, and the tests read that asset through its public interface. Other builders lay out the
 * binary reply list byte by byte, which is then either given to the parser directly or embedded in
 * a message as hex. One test swaps the process-wide card converters for its own functions and has
 * to put them back.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/files/SafeFileNames.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "sources/mapi/MAPIAssets.h"
#include "sources/mapi/MAPICardConversions.h"
#include "sources/mapi/MAPIReplyRecipients.h"
#include "streams/ContainerData.h"
#include "tests/sources/mapi/OutlookStoreFixture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

using MAPIAssets = VelmoorTest::OutlookStoreTest;

// 2024-03-01T09:15:30Z and a day later.
constexpr int64_t kSubmitted = 1709284530;
// A day is 86400 seconds, so this equals 2024-03-02T09:15:30Z and the next constant
// 2024-03-03T09:15:30Z, the same instants that the tests write as text.
constexpr int64_t kDelivered = kSubmitted + 86400;
constexpr int64_t kModified = kSubmitted + 2 * 86400;

// The value is pasted in as raw JSON: numbers go in bare, while text and hex need their own quotes
// from the caller.
std::string Prop(const std::string& tag, const std::string& value)
{
    return R"({"tag": ")" + tag + R"(", "value": )" + value + "}";
}

// Adds the quotes but escapes nothing, so the text must not contain a quote or a backslash.
// Text("0x0037001F", "Hello") gives {"tag": "0x0037001F", "value": "Hello"}.
std::string Text(const std::string& tag, const std::string& text)
{
    return Prop(tag, "\"" + text + "\"");
}

// The result must go on ending in the object's closing brace, because the attachment test strips
// that one character to append a further key.
std::string Message(const std::vector<std::string>& props, const std::vector<std::string>& recipients = {})
{
    std::string json = R"({"properties": [)";
    for (size_t k = 0; k < props.size(); ++k)
        json += (k ? "," : "") + props[k];
    json += R"(], "recipients": [)";
    for (size_t k = 0; k < recipients.size(); ++k)
        json += (k ? "," : "") + recipients[k];
    return json + "]}";
}

// The row number and the recipient type go in as properties of their own, ahead of the ones passed
// in. The types are MAPI's: 1 for To, 2 for Cc and 3 for Bcc.
std::string Recipient(int row, int type, const std::vector<std::string>& props)
{
    std::string json = R"({"properties": [)" + Prop("0x30000003", std::to_string(row)) + "," +
                       Prop("0x0C150003", std::to_string(type));
    for (const auto& prop : props)
        json += "," + prop;
    return json + "]}";
}

std::vector<std::string> Texts(const std::vector<EmailAddressEntry>& entries)
{
    std::vector<std::string> texts;
    for (const auto& entry : entries)
        texts.push_back(std::to_string(entry.kind) + " " + DraveneStringUtilities::WideToUTF8(entry.address));
    return texts;
}

// A Unicode one-off entry id: 24 bytes of flags, provider and version, then the strings.
std::vector<uint8_t> OneOff(const std::vector<std::u16string>& strings)
{
    std::vector<uint8_t> entry(24, 0);
    // Bytes 22 and 23 together are a little-endian 0x8000, the flag that marks the strings as
    // two-byte Unicode.
    entry[22] = 0x00;
    entry[23] = 0x80;
    for (const auto& text : strings) {
        for (char16_t c : text) {
            entry.push_back(static_cast<uint8_t>(c));
            entry.push_back(static_cast<uint8_t>(c >> 8));
        }
        // Each string ends in a two-byte zero, so an empty one still takes up 2 bytes and keeps
        // its place among the three.
        entry.push_back(0);
        entry.push_back(0);
    }
    return entry;
}

// Lowest byte first: 74, which is 0x4A, becomes 4A 00 00 00.
void PutLE32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// A FLATENTRYLIST of the entries, each padded to 4 bytes; `count` overrides the entry count.
std::vector<uint8_t> FlatList(const std::vector<std::vector<uint8_t>>& entries, int64_t count = -1)
{
    // The body is built ahead of the list because the list's header has to state the body's size.
    std::vector<uint8_t> body;
    for (const auto& entry : entries) {
        // The byte count leaves the padding out. An entry of 74 bytes is announced as 74, takes 78
        // with its count and is then padded to 80.
        PutLE32(body, static_cast<uint32_t>(entry.size()));
        body.insert(body.end(), entry.begin(), entry.end());
        // Alignment is measured from the start of the body. The header in front of it is 8 bytes
        // long, so positions aligned here stay aligned in the finished list.
        while (body.size() % 4)
            body.push_back(0);
    }
    std::vector<uint8_t> list;
    // Only the claimed number changes with an override; the entries written stay the same. The
    // parameter is 64 bits wide so that 0xFFFFFFFF can be claimed and still differ from the -1
    // that means no override.
    PutLE32(list, static_cast<uint32_t>(count < 0 ? entries.size() : count));
    PutLE32(list, static_cast<uint32_t>(body.size()));
    list.insert(list.end(), body.begin(), body.end());
    return list;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

TEST_F(MAPIAssets, EmailDisplayTextDatesAndFileNameFollowTheTimesTheMessageHas)
{
    // The three times lie a day apart, so a getter that reads the wrong property returns a visibly
    // different number.
    const std::string submit = Text("0x00390040", "2024-03-01T09:15:30Z");
    const std::string deliver = Text("0x0E060040", "2024-03-02T09:15:30Z");
    const std::string modify = Text("0x30080040", "2024-03-03T09:15:30Z");
    const std::string subject = Text("0x0037001F", "Hello");
    // Made with the formatter the display text is expected to use, so the cases test which time is
    // shown and not how a date is spelled.
    const std::u16string date = Utilities::FormatDisplayDateTime(kSubmitted, nullptr, true);
    // The fallbacks differ by use. The sent date goes from submit to modification to delivery, the
    // received date from delivery to submit, while the Date line and the file name use the submit
    // time alone. With just delivery and modification times, sent is kModified, received is
    // kDelivered, the Date line stays blank and the file name gets time 0.
    struct Case {
        const char* what;
        std::vector<std::string> props;
        std::u16string display;
        int64_t sent;
        int64_t received;
        int64_t nameTime;
    } cases[] = {
        {"every time, a named sender with an address",
         {Text("0x0C1A001F", "Ann"), Text("0x0C1F001F", "ann@example.org"), submit, deliver, modify, subject},
         u"From : Ann <ann@example.org>\r\nDate : " + date + u"\r\nSubject : Hello", kSubmitted, kDelivered, kSubmitted},
        {"an empty sender address",
         {Text("0x0C1A001F", "Ann"), Text("0x0C1F001F", ""), submit, subject},
         u"From : Ann\r\nDate : " + date + u"\r\nSubject : Hello", kSubmitted, kSubmitted, kSubmitted},
        {"no submit time: the modification time, then delivery",
         {Text("0x0C1A001F", "Ann"), deliver, modify, subject},
         u"From : Ann\r\nDate : \r\nSubject : Hello", kModified, kDelivered, 0},
        {"only a delivery time", {deliver, subject}, u"From : \r\nDate : \r\nSubject : Hello", kDelivered, kDelivered, 0},
        {"no time at all", {subject}, u"From : \r\nDate : \r\nSubject : Hello", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // None of these messages has a message class property, and they still have to load as
        // email.
        auto asset = LoadOne(Message(c.props));
        auto mail = std::dynamic_pointer_cast<IEmailAsset>(asset);
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->GetAssetType(), AssetTypeEmail);
        EXPECT_EQ(mail->GetFlags(), 0);
        EXPECT_EQ(DraveneStringUtilities::WideToUTF8(mail->GetDisplayName()), DraveneStringUtilities::WideToUTF8(c.display));
        EXPECT_EQ(mail->GetSentDate(), c.sent);
        EXPECT_EQ(mail->GetReceivedDate(), c.received);
        EXPECT_EQ(mail->GetSubject(), u"Hello");
        EXPECT_EQ(mail->GetSourcePath(), Utilities::MakeSafeFileName(u"Hello", c.nameTime));
    }
}

TEST_F(MAPIAssets, EmailIdSizeAttachmentNamesAndContent)
{
    // The middle attachment has content but no file name, so the names reported further down are
    // a.txt and b.pdf, with no blank between them.
    const std::string attachments = R"(, "attachments": [
        {"properties": [{"tag": "0x0E210003", "value": 0}, {"tag": "0x3704001F", "value": "a.txt"},
                        {"tag": "0x37050003", "value": 1}, {"tag": "0x37010102", "value": "414243"}]},
        {"properties": [{"tag": "0x0E210003", "value": 1}, {"tag": "0x37050003", "value": 1},
                        {"tag": "0x37010102", "value": "44"}]},
        {"properties": [{"tag": "0x0E210003", "value": 2}, {"tag": "0x3704001F", "value": "b.pdf"},
                        {"tag": "0x37050003", "value": 1}, {"tag": "0x37010102", "value": "45"}]}]})";
    std::string json = Message({Text("0x0037001F", "Report"), Text("0x1035001F", "<id@example.org>"),
                                Prop("0x0E080003", "4096"), Text("0x001A001F", "IPM.Note"),
                                Text("0x1000001F", "Body text")});
    // Removes the message's closing brace; the attachments text begins with a comma and brings its
    // own brace, which keeps the JSON well formed.
    json.pop_back();
    json += attachments;
    auto mail = std::dynamic_pointer_cast<IEmailAsset>(LoadOne(json));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->GetAssetId(), "<id@example.org>");
    // The size is the one the message states, not a count of what was loaded: this message holds
    // far less than 4096 bytes.
    EXPECT_EQ(mail->GetSize(), 4096u);
    EXPECT_EQ(mail->GetAttachmentNames(), (std::vector<std::u16string> {u"a.txt", u"b.pdf"}));
    auto eml = std::make_shared<DVByteVectorData>();
    EXPECT_EQ(mail->ConvertToEML(eml, nullptr, nullptr), 0);
    const std::string bytes(eml->Data()->begin(), eml->Data()->end());
    // Searching for fragments leaves header order and line layout free to change.
    EXPECT_NE(bytes.find("Subject: Report"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Body text"), std::string::npos);
    std::ostringstream mbox;
    // Refusals come in two forms. MBOX and MAPI conversion answer 2, with nothing written to the
    // MBOX stream, while XML conversion throws, so a caller has to be ready for both.
    EXPECT_EQ(mail->ConvertToMBOX(mbox, nullptr, nullptr), 2);
    EXPECT_TRUE(mbox.str().empty());
    EXPECT_EQ(mail->ConvertToMAPIMessage(nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_THROW(mail->ConvertToXML(mbox, nullptr, nullptr), std::runtime_error);
}

TEST_F(MAPIAssets, AddressesPreferSMTPInAnyCaseAndReportOnlyTheWantedKinds)
{
    const std::string reply = Hex(FlatList({OneOff({u"Desk", u"SMTP", u"desk@example.org"})}));
    // The recipients walk through the choice of address. Type SMTP, in either case, uses the plain
    // address even when row 1 offers another one. Type EX uses the separate SMTP properties, as
    // rows 3 and 4 do, and never shows its /o= address. With no address the name stands alone, as
    // in row 6, and row 5, with neither, is left out.
    const std::string json = Message(
        {Text("0x0042001F", "Boss"), Text("0x0065001F", "boss@example.org"), Text("0x0C1A001F", "Assistant"),
         Prop("0x004F0102", "\"" + reply + "\"")},
        {Recipient(1, 1, {Text("0x3001001F", "To Upper"), Text("0x3002001F", "SMTP"), Text("0x3003001F", "to@example.org"),
                          Text("0x39FE001F", "ignored@example.org")}),
         Recipient(2, 2, {Text("0x3001001F", "Cc Lower"), Text("0x3002001F", "smtp"), Text("0x3003001F", "cc@example.org")}),
         Recipient(3, 3, {Text("0x3001001F", "Bcc Exchange"), Text("0x3002001F", "EX"),
                          Text("0x3003001F", "/o=Org/cn=bcc"), Text("0x39FE001F", "bcc@example.org")}),
         Recipient(4, 1, {Text("0x3002001F", "EX"), Text("0x3003001F", "/o=Org/cn=cache"),
                          Text("0x403E001F", "cache@example.org")}),
         Recipient(5, 1, {Text("0x3002001F", "EX")}),
         Recipient(6, 1, {Text("0x3001001F", "Name Only"), Text("0x3002001F", "EX")})});
    auto mail = std::dynamic_pointer_cast<IEmailAsset>(LoadOne(json));
    ASSERT_TRUE(mail);
    EXPECT_EQ(Texts(mail->GetAddresses({AddressTo})),
              (std::vector<std::string> {"2 To Upper <to@example.org>", "2 cache@example.org", "2 Name Only"}));
    // The answer is grouped by kind and not by recipient row: rows 4 and 6 are of kind To, so they
    // come before the Cc of row 2.
    EXPECT_EQ(Texts(mail->GetAddresses({AddressFrom, AddressSender, AddressTo, AddressCc, AddressBcc, AddressReplyTo})),
              (std::vector<std::string> {"0 Boss <boss@example.org>", "1 Assistant", "2 To Upper <to@example.org>",
                                         "2 cache@example.org", "2 Name Only", "3 Cc Lower <cc@example.org>",
                                         "4 Bcc Exchange <bcc@example.org>", "5 Desk <desk@example.org>"}));
    // Asking for no kinds gives no addresses; it is not shorthand for all of them.
    EXPECT_TRUE(mail->GetAddresses({}).empty());
}

TEST(MAPIReplyRecipients, EntriesAreReadAtAlignedPositionsAndWhatDoesNotFitIsLeftOut)
{
    // 24 + 2 * (4 + 5 + 16) = 74 bytes: padded by 2.
    const auto ann = OneOff({u"Ann", u"SMTP", u"ann@example.org"});
    // 24 + 2 * (3 + 5 + 15) = 70 bytes, so this entry needs 2 bytes of padding as well.
    const auto bo = OneOff({u"Bo", u"SMTP", u"bo@example.org"});
    const auto nameOnly = OneOff({u"Name", u"SMTP", u""});
    const auto addressOnly = OneOff({u"", u"SMTP", u"x@example.org"});
    const auto twoStrings = OneOff({u"Two", u"SMTP"});
    // At 20 bytes it is shorter than the fixed 24-byte part of a one-off entry. The parser must
    // skip it and still reach the entry after it.
    std::vector<uint8_t> shortEntry(20, 0);

    std::vector<uint8_t> cbPastEnd = FlatList({ann});
    // Index 8 is the first byte after the two header fields, the low byte of the entry's count. It
    // turns 74 into 255, while only 76 bytes follow the count.
    cbPastEnd[8] = 0xFF;  // the entry's byte count claims more than the value holds
    // The last entry without its padding: the value ends right after its bytes.
    std::vector<uint8_t> lastUnpadded = FlatList({bo, ann});
    // For 74 bytes this drops (4 - 2) % 4 = 2 bytes. The outer remainder makes it 0 for an entry
    // that is already aligned. The header still states the padded size, so the parser has to
    // accept a value that is 2 bytes shorter than announced.
    lastUnpadded.resize(lastUnpadded.size() - ((4 - ann.size() % 4) % 4));
    // With over four billion entries claimed and one present, reading has to stop at the end of
    // the bytes, and the claimed count cannot be used to size anything.
    std::vector<uint8_t> hugeCount = FlatList({ann}, 0xFFFFFFFF);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"two entries, the first padded", FlatList({ann, bo}), {u"Ann <ann@example.org>", u"Bo <bo@example.org>"}},
        {"name only and address only", FlatList({nameOnly, addressOnly}), {u"Name", u"x@example.org"}},
        {"fewer than three strings, and an entry below the one-off minimum", FlatList({twoStrings, shortEntry, bo}),
         {u"Bo <bo@example.org>"}},
        {"a count larger than the value holds", hugeCount, {u"Ann <ann@example.org>"}},
        {"a byte count past the end", cbPastEnd, {}},
        {"the last entry's padding missing", lastUnpadded, {u"Bo <bo@example.org>", u"Ann <ann@example.org>"}},
        {"no header", std::vector<uint8_t>(7, 1), {}},
        {"header only, one entry claimed", FlatList({}, 1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly the value's size, so that a read past it is seen.
        std::vector<uint8_t> exact(c.bytes);
        exact.shrink_to_fit();
        // The shortest case has 7 bytes, one less than the header, so the parser must check the
        // length before it reads either header field.
        EXPECT_EQ(ParseReplyRecipientEntries(exact.empty() ? nullptr : exact.data(), exact.size()), c.texts);
    }
}

TEST_F(MAPIAssets, ContactAndCalendarItemsNameThemselvesAndRefuseWhatTheyCannotDo)
{
    const std::string start = Text("0x00600040", "2024-03-01T09:15:30Z");
    auto contact = std::dynamic_pointer_cast<IContactAsset>(
        LoadOne(Message({Text("0x3001001F", "Ann Example"), Prop("0x0E080003", "321"), Text("0x001A001F", "IPM.Contact")}),
                u"IPF.Contact"));
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->GetAssetType(), AssetTypeContact);
    EXPECT_EQ(contact->GetDisplayName(), u"\r\nContact\r\nName : Ann Example");
    EXPECT_EQ(contact->GetSourcePath(), Utilities::MakeSafeFileName(u"Ann Example", 0));
    // The id comes from the internet message id property, which this contact does not have.
    EXPECT_EQ(contact->GetAssetId(), "");
    EXPECT_EQ(contact->GetSize(), 321u);
    std::ostringstream out;
    EXPECT_EQ(contact->ConvertToXML(out, nullptr, nullptr), 2);
    EXPECT_EQ(contact->ConvertToMAPIMessage(nullptr, nullptr, nullptr, nullptr), 2);
    // A contact whose properties cannot be read converts to nothing.
    Outlook().FailNext(mapisim::Op::GetProps, MAPI_E_CALL_FAILED);
    EXPECT_EQ(contact->ConvertToVCF(out, 0, nullptr, nullptr), 2);
    // The stream also went through the XML attempt above, so this shows that neither refusal wrote
    // anything.
    EXPECT_TRUE(out.str().empty());

    // Without a start time the label stays and its value is blank, so the display text has the
    // same lines in both cases.
    const struct {
        const char* what;
        std::vector<std::string> props;
        std::u16string display;
    } events[] = {
        {"with a start", {Text("0x0037001F", "Standup"), start, Text("0x001A001F", "IPM.Appointment")},
         u"Calendar Event\r\nSubject : Standup\r\nStart Date : " +
             Utilities::FormatDisplayDateTime(kSubmitted, nullptr, false)},
        {"without a start", {Text("0x0037001F", "Standup"), Text("0x001A001F", "IPM.Appointment")},
         u"Calendar Event\r\nSubject : Standup\r\nStart Date : "},
    };
    for (const auto& event : events) {
        SCOPED_TRACE(event.what);
        auto calendar = std::dynamic_pointer_cast<ICalendarEventAsset>(LoadOne(Message(event.props), u"IPF.Appointment"));
        ASSERT_TRUE(calendar);
        EXPECT_EQ(calendar->GetAssetType(), AssetTypeCalendarEvent);
        EXPECT_EQ(calendar->GetDisplayName(), event.display);
        EXPECT_EQ(calendar->GetSourcePath(), Utilities::MakeSafeFileName(u"Standup", 0));
        try {
            // Never touched: the asset refuses before it looks at the target.
            alignas(64) unsigned char target[64] = {};
            calendar->ConvertToPSTAppointment(*reinterpret_cast<pstsdk::message*>(target), nullptr, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // The exception text names the class and method, so the two refusals of a calendar
            // item can be told apart.
            EXPECT_STREQ(error.what(), "MAPICalendarAsset::ConvertToPSTAppointment NOT implemented.");
        }
        try {
            calendar->ConvertToXML(out, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "MAPICalendarAsset::ConvertToXML NOT implemented.");
        }
    }
}

TEST_F(MAPIAssets, ContactsAndCalendarItemsGoToTheirWritersAContactWithoutEntryIdWithAnEmptyUID)
{
    // The converters are shared by the whole process. A destructor resets them even when an ASSERT
    // leaves the test early; otherwise later tests would call lambdas that refer to locals long
    // gone.
    struct Restore {
        ~Restore() { ResetMAPICardConverters(); }
    } restore;
    std::vector<std::string> uids;
    std::vector<int> options;
    GetMAPICardConverters().contactToVCF = [&](std::ostream& out, IMessage* message, const std::string& uid, int option,
                                               CancelPtr, LoggerPtr) {
        uids.push_back(uid);
        options.push_back(option);
        out << "BEGIN:VCARD";
        return message ? 0 : 2;
    };
    GetMAPICardConverters().appointmentToICS = [&](std::ostream& out, IMessage*, int option, CancelPtr, LoggerPtr) {
        options.push_back(option);
        out << "BEGIN:VCALENDAR";
        return 0;
    };
    const std::string folder = Outlook().AddFolder(Mailbox(), "", u"People", u"IPF.Contact");
    std::string error;
    // This returned entry id is the UID that the vCard writer is expected to receive for the saved
    // contact.
    const std::string entryId = Outlook().LoadMessageInto(
        Mailbox(), folder, Message({Text("0x3001001F", "Ann"), Text("0x001A001F", "IPM.Contact")}), error);
    ASSERT_FALSE(entryId.empty()) << error;
    auto store = OpenStore();
    auto people = FolderAt(store, {u"Mailbox", u"People"});
    const auto results = Items(people);
    ASSERT_EQ(results.size(), 1u);
    auto saved = std::dynamic_pointer_cast<IContactAsset>(results[0]->GetAsset());
    ASSERT_TRUE(saved);
    std::ostringstream card;
    EXPECT_EQ(saved->ConvertToVCF(card, 7, nullptr, nullptr), 0);
    EXPECT_EQ(card.str(), "BEGIN:VCARD");

    // A message never saved has no entry id yet.
    IMessage* unsaved = nullptr;
    ASSERT_EQ(people->GetMAPIFolder()->CreateMessage(nullptr, 0, &unsaved), S_OK);
    // Built directly with an expired store reference, so this conversion has to work without
    // reaching its store.
    auto fresh = std::make_shared<MAPIContactAsset>(unsaved, std::weak_ptr<MAPIAssetStore>());
    Keep(fresh);
    std::ostringstream second;
    EXPECT_EQ(fresh->ConvertToVCF(second, 1, nullptr, nullptr), 0);
    EXPECT_EQ(uids, (std::vector<std::string> {entryId, ""}));

    auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(
        LoadOne(Message({Text("0x0037001F", "Standup"), Text("0x001A001F", "IPM.Appointment")}), u"IPF.Appointment"));
    ASSERT_TRUE(event);
    std::ostringstream calendar;
    EXPECT_EQ(event->ConvertToICS(calendar, 3, false, nullptr, nullptr), 0);
    EXPECT_EQ(calendar.str(), "BEGIN:VCALENDAR");
    // The three calls use different options, so the list shows that each value arrives unchanged
    // and in call order: two contacts, then the calendar item.
    EXPECT_EQ(options, (std::vector<int> {7, 1, 3}));
}
