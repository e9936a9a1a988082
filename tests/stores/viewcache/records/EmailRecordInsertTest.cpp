// An e-mail record's rows in a real cache database: details, full text, recipients, attachments.
#include <gtest/gtest.h>

#include <string>

#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "stores/viewcache/records/DVViewCacheMessageWriter.h"
#include "tests/stores/viewcache/records/IndexingTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// Parses mail text into records, inserts them and reads the tables back as text to compare with
// literal strings. MailRecord builds the record, InsertEmailRecord writes it and returns the row
// id, and Query prints columns split by | and rows by ;. Each test, or each table case, opens its
// own CacheDb, so counts and ids start from empty tables. The expected strings depend on this
// message: three recipients (two From mailboxes and one To group) and two attachments, one of them
// nameless.
const char* const kMail =
    "From: Ann <ann@x>, bob@x\n"
    "To: team: c@x, Dee <d@x>;\n"
    "Subject: Quarterly report\n"
    "Date: Tue, 02 Jan 2024 10:00:00 +0000\n"
    "Message-ID: <q1@x>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=m\n\n"
    "--m\nContent-Type: text/plain\n\nnumbers inside\n"
    "--m\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"q.PDF\"\n\n%PDF\n"
    "--m\nContent-Type: application/octet-stream\nContent-Disposition: attachment\n\nraw\n"
    "--m--\n";

// The hash argument has its top bit set on purpose: 0xF0000001 is 4026531841 unsigned but would
// read back as -268435455 from a signed 32-bit value. Flags start at 4, so a stored 5 shows that
// the attachment bit was added.
ViewCacheEmailRecord MailRecord(const char* text, int64_t folder)
{
    // The raw message pointer below is borrowed from this item, which is gone once the function
    // returns. The record outlives it, so it has to hold its own copies of the text.
    auto mail = ParseMail(text);
    return BuildEmailRecord(mail->GetMessage().get(), std::string(text).size(), folder, 0xF0000001u, 0x4, "src",
                            "bak", 500);
}

std::string TableDump(sqlite3* db)
{
    std::string all;
    // SELECT * makes a change in any column of these five tables visible. The full-text table is
    // only probed for the word from the body.
    for (const char* table : {"MessageDetailsV1", "AddressEntities", "MessageRecipients", "AttachmentNames",
                              "MessageAttachments"})
        all += std::string(table) + ":" + Query(db, std::string("SELECT * FROM ") + table) + "\n";
    return all + "content:" + Query(db, "SELECT docid FROM MessageContent WHERE MessageContent MATCH 'numbers'");
}

}  // namespace

TEST(EmailRecordInsert, WritesDetailsFullTextRecipientsAndAttachments)
{
    CacheDb db;
    const ViewCacheEmailRecord record = MailRecord(kMail, 3);
    // A row id of 0 leaves the choice of id to the insert, which returns it.
    const int64_t rowId = InsertEmailRecord(db.get(), record, 0);
    ASSERT_GT(rowId, 0);
    const std::string id = std::to_string(rowId);
    // Sent date stands in for the missing received date; the attachment bit joins the caller's flags;
    // the hash is stored unsigned.
    EXPECT_EQ(Query(db.get(), "SELECT ROWID, MESSAGEID, `REFERENCES`, DATESENT, DATERECEIVED, FOLDERID, DATECREATED, "
                              "FLAGS, ASSETHASH, SOURCEASSETTRACKID, BACKUPASSETTRACKID, SUBJECT, DATEEXPIRED, "
                              "typeof(`REFERENCES`) FROM MessageDetailsV1"),
              id + "|q1@x||1704189600|1704189600|3|500|5|4026531841|src|bak|Quarterly report|NULL|text");
    // The subject has a capital Q and the query does not, so this also checks that matching
    // ignores case. The docid equals the details row id, which ties the text index to the message.
    EXPECT_EQ(Query(db.get(), "SELECT docid FROM Conversation WHERE Conversation MATCH 'quarterly'"), id);
    EXPECT_EQ(Query(db.get(), "SELECT docid FROM MessageContent WHERE MessageContent MATCH 'NUMBERS'"), id);
    // Two From mailboxes, then the group as one recipient named by the group.
    EXPECT_EQ(Query(db.get(), "SELECT ae.NAME, ae.EMAIL, mr.RECIPIENTTYPE FROM MessageRecipients mr JOIN "
                              "AddressEntities ae ON ae.ROWID = mr.RECIPIENTID WHERE mr.MESSAGEID = " +
                                  id + " ORDER BY mr.ROWID"),
              "Ann|ann@x|0;bob@x|bob@x|0;team|team: c@x, Dee <d@x>;|2");
    // A nameless attachment is stored under the name "-" with an empty extension. The extension
    // keeps the case of the file name, here PDF.
    EXPECT_EQ(Query(db.get(), "SELECT an.FILENAME, an.MIMETYPE, an.EXTENSION, ma.ATTACHMENTPARTTYPE FROM "
                              "MessageAttachments ma JOIN AttachmentNames an ON an.ROWID = ma.ATTACHMENTID WHERE "
                              "ma.MESSAGEID = " +
                                  id + " ORDER BY ma.ROWID"),
              "q.PDF|application/pdf|PDF|1;-|application/octet-stream||1");
    // The meta text keeps the caller's flags, without the attachment bit.
    EXPECT_NE(DVViewCacheMessageWriter::Serialize(record, rowId).find("Flags=\"4\""), std::string::npos);
}

TEST(EmailRecordInsert, AddressesAndAttachmentNamesAreSharedAcrossMessages)
{
    CacheDb db;
    const int64_t first = InsertEmailRecord(db.get(), MailRecord(kMail, 3), 0);
    const int64_t second = InsertEmailRecord(db.get(), MailRecord(kMail, 4), 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    // Both messages carry the same three addresses and two attachment names, so those tables do
    // not grow on the second insert. The link tables do: 2 x 3 recipients and 2 x 2 attachments.
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM AddressEntities"), "3");
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM MessageRecipients"), "6");
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM AttachmentNames"), "2");
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM MessageAttachments"), "4");
    // Case matters: another spelling is another entity.
    EXPECT_NE(FindOrAddAddressEntity(db.get(), "ann", "ann@x"), FindOrAddAddressEntity(db.get(), "Ann", "ann@x"));
    // An empty name falls back to the address, so both calls must find the same entity.
    EXPECT_EQ(FindOrAddAddressEntity(db.get(), "", "bob@x"), FindOrAddAddressEntity(db.get(), "bob@x", "bob@x"));
}

TEST(EmailRecordInsert, AnExistingRowIdWritesNothing)
{
    CacheDb db;
    // A nonzero row id is used as given, which lets the second insert collide with it.
    const int64_t rowId = InsertEmailRecord(db.get(), MailRecord(kMail, 3), 40);
    ASSERT_EQ(rowId, 40);
    const std::string before = TableDump(db.get());
    ViewCacheEmailRecord other = MailRecord(kMail, 9);
    // The other folder and the extra address make a partial write visible: new@x would add an
    // address row even if the details row were refused.
    other.Recipients.push_back({"new@x", RecipientCC});
    EXPECT_EQ(InsertEmailRecord(db.get(), other, 40), 0);
    EXPECT_EQ(TableDump(db.get()), before);
    // A closed connection or none writes nothing either.
    EXPECT_EQ(InsertEmailRecord(nullptr, other, 0), 0);
}

struct AttachmentCase {
    const char* name;
    const char* mime;
    // The expected text as Query prints it, columns split by |.
    const char* row;  // FILENAME|MIMETYPE|EXTENSION
};

TEST(EmailRecordInsert, AttachmentNamesTable)
{
    const AttachmentCase cases[] = {
        {"", "image/png", "-|image/png|"},
        {"a.txt", "", "a.txt|application/octet-stream|txt"},
        {"ends.", "text/plain", "ends.|text/plain|."},
        {"dir.d/noext", "text/plain", "dir.d/noext|text/plain|"},
        {"C:\\docs.v2\\file.tar.gz", "application/gzip", "C:\\docs.v2\\file.tar.gz|application/gzip|gz"},
        {"'; DROP TABLE AttachmentNames; --.sql", "text/x-sql", "'; DROP TABLE AttachmentNames; --.sql|text/x-sql|sql"},
    };
    for (const AttachmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database per case keeps one row in each table, so the attachment id is 1 every
        // time.
        CacheDb db;
        // No message with id 7 exists; the link row is written all the same.
        InsertMessageAttachment(db.get(), c.name, c.mime, 1, 7);
        EXPECT_EQ(Query(db.get(), "SELECT FILENAME, MIMETYPE, EXTENSION FROM AttachmentNames"), c.row);
        EXPECT_EQ(Query(db.get(), "SELECT ATTACHMENTID, MESSAGEID, ATTACHMENTPARTTYPE FROM MessageAttachments"),
                  "1|7|1");
    }
}

TEST(EmailRecordInsert, UnparsableRecipientsAndMissingMessagesStillGiveTheDetailsRow)
{
    CacheDb db;
    ViewCacheEmailRecord record = BuildEmailRecord(nullptr, 10, 2, 1, 0, "", "b", 1);
    // Neither entry yields an address: one is empty, the other has an unclosed quote. They must
    // add no recipient rows and must not stop the details row.
    record.Recipients = {{"", RecipientTo}, {"\"unterminated", RecipientCC}};
    const int64_t rowId = InsertEmailRecord(db.get(), record, 0);
    ASSERT_GT(rowId, 0);
    EXPECT_EQ(Query(db.get(), "SELECT MESSAGEID, SUBJECT, DATESENT, DATERECEIVED, FLAGS FROM MessageDetailsV1"),
              "||0|0|0");
    // The full-text engine keeps one docsize row per indexed document, so zero means that no body
    // was indexed, not even an empty one.
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM MessageContent_docsize"), "0");
    EXPECT_EQ(Query(db.get(), "SELECT ae.NAME, ae.EMAIL, mr.RECIPIENTTYPE FROM MessageRecipients mr JOIN "
                              "AddressEntities ae ON ae.ROWID = mr.RECIPIENTID"),
              "");
}
