// The meta-zip texts of the item records: their exact form, and every record read back the same.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "stores/viewcache/records/DVViewCacheMessageWriter.h"
#include "tests/stores/viewcache/records/RecordPrinters.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The values are picked to strain the format. Size and Flags need more than 32 bits, AssetHash is
// above 2^31 and would turn negative if printed as signed, and Subject and Text hold characters
// that XML must escape. Flags is 3 * 2^32 + 6, which is 12884901894 in decimal.
ViewCacheEmailRecord FullEmail()
{
    ViewCacheEmailRecord r;
    r.FolderID = 7;
    r.Time = 1700000000;
    r.SourceID = "src<1>";
    r.BackupID = "0065-aa";
    r.Subject = "Q&A \"urgent\" \xC3\xA9t\xC3\xA9";
    r.MessageID = "id@example.org";
    r.Text = "line one\nline two & <three>";
    r.References = "<a@x> <b@x>";
    r.Size = 5000000000ULL;
    r.Flags = 0x0300000006LL;
    r.DateSent = 1600000000;
    r.DateReceived = 1600000100;
    // One entry can carry a whole address list or a group, so the list must come back as a single
    // string and not be split at its commas.
    r.Recipients = {{"Ann <ann@x>, Bob <bob@x>", RecipientFrom}, {"grp: c@x;", RecipientTo},
                    {"d@x", RecipientReplyTo}};
    r.Attachments = {{"", "image/png", 0}, {"report.pdf", "application/pdf", 1}};
    r.AssetHash = 0xFEDCBA98u;
    return r;
}

ViewCacheCalendarRecord FullEvent()
{
    ViewCacheCalendarRecord r;
    r.FolderID = 3;
    r.SourceID = "s";
    r.BackupID = "b";
    r.UID = "uid-1";
    r.Subject = "Planning";
    r.Snippet = "Room 4\nAgenda\n";
    r.Size = 900;
    // One day before the epoch, to show that a negative start survives the round trip.
    r.Start = -86400;
    r.Time = 12;
    r.Flags = 4;
    r.IsRecur = 1;
    r.AssetHash = 0x80000000u;
    r.OrganizerName = "Org";
    r.OrganizerEmail = "org@x";
    // The second attendee has no name, and the entry must still be kept.
    r.Attendees = {{"A", "a@x"}, {"", "b@x"}};
    return r;
}

}  // namespace

// Compares pieces of the text letter for letter, then the whole record after reading it back.
// Attribute order, spelling (Date-Recieved included), tabs and line breaks are all part of what is
// matched, so a change in the writer's layout fails here even if the reader could still cope with
// it.
TEST(ViewCacheRecordXml, EmailTextHasTheFixedFormAndReadsBackTheSame)
{
    const ViewCacheEmailRecord record = FullEmail();
    const std::string text = DVViewCacheMessageWriter::Serialize(record, 42);
    // Calling rfind with position 0 can match at the very start only, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("<EmailInfo RowID=\"42\" FolderID=\"7\" Time=\"1700000000\" SourceID=\"src&lt;1", 0),
              0u)
        << text;
    EXPECT_NE(text.find("Size=\"5000000000\" Flags=\"12884901894\" Date-Sent=\"1600000000\" "
                        "Date-Recieved=\"1600000100\" AssetHash=\"4275878552\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n\t<Text>line one\nline two &amp; &lt;three&gt;</Text>\n\t<Recipients>\n\t\t<Entry Type=\"From\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Entry Type=\"Reply-To\" AddressList=\"d@x\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<Entry Name=\"report.pdf\" Mime=\"application/pdf\" Kind=\"1\" />"), std::string::npos);

    // The row id is no field of the record. It is passed to Serialize separately and comes back
    // through this out parameter.
    int64_t rowId = 0;
    EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeEmail(text, rowId), record);
    EXPECT_EQ(rowId, 42);
}

// One row of the table below. The lambdas there capture nothing, which is what lets them convert
// to these plain function pointers.
struct EmailCase {
    const char* what;
    void (*change)(ViewCacheEmailRecord&);
    const char* absent;    // attribute or element not written
    const char* present;   // written nonetheless
    void (*expectRead)(ViewCacheEmailRecord&);  // the record as read back, from the written one
};

TEST(ViewCacheRecordXml, EmailOptionalPartsTable)
{
    // Where no part is expected to vanish, absent is "no such thing", a string that the text does
    // not contain, so that check passes by itself. The carriage return row matters because the XML
    // standard has readers fold CR LF into LF, and turn a literal tab or line break in an
    // attribute into a space; "s\r\nt\tu" has to come back unchanged all the same.
    const EmailCase cases[] = {
        {"empty references and no dates", [](ViewCacheEmailRecord& r) { r.References.clear(); r.DateSent = 0; r.DateReceived = 0; },
         "References=", "Time=", [](ViewCacheEmailRecord&) {}},
        {"no dates are written", [](ViewCacheEmailRecord& r) { r.DateSent = 0; r.DateReceived = 0; },
         "Date-", "AssetHash=", [](ViewCacheEmailRecord&) {}},
        {"negative sent date", [](ViewCacheEmailRecord& r) { r.DateSent = -5; }, "Date-Sent=", "Date-Recieved=",
         [](ViewCacheEmailRecord& r) { r.DateSent = 0; }},
        {"no recipients", [](ViewCacheEmailRecord& r) { r.Recipients.clear(); }, "<Recipients", "<Attachments",
         [](ViewCacheEmailRecord&) {}},
        {"no attachments", [](ViewCacheEmailRecord& r) { r.Attachments.clear(); }, "<Attachments", "<Recipients",
         [](ViewCacheEmailRecord&) {}},
        {"empty text keeps its element", [](ViewCacheEmailRecord& r) { r.Text.clear(); }, "no such thing", "<Text",
         [](ViewCacheEmailRecord&) {}},
        {"text of blanks only", [](ViewCacheEmailRecord& r) { r.Text = " \r\n\t "; }, "no such thing", "<Text",
         [](ViewCacheEmailRecord&) {}},
        {"carriage returns everywhere",
         [](ViewCacheEmailRecord& r) { r.Text = "a\r\nb\rc"; r.Subject = "s\r\nt\tu"; },
         "no such thing", "<Text", [](ViewCacheEmailRecord&) {}},
        {"hash at 2^31", [](ViewCacheEmailRecord& r) { r.AssetHash = 0x80000000u; }, "AssetHash=\"-",
         "AssetHash=\"2147483648\"", [](ViewCacheEmailRecord&) {}},
    };
    for (const EmailCase& c : cases) {
        SCOPED_TRACE(c.what);
        ViewCacheEmailRecord record = FullEmail();
        c.change(record);
        const std::string text = DVViewCacheMessageWriter::Serialize(record, 9);
        EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        EXPECT_NE(text.find(c.present), std::string::npos) << text;
        // The expectation starts as a copy of the changed record, so expectRead has to state just
        // what the round trip alters. That happens in one row: a sent date of -5 is not written
        // and is read back as 0.
        ViewCacheEmailRecord expected = record;
        c.expectRead(expected);
        int64_t rowId = 0;
        EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeEmail(text, rowId), expected);
        EXPECT_EQ(rowId, 9);
    }
}

// Reads texts the writer would not produce itself, with missing attributes, other letter case and
// an unknown type. The hash case at the end uses 4294967297, which is 2^32 + 1, so 1 is left after
// the cut to 32 bits.
TEST(ViewCacheRecordXml, HandWrittenEmailTexts)
{
    // Starts at -1 so that the 5 below must have come from the text.
    int64_t rowId = -1;
    // Types in any letter case; an unknown type costs only its entry.
    const ViewCacheEmailRecord read = DVViewCacheMessageWriter::DeSerializeEmail(
        "<EmailInfo RowID='5' Time='1'><Recipients><Entry Type='cc' AddressList='a@x'/>"
        "<Entry Type='reply-to' AddressList='b@x'/><Entry Type='Boss' AddressList='c@x'/>"
        "<Entry Type='bcc'/></Recipients><Attachments><Entry/></Attachments></EmailInfo>",
        rowId);
    EXPECT_EQ(rowId, 5);
    // Four entries go in and three come out, in their old order: 'Boss' is dropped, while 'bcc'
    // without an AddressList is kept with an empty address.
    const std::vector<RecipientEntry> recipients {{"a@x", RecipientCC}, {"b@x", RecipientReplyTo}, {"", RecipientBCC}};
    EXPECT_EQ(read.Recipients, recipients);
    // An Entry without attributes still counts as an attachment, with empty name and type and kind
    // 0.
    EXPECT_EQ(read.Attachments, (std::vector<AttachmentEntry> {{"", "", 0}}));
    // Written texts use the exact names.
    const std::string text = DVViewCacheMessageWriter::Serialize(read, 5);
    EXPECT_NE(text.find("Type=\"CC\""), std::string::npos);
    EXPECT_NE(text.find("Type=\"Reply-To\""), std::string::npos);
    EXPECT_NE(text.find("Type=\"BCC\""), std::string::npos);

    // A missing Time dates an e-mail now, a contact or an event at 0.
    const int64_t before = std::time(nullptr);
    const ViewCacheEmailRecord untimed = DVViewCacheMessageWriter::DeSerializeEmail("<EmailInfo RowID='3'/>", rowId);
    // The clock is read before and after the call, so the test holds even if a second passes in
    // between.
    EXPECT_GE(untimed.Time, before);
    EXPECT_LE(untimed.Time, std::time(nullptr));
    EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeContact("<ContactInfo RowID='3'/>", rowId).Time, 0);
    EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeCalendar("<CalendarInfo RowID='3'/>", rowId).Time, 0);

    // A hash written beyond 32 bits keeps its low 32 bits.
    EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeContact("<ContactInfo AssetHash='4294967297'/>", rowId).AssetHash,
              1u);
}

// The texts are empty, not XML, cut off inside the start tag, or well formed with a different root
// element. A RowID on the wrong root must not be picked up: '4' and '8' both have to give 0.
TEST(ViewCacheRecordXml, TextsThatAreNotRecordsGiveRowIdZeroAndDefaults)
{
    for (const char* text : {"", "not xml at all", "<EmailInfo RowID='4'", "<ContactInfo RowID='4'/>",
                             "<?xml version='1.0'?><Other RowID='8'/>"}) {
        SCOPED_TRACE(text);
        // Preset to a value no text contains, so the 0 below shows that the reader resets the id
        // on failure too. The same is done again before the calendar call.
        int64_t rowId = 99;
        const ViewCacheEmailRecord email = DVViewCacheMessageWriter::DeSerializeEmail(text, rowId);
        EXPECT_EQ(rowId, 0);
        // Single fields are compared here, not the whole record, so nothing is claimed about Time.
        // The calendar record below is compared whole with a default one.
        EXPECT_TRUE(email.Subject.empty() && email.Recipients.empty() && email.FolderID == 0);
        rowId = 99;
        EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeCalendar(text, rowId), ViewCacheCalendarRecord());
        EXPECT_EQ(rowId, 0);
    }
}

TEST(ViewCacheRecordXml, ContactAndEventTextsReadBackTheSame)
{
    ViewCacheContactRecord contact;
    contact.FolderID = 2;
    contact.SourceID = "s";
    contact.BackupID = "b";
    contact.UID = "com.orvane.contacthash.1";
    contact.FullName = "Zoë \"Z\" Ødegård";
    contact.DisplayDetails = "Name: Zoë\nPhone: +1\n";
    contact.Snippet = "Zoë\n+1\n";
    contact.Size = 321;
    // A negative Time is kept as it is, unlike the negative sent date of an e-mail.
    contact.Time = -3;
    // This is 2^24 + 2: a bit above the low 24 and a bit among them, both of which must be kept.
    contact.Flags = 0x1000002;
    contact.AssetHash = 0xFFFFFFFFu;
    const std::string contactText = DVViewCacheMessageWriter::Serialize(contact, 11);
    EXPECT_EQ(contactText.rfind("<ContactInfo RowID=\"11\" FolderID=\"2\" SourceID=\"s\" BackupID=\"b\" UID=", 0), 0u);
    // The element closes right after AssetHash, so a contact has no child elements. DisplayDetails
    // and Snippet therefore travel as attributes, and their line breaks have to survive there.
    EXPECT_NE(contactText.find("AssetHash=\"4294967295\" />"), std::string::npos) << contactText;
    int64_t rowId = 0;
    EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeContact(contactText, rowId), contact);
    EXPECT_EQ(rowId, 11);

    const ViewCacheCalendarRecord event = FullEvent();
    const std::string eventText = DVViewCacheMessageWriter::Serialize(event, 12);
    // An event, by contrast, stays open after its attributes and puts the organizer in a child
    // element.
    EXPECT_NE(eventText.find("Flags=\"4\" IsRecur=\"1\" AssetHash=\"2147483648\">\n\t<Organizer Name=\"Org\""),
              std::string::npos)
        << eventText;
    EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeCalendar(eventText, rowId), event);

    // Without organizer and attendees: an empty Organizer element and no Attendees.
    ViewCacheCalendarRecord bare = FullEvent();
    bare.OrganizerName.clear();
    bare.OrganizerEmail.clear();
    bare.Attendees.clear();
    const std::string bareText = DVViewCacheMessageWriter::Serialize(bare, 13);
    EXPECT_NE(bareText.find("<Organizer Name=\"\" Email=\"\" />"), std::string::npos) << bareText;
    EXPECT_EQ(bareText.find("Attendees"), std::string::npos);
    // An Organizer with two empty attributes must read back as empty strings, and the missing
    // Attendees element as an empty list.
    EXPECT_EQ(DVViewCacheMessageWriter::DeSerializeCalendar(bareText, rowId), bare);
}
