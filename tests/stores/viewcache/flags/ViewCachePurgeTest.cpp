// Removing deleted items for good: only after the backing collection marked them, and without
// leaving words that a later item could be found by.
#include <gtest/gtest.h>

#include "stores/archive/ArchiveAddressText.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheRecordDoubles.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

class ViewCachePurge : public ::testing::Test {
protected:
    void SetUp() override
    {
        collection = archive.Make({archive.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        for (const char* text : {"old version", "deleted mail", "kept mail"})
            mails.push_back(ArchivedStorage::AddressText(ArchiveCollectionTest::PushTo(*collection, text)));
        contact = ArchivedStorage::AddressText(ArchiveCollectionTest::PushTo(
            *collection, "BEGIN:VCARD\r\nEND:VCARD\r\n", ArchivedStorage::ContentItem, {}, ArchivedStorage::Contact));
        cache.Seed(
            "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
            "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'f2', 1, 4, 0, 0, 0, 0);"
            "INSERT INTO FoldersV1 VALUES(3, 'Contacts', 'f3', 1, 2, 0, 0, 0, 0);");
        store = cache.Make();
        ASSERT_EQ(Open(*store, false), 0);
        store->AddBackingStore(collection);
        sqlite3* db = store->GetCacheDatabase();
        // The deleted item in two versions (holding the highest ids, which a new row would take
        // again if ids were reused), the kept one, and a deleted contact.
        RecordDoubles::InsertRecordText(db, 2,
                                        RecordText("EmailInfo", 0, 2, "s1", mails[0], "zebra", 16777218, "quokka"), 2);
        RecordDoubles::InsertRecordText(db, 2, RecordText("EmailInfo", 0, 2, "k", mails[2], "kept", 0, "kept"), 1);
        RecordDoubles::InsertRecordText(db, 2, RecordText("EmailInfo", 0, 2, "s1", mails[1], "zebra", 2, "quokka"), 5);
        RecordDoubles::InsertRecordText(db, 3, RecordText("ContactInfo", 0, 3, "c", contact, "", 2), 1);
        Exec(db,
             "INSERT INTO MessageRecipients(RECIPIENTID, RECIPIENTTYPE, MESSAGEID) VALUES(1, 2, 5), (1, 2, 1);"
             "INSERT INTO MessageAttachments(ATTACHMENTID, MESSAGEID, ATTACHMENTPARTTYPE) VALUES(1, 5, 1);");
    }
    void TearDown() override
    {
        store->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
    }
    std::string Rows(const std::string& sql) { return Query(store->GetCacheDatabase(), sql); }
    bool Marked(const std::string& id)
    {
        ArchiveItemAddress address {};
        ArchivedStorage::ParseAddressText(id, address);
        auto stored = collection->GetItem(address);
        return stored && stored->GetProperties().count(2) != 0;
    }

    ArchiveCollectionTest::CollectionFolder archive;
    std::shared_ptr<ArchiveCollectionStore> collection;
    std::vector<std::string> mails;
    std::string contact;
    CacheFolder cache;
    std::shared_ptr<DVViewCacheAssetStore> store;
};

// Rows a word finds through the full-text tables, joined to the detail rows the way searches do.
constexpr const char* kSubjectSearch =
    "SELECT d.ROWID FROM Conversation JOIN MessageDetailsV1 d ON d.ROWID = Conversation.rowid "
    "WHERE Conversation MATCH '%s'";
std::string Search(const char* form, const std::string& word)
{
    std::string sql = form;
    return sql.replace(sql.find("%s"), 2, word);
}

}  // namespace

TEST_F(ViewCachePurge, RemovesMarkedRowsAndNoWordOfThemFindsALaterItem)
{
    auto inbox = store->GetFolderByRowID(2);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->PurgeDeletedItems(nullptr, nullptr), 0);
    EXPECT_TRUE(Marked(mails[0]));
    EXPECT_TRUE(Marked(mails[1]));
    EXPECT_FALSE(Marked(mails[2]));
    EXPECT_EQ(Rows("SELECT ROWID FROM MessageDetailsV1"), "1");
    EXPECT_EQ(Rows("SELECT MESSAGEID FROM MessageRecipients"), "1");
    EXPECT_EQ(Rows("SELECT count(*) FROM MessageAttachments"), "0");
    // The external-content subject index lost the words along with the row.
    EXPECT_EQ(Rows("SELECT count(*) FROM Conversation WHERE Conversation MATCH 'zebra'"), "0");
    EXPECT_EQ(Rows("SELECT rowid FROM Conversation WHERE Conversation MATCH 'kept'"), "1");
    // The contacts folder's own rows are another folder's business.
    EXPECT_EQ(Rows("SELECT count(*) FROM ContactDetailsV1"), "1");

    // A new item takes an id above every id given so far, so the words the contentless body
    // index keeps of the removed rows point at no row.
    const int64_t fresh = RecordDoubles::InsertRecordText(
        store->GetCacheDatabase(), 2, RecordText("EmailInfo", 0, 2, "n", "new-id", "fresh", 0, "fresh"), 0);
    EXPECT_EQ(fresh, 6);
    EXPECT_EQ(Rows("SELECT d.ROWID FROM MessageContent JOIN MessageDetailsV1 d ON d.ROWID = MessageContent.rowid "
                   "WHERE MessageContent MATCH 'quokka'"),
              "");
    EXPECT_EQ(Rows(Search(kSubjectSearch, "zebra")), "");
    EXPECT_EQ(Rows(Search(kSubjectSearch, "fresh")), "6");

    auto contacts = store->GetFolderByRowID(3);
    EXPECT_EQ(contacts->PurgeDeletedItems(nullptr, nullptr), 0);
    EXPECT_EQ(Rows("SELECT count(*) FROM ContactDetailsV1"), "0");
    EXPECT_TRUE(Marked(contact));
    EXPECT_EQ(Rows("SELECT count(*) FROM MessageDetailsV1"), "2");
}

// The subject index holds the words of a dotted run ("zebra.crossing" as zebra and crossing),
// while the detail row keeps the run: every one of those words goes with the row.
TEST_F(ViewCachePurge, WordsSplitOutOfADottedSubjectGoWithTheRow)
{
    sqlite3* db = store->GetCacheDatabase();
    ViewCacheEmailRecord record;
    record.FolderID = 2;
    record.Subject = "Re: zebra.crossing plans";
    record.Text = "body";
    record.Flags = 2;
    record.SourceID = "dotted";
    record.BackupID = ArchivedStorage::AddressText(ArchiveCollectionTest::PushTo(*collection, "dotted mail"));
    record.Time = 10;
    const int64_t id = InsertEmailRecord(db, record, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Rows("SELECT rowid FROM Conversation WHERE Conversation MATCH 'crossing'"), std::to_string(id));
    auto inbox = store->GetFolderByRowID(2);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->PurgeDeletedItems(nullptr, nullptr), 0);
    EXPECT_EQ(Rows("SELECT count(*) FROM MessageDetailsV1 WHERE ROWID=" + std::to_string(id)), "0");
    for (const char* word : {"zebra", "crossing", "plans", "re"})
        EXPECT_EQ(Rows(std::string("SELECT count(*) FROM Conversation WHERE Conversation MATCH '") + word + "'"), "0")
            << word;
    EXPECT_EQ(Rows("SELECT rowid FROM Conversation WHERE Conversation MATCH 'kept'"), "1");
}

TEST_F(ViewCachePurge, RowsStayWhenNoMarkWasWrittenAndACancelKeepsTheRest)
{
    auto inbox = store->GetFolderByRowID(2);
    store->RemoveBackingStore(collection);
    {
        VelmoorTest::LogCapture log(500);
        EXPECT_EQ(inbox->PurgeDeletedItems(nullptr, nullptr), 2);
    }
    EXPECT_EQ(Rows("SELECT ROWID FROM MessageDetailsV1 ORDER BY ROWID"), "1;2;5");

    store->AddBackingStore(collection);
    // Cancelled after the first marked row: that one goes, the other stays flagged for later.
    EXPECT_EQ(inbox->PurgeDeletedItems(nullptr, std::make_shared<CancelAfter>(1)), 0);
    EXPECT_EQ(Rows("SELECT count(*), sum(FLAGS & 2) FROM MessageDetailsV1 WHERE ROWID != 1"), "1|2");
    EXPECT_EQ(inbox->PurgeDeletedItems(nullptr, nullptr), 0);
    EXPECT_EQ(Rows("SELECT ROWID FROM MessageDetailsV1 ORDER BY ROWID"), "1");
    // Nothing flagged: nothing to do.
    EXPECT_EQ(inbox->PurgeDeletedItems(nullptr, nullptr), 0);
    EXPECT_EQ(Rows("SELECT ROWID FROM MessageDetailsV1 ORDER BY ROWID"), "1");
}
