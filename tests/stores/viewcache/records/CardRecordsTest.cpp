// Contacts and calendar events: their records built by the card readers and their rows in a real
// cache, with hash-based ids for cards without a UID and attendees sharing the address entities.
#include <gtest/gtest.h>

#include <string>

#include "assets/cards/CardHashHelper.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "tests/stores/viewcache/records/IndexingTestSupport.h"
#include "tests/stores/viewcache/records/RecordPrinters.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// This card has no UID line, so its record must take an id made from the hash. The phone number is
// expected in DisplayDetails and the note in Snippet.
const char* const kCardNoUid =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nTEL;TYPE=work:+1 555\r\nEMAIL:ann@x\r\nNOTE:met at the fair\r\n"
    "END:VCARD\r\n";
const char* const kCardWithUid = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-7\r\nFN:Bo\r\nEND:VCARD\r\n";
// The parameter after the semicolon on the X line is empty, which makes the reader reject the
// card. FN follows it, so a reader that kept what it could would show up as a filled FullName.
const char* const kCardRejected = "BEGIN:VCARD\r\nX;:v\r\nFN:Ann\r\nEND:VCARD\r\n";

// One attendee has a CN and the other has none, which covers both ways an attendee gets a name.
// LOCATION and DESCRIPTION feed the snippet, and RRULE makes the event recurring.
const char* const kEventNoUid =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20240102T100000Z\r\nSUMMARY:Planning day\r\n"
    "LOCATION:Room 4\r\nDESCRIPTION:Agenda first\r\nORGANIZER;CN=Ann:mailto:ann@x\r\n"
    "ATTENDEE;CN=Bob:mailto:bob@x\r\nATTENDEE:mailto:cy@x\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const char* const kEventBare =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ev-2\r\nDTSTART:20240103T100000Z\r\nSUMMARY:Alone\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// Helper is one of the card hash helpers, with a ComputeHash that takes a stream. A new helper is
// made for each call, so nothing carries over from one card to the next.
template <class Helper>
uint32_t CardHash(const char* text)
{
    Helper helper;
    return helper.ComputeHash(MemoryStream(text));
}

// The hash and the reader each get a stream of their own over the same text, so both start at its
// first byte. The flags 0x2, the ids "s" and "b" and the time 99 come back in the row checks
// below.
ViewCacheContactRecord Contact(const char* text, int64_t folder = 2)
{
    return BuildContactRecord(MemoryStream(text), folder, CardHash<VCFHashHelper>(text), 0x2, "s", "b", 99);
}

// Works like Contact, but with flags 0 and time 98.
ViewCacheCalendarRecord Event(const char* text, int64_t folder = 5)
{
    return BuildCalendarRecord(MemoryStream(text), folder, CardHash<ICSHashHelper>(text), 0, "s", "b", 98);
}

}  // namespace

TEST(ContactRecord, BuildAndInsert)
{
    CacheDb db;
    const uint32_t hash = CardHash<VCFHashHelper>(kCardNoUid);
    const ViewCacheContactRecord record = Contact(kCardNoUid);
    EXPECT_EQ(record.UID, "com.orvane.contacthash." + std::to_string(hash));
    // A second build from the same text must give the same id, so the id may not depend on a
    // counter or on the time.
    EXPECT_EQ(Contact(kCardNoUid).UID, record.UID);
    EXPECT_EQ(record.FullName, "Ann Lee");
    EXPECT_NE(record.DisplayDetails.find("Phone: +1 555"), std::string::npos) << record.DisplayDetails;
    EXPECT_NE(record.Snippet.find("met at the fair"), std::string::npos) << record.Snippet;
    // Size counts the bytes of the whole card text, not of the fields taken from it.
    EXPECT_EQ(record.Size, static_cast<int64_t>(std::string(kCardNoUid).size()));
    EXPECT_EQ(Contact(kCardWithUid).UID, "card-7");

    // Row id 0 lets the insert choose the id; a nonzero one, such as 30 further down, is used as
    // given.
    const int64_t rowId = InsertContactRecord(db.get(), record, 0);
    ASSERT_GT(rowId, 0);
    // DATECREATED holds the caller's time, 99, and DATEEXPIRED stays NULL in a new row. Query
    // joins columns with "|" and rows with ";".
    EXPECT_EQ(Query(db.get(), "SELECT CONTACTUID, CONTACTNAME, SIZE, FOLDERID, DATECREATED, FLAGS, ASSETHASH, "
                              "SOURCEASSETTRACKID, BACKUPASSETTRACKID, DATEEXPIRED FROM ContactDetailsV1"),
              record.UID + "|Ann Lee|" + std::to_string(record.Size) + "|2|99|2|" + std::to_string(hash) + "|s|b|NULL");
    // The note says "fair" and the query "FAIR", so the match ignores case. The docid equals the
    // detail row's id, which is what ties the text to its contact.
    EXPECT_EQ(Query(db.get(), "SELECT docid FROM ContactContent WHERE ContactContent MATCH 'FAIR'"),
              std::to_string(rowId));

    // A contact without searchable text still gets its content row; a taken row id writes nothing.
    ViewCacheContactRecord empty = record;
    empty.Snippet.clear();
    EXPECT_EQ(InsertContactRecord(db.get(), empty, 30), 30);
    // The docsize table has one row for each indexed document, even one with empty text, which no
    // MATCH could find.
    EXPECT_EQ(Query(db.get(), "SELECT docid FROM ContactContent_docsize ORDER BY docid"),
              std::to_string(rowId) + ";30");
    EXPECT_EQ(InsertContactRecord(db.get(), empty, 30), 0);
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM ContactDetailsV1"), "2");
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM ContactContent_docsize"), "2");
}

TEST(ContactRecord, ARejectedCardKeepsTheCallerFieldsAndAHashId)
{
    const uint32_t hash = CardHash<VCFHashHelper>(kCardRejected);
    const ViewCacheContactRecord record = Contact(kCardRejected, 6);
    ViewCacheContactRecord expected;
    expected.FolderID = 6;
    expected.SourceID = "s";
    expected.BackupID = "b";
    expected.UID = "com.orvane.contacthash." + std::to_string(hash);
    expected.Size = static_cast<int64_t>(std::string(kCardRejected).size());
    expected.Time = 99;
    expected.Flags = 0x2;
    expected.AssetHash = hash;
    // Comparing the whole record shows that nothing read from the rejected card stays in it, the
    // name "Ann" included.
    EXPECT_EQ(record, expected);
    // A contact card given to the calendar reader is rejected too. The hash argument 12 appears
    // unchanged at the end of the id, so the builder uses the caller's hash and does not compute
    // its own.
    const ViewCacheCalendarRecord event =
        BuildCalendarRecord(MemoryStream(kCardRejected), 7, 12, 0, "s2", "b2", 97);
    EXPECT_EQ(event.UID, "com.orvane.calendarevent.hash.12");
    EXPECT_EQ(event.FolderID, 7);
    EXPECT_EQ(event.BackupID, "b2");
    EXPECT_EQ(event.Time, 97);
    EXPECT_TRUE(event.Subject.empty() && event.Attendees.empty());
}

TEST(CalendarRecord, BuildAndInsertWithOrganizerAttendeesAndRecurrence)
{
    CacheDb db;
    const uint32_t hash = CardHash<ICSHashHelper>(kEventNoUid);
    const ViewCacheCalendarRecord record = Event(kEventNoUid);
    EXPECT_EQ(record.UID, "com.orvane.calendarevent.hash." + std::to_string(hash));
    // DTSTART 20240102T100000Z in Unix seconds: 2024-01-02 10:00:00 UTC.
    EXPECT_EQ(record.Start, 1704189600);
    EXPECT_EQ(record.IsRecur, 1);
    EXPECT_EQ(record.Subject, "Planning day");
    // Location comes first, then the description, each ended by a newline. The subject is not part
    // of the snippet.
    EXPECT_EQ(record.Snippet, "Room 4\nAgenda first\n");
    EXPECT_EQ(record.OrganizerName, "Ann");
    EXPECT_EQ(record.OrganizerEmail, "ann@x");
    // The organizer has fields of its own and is not counted here; the two are Bob and cy@x.
    ASSERT_EQ(record.Attendees.size(), 2u);

    // The organizer already known as an e-mail sender shares its address entity.
    const int64_t ann = FindOrAddAddressEntity(db.get(), "Ann", "ann@x");
    const int64_t rowId = InsertCalendarRecord(db.get(), record, 0);
    ASSERT_GT(rowId, 0);
    const std::string id = std::to_string(rowId);
    EXPECT_EQ(Query(db.get(), "SELECT EVENTUID, STARTDATE, RECURRENCETYPE, FOLDERID, DATECREATED, ASSETHASH, "
                              "DATEEXPIRED FROM CalendarDetailsV1"),
              record.UID + "|1704189600|1|5|98|" + std::to_string(hash) + "|NULL");
    // Type 0 is the organizer and 1 an attendee. The second column is 1 where the row points at
    // the entity added beforehand, so Ann was reused. The attendee without a CN gets the address
    // as its name, "cy@x|cy@x".
    EXPECT_EQ(Query(db.get(), "SELECT ca.ATTENDEETYPE, ae.ROWID = " + std::to_string(ann) +
                                  ", ae.NAME, ae.EMAIL FROM CalendarAttendees ca JOIN AddressEntities ae ON "
                                  "ae.ROWID = ca.ATTENDEEID WHERE ca.EVENTID = " +
                                  id + " ORDER BY ca.ROWID"),
              "0|1|Ann|ann@x;1|0|Bob|bob@x;1|0|cy@x|cy@x");
    // The subject is indexed in CalendarSummary and the snippet in CalendarContent, both under the
    // event's row id.
    EXPECT_EQ(Query(db.get(), "SELECT docid FROM CalendarSummary WHERE CalendarSummary MATCH 'planning'"), id);
    EXPECT_EQ(Query(db.get(), "SELECT docid FROM CalendarContent WHERE CalendarContent MATCH 'agenda'"), id);
}

TEST(CalendarRecord, EventsWithoutOrganizerShareOneEmptyEntity)
{
    CacheDb db;
    const ViewCacheCalendarRecord bare = Event(kEventBare);
    EXPECT_EQ(bare.UID, "ev-2");
    EXPECT_EQ(bare.IsRecur, 0);
    // The same record goes in twice, and the equal UID does not stop the second insert.
    const int64_t first = InsertCalendarRecord(db.get(), bare, 0);
    const int64_t second = InsertCalendarRecord(db.get(), bare, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    // Even without an organizer each event gets a row of type 0, and both rows point at the same
    // entity.
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*), COUNT(DISTINCT ATTENDEEID), MIN(ATTENDEETYPE) FROM CalendarAttendees"),
              "2|1|0");
    // quote() tells an empty string from NULL: the shared entity holds two empty strings.
    EXPECT_EQ(Query(db.get(), "SELECT quote(NAME), quote(EMAIL) FROM AddressEntities"), "''|''");
    EXPECT_EQ(Query(db.get(), "SELECT docid FROM CalendarContent_docsize ORDER BY docid"),
              std::to_string(first) + ";" + std::to_string(second));
    // A taken row id writes no further row.
    EXPECT_EQ(InsertCalendarRecord(db.get(), Event(kEventNoUid), first), 0);
    // The refused event has an organizer and two attendees, so a partial insert would raise this
    // count from 2.
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM CalendarAttendees"), "2");
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM CalendarSummary"), "2");
}
