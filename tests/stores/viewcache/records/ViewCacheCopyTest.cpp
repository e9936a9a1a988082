// Items of a backup run copied through a live view-cache folder into real archive collection
// stores and indexed in the real cache database.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <typeinfo>

#include "assets/cards/VCFContactAsset.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/text/CRC32.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "stores/viewcache/copy/ViewCacheWriteBatch.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The subject also becomes the Message-ID and the body text, so two subjects give two unrelated
// messages, while one subject with another `extra` gives an edited form of the same message.
// `extra` goes in just before the blank line that ends the headers, so it must hold whole header
// lines, each with its own CR LF; without that, the blank line would be lost and the body would
// run into the headers.
std::string Mail(const std::string& subject, const std::string& extra = "")
{
    return "From: Ann <ann@x>\r\nTo: bob@x\r\nSubject: " + subject +
           "\r\nDate: Tue, 02 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject + "@x>\r\n" + extra + "\r\nbody of " +
           subject + "\r\n";
}

// Each call copies the text into a new vector, so two items made from one text share no memory. A
// test that finds the second one "already backed up" therefore proves a match by source id or
// content, not by pointer.
std::shared_ptr<EMLEmailAsset> MailItem(const std::string& text, uint16_t flags = 0)
{
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), flags);
}

// An item whose source cannot be reached now.
class UnreachableMail : public EMLEmailAsset {
public:
    // The base class gets an empty buffer, yet the expected status is "source unavailable" and not
    // "empty item": the 4 returned by ConvertToEML has to decide before the missing bytes do.
    UnreachableMail() : EMLEmailAsset(std::make_shared<std::vector<uint8_t>>(), 0) {}
    int ConvertToEML(std::shared_ptr<DVDataWritable>, CancelPtr, LoggerPtr) override { return 4; }
};

// An e-mail item of another store whose bytes GMime does not take for a message.
class RawMail : public EMLEmailAsset {
public:
    // The base class gets a null GMime message, so the text can be reached only through
    // ConvertToEML. That forces the copy to have the item written out instead of taking bytes it
    // already holds.
    explicit RawMail(std::string text) : EMLEmailAsset(std::shared_ptr<GMimeMessage>(), 0), text_(std::move(text)) {}
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr) override
    {
        // The handle is kept in a local variable until the write is done. A short write returns 2,
        // so a target that took only part of the text is reported as a failure and not as a
        // shorter message.
        auto handle = LockDataStream(target);
        return handle->Write_UnLocked(text_.data(), text_.size()) == text_.size() ? 0 : 2;
    }

private:
    std::string text_;
};

// An e-mail item whose EML form cannot be held in memory.
class UnholdableMail : public EMLEmailAsset {
public:
    // The base class gets the real bytes although the conversion always throws, because the
    // failure text has to give the size of the message that could not be held.
    explicit UnholdableMail(const std::string& text)
        : EMLEmailAsset(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0)
    {
    }
    int ConvertToEML(std::shared_ptr<DVDataWritable>, CancelPtr, LoggerPtr) override { throw std::bad_alloc(); }
};

class ViewCacheCopy : public ::testing::Test {
protected:
    // The order matters: the archive is opened before the cache store that will write to it, and
    // the folder rows are seeded before the store is made, so that GetFolderByRowID finds them.
    // ASSERT_EQ leaves SetUp at the first failure, so a test body does not run on half-built
    // state.
    void SetUp() override
    {
        collection = backing.Make({backing.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        // The fifth value of a row is the folder type and the fourth its parent: Inbox and Other
        // are mail folders (4) below row 1, and Loose has the generic type 7, which the first
        // registered item may change. Tests use the row ids 2, 3 and 4 directly, so keep them when
        // adding folders.
        cache.Seed("INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
                   "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'inbox', 1, 4, 0, 0, 0, 0);"
                   "INSERT INTO FoldersV1 VALUES(3, 'Other', 'other', 1, 4, 0, 0, 0, 0);"
                   "INSERT INTO FoldersV1 VALUES(4, 'Loose', 'loose', 1, 7, 0, 0, 0, 0);");
        store = cache.Make();
        ASSERT_EQ(ViewCacheTest::Open(*store, false), 0);
        store->AddBackingStore(collection);
        inbox = store->GetFolderByRowID(2);
        other = store->GetFolderByRowID(3);
        ASSERT_TRUE(inbox && other);
    }
    // The cache store closes first because its close commits a batch that is still open, and that
    // commit makes the archive record its items. With the collection closed before it, those last
    // rows could not be written.
    void TearDown() override
    {
        store->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
    }
    // Reads through the store's own connection, so it also sees rows of a batch that is not
    // committed yet. In the result, columns are joined by "|", rows by ";", a null reads "NULL"
    // and no rows give an empty string.
    std::string Rows(const std::string& sql) { return ViewCacheTest::Query(store->GetCacheDatabase(), sql); }
    std::string StoredText(const std::string& backupId)
    {
        std::shared_ptr<IAsset> asset;
        if (inbox->RetrieveAsset(backupId, nullptr, nullptr, nullptr, &asset) != 0)
            return "<none>";
        auto stored = std::dynamic_pointer_cast<ArchivedStorage::ArchiveSerializeableItem>(asset);
        return stored && stored->content ? std::string(stored->content->begin(), stored->content->end()) : "<empty>";
    }
    // Pushed items, also those of an open push group whose rows are not written yet.
    uint64_t ArchiveItems() { return collection->GetMaxItemID(0); }

    // C++ destroys members in reverse order, so the two folder helpers, declared first, outlive
    // the stores and folder objects made from them. Keep them at the top.
    ArchiveCollectionTest::CollectionFolder backing;
    ViewCacheTest::CacheFolder cache;
    std::shared_ptr<ArchiveCollectionStore> collection;
    std::shared_ptr<DVViewCacheAssetStore> store;
    std::shared_ptr<DVViewCacheAssetFolderMutable> inbox, other;
};

}  // namespace

TEST_F(ViewCacheCopy, NewUnchangedChangedAndReturningVersions)
{
    const std::string a = Mail("alpha");
    const AssetCopyResult first = inbox->UpdateAsset(MailItem(a), nullptr, nullptr, nullptr, "src-1");
    ASSERT_EQ(first.status, CopyStatusCopied);
    EXPECT_EQ(StoredText(first.newAssetId), a);
    EXPECT_EQ(Rows("SELECT FOLDERID, SOURCEASSETTRACKID, FLAGS, DATEEXPIRED, SUBJECT FROM MessageDetailsV1 WHERE "
                   "BACKUPASSETTRACKID = '" + first.newAssetId + "'"),
              "2|src-1|0|NULL|alpha");
    EXPECT_EQ(inbox->GetAssetCount(), 1u);

    // Unchanged: nothing written.
    const uint64_t items = ArchiveItems();
    const AssetCopyResult again = inbox->UpdateAsset(MailItem(a), nullptr, nullptr, nullptr, "src-1");
    EXPECT_EQ(again.status, CopyStatusAlreadyBackedUp);
    EXPECT_EQ(again.newAssetId, first.newAssetId);
    EXPECT_EQ(ArchiveItems(), items);

    // Changed: a new version; the old one expires and moves one generation back.
    const AssetCopyResult changed =
        inbox->UpdateAsset(MailItem(Mail("alpha", "X-Edit: 1\r\nComments: changed\r\n")), nullptr, nullptr, nullptr, "src-1");
    ASSERT_EQ(changed.status, CopyStatusCopied);
    EXPECT_NE(changed.newAssetId, first.newAssetId);
    // The generation number sits in the bits of FLAGS from 24 up, so ordering by FLAGS puts the
    // current version first. "1|0|1" is the new id, generation 0, not expired; "0|1|0" is the
    // first id, generation 1, expired.
    EXPECT_EQ(Rows("SELECT BACKUPASSETTRACKID = '" + changed.newAssetId +
                   "', FLAGS >> 24, DATEEXPIRED IS NULL FROM MessageDetailsV1 WHERE SOURCEASSETTRACKID = 'src-1' "
                   "ORDER BY FLAGS"),
              "1|0|1;0|1|0");
    // The count stays at 1 although the table now holds two rows: an expired version does not
    // count as an item of the folder.
    EXPECT_EQ(inbox->GetAssetCount(), 1u);

    // Back to the first content: the first version's id, found among all versions.
    const AssetCopyResult back = inbox->UpdateAsset(MailItem(a), nullptr, nullptr, nullptr, "src-1");
    EXPECT_EQ(back.status, CopyStatusAlreadyBackedUp);
    EXPECT_EQ(back.newAssetId, first.newAssetId);
}

TEST_F(ViewCacheCopy, PartialCopiesAndDuplicatesByContent)
{
    const std::string full = Mail("beta");
    const AssetCopyResult complete = inbox->UpdateAsset(MailItem(full), nullptr, nullptr, nullptr, "src-2");
    ASSERT_EQ(complete.status, CopyStatusCopied);
    // A headers-only copy of the same item never replaces the complete one.
    const AssetCopyResult partial = inbox->UpdateAsset(MailItem(Mail("beta", "X-Partial: 1\r\nComments: p\r\n"), 0x4),
                                                       nullptr, nullptr, nullptr, "src-2");
    EXPECT_EQ(partial.status, CopyStatusAlreadyBackedUp);
    EXPECT_EQ(partial.newAssetId, complete.newAssetId);

    // Without a source id: the same content in the same folder is already there...
    const std::string loose = Mail("gamma");
    const AssetCopyResult stored = inbox->UpdateAsset(MailItem(loose), nullptr, nullptr, nullptr, "");
    ASSERT_EQ(stored.status, CopyStatusCopied);
    const AssetCopyResult same = inbox->UpdateAsset(MailItem(loose), nullptr, nullptr, nullptr, "");
    EXPECT_EQ(same.status, CopyStatusAlreadyBackedUp);
    EXPECT_EQ(same.newAssetId, stored.newAssetId);
    // ...and in another folder it becomes an alias of the stored copy with a row of its own.
    const AssetCopyResult alias = other->UpdateAsset(MailItem(loose), nullptr, nullptr, nullptr, "");
    ASSERT_EQ(alias.status, CopyStatusCopied);
    EXPECT_NE(alias.newAssetId, stored.newAssetId);
    EXPECT_EQ(StoredText(alias.newAssetId), loose);
    EXPECT_EQ(Rows("SELECT FOLDERID FROM MessageDetailsV1 WHERE BACKUPASSETTRACKID = '" + alias.newAssetId + "'"), "3");
}

// Mbox messages were once cut with the blank line before the next "From " line kept; the same
// message read today, one CR LF shorter, is already in the folder and is not copied again.
TEST_F(ViewCacheCopy, AMessageBackedUpWithOneMoreLineEndIsAlreadyThere)
{
    const std::string single = Mail("delta");
    const std::string multipart =
        "Subject: epsilon\r\nMessage-ID: <epsilon@x>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b--\r\n";
    const std::string noId = "Subject: zeta\r\n\r\nno id\r\n";
    // Three shapes take part: a plain message with an id, a multipart one whose last boundary is
    // followed by the extra line end, and one with no Message-ID, so the match cannot depend on
    // that header. The longer form is stored first, then the shorter one is offered.
    for (const std::string& today : {single, multipart, noId}) {
        SCOPED_TRACE(today);
        const AssetCopyResult earlier = inbox->UpdateAsset(MailItem(today + "\r\n"), nullptr, nullptr, nullptr, "");
        ASSERT_EQ(earlier.status, CopyStatusCopied);
        const uint64_t items = ArchiveItems();
        const AssetCopyResult again = inbox->UpdateAsset(MailItem(today), nullptr, nullptr, nullptr, "");
        EXPECT_EQ(again.status, CopyStatusAlreadyBackedUp);
        EXPECT_EQ(again.newAssetId, earlier.newAssetId);
        EXPECT_EQ(ArchiveItems(), items);
    }
    // Only the line end: a message that differs in more is new, and so is one with a source id
    // (its versions are told apart by that id) or in another folder.
    EXPECT_EQ(inbox->UpdateAsset(MailItem(single + "\r\n\r\n"), nullptr, nullptr, nullptr, "").status,
              CopyStatusCopied);
    const AssetCopyResult withId = inbox->UpdateAsset(MailItem(Mail("eta") + "\r\n"), nullptr, nullptr, nullptr, "s-eta");
    ASSERT_EQ(withId.status, CopyStatusCopied);
    EXPECT_EQ(inbox->UpdateAsset(MailItem(Mail("eta")), nullptr, nullptr, nullptr, "s-eta").status, CopyStatusCopied);
    // The longer form goes to the other folder and the shorter one to the inbox. An exact
    // duplicate would become an alias there, but the line-end match does not reach across folders,
    // so both are full copies.
    EXPECT_EQ(other->UpdateAsset(MailItem(Mail("theta") + "\r\n"), nullptr, nullptr, nullptr, "").status,
              CopyStatusCopied);
    EXPECT_EQ(inbox->UpdateAsset(MailItem(Mail("theta")), nullptr, nullptr, nullptr, "").status, CopyStatusCopied);
}

TEST_F(ViewCacheCopy, EmptyUnreachableAndExistingBackupIds)
{
    const uint64_t items = ArchiveItems();
    // Empty, unreachable and null items each get a status of their own, so a caller can tell them
    // apart. The checks after them cover all three at once: no archive item was pushed and no row
    // was written.
    EXPECT_EQ(inbox->UpdateAsset(MailItem(""), nullptr, nullptr, nullptr, "e").status, CopyStatusEmptyItem);
    EXPECT_EQ(inbox->UpdateAsset(std::make_shared<UnreachableMail>(), nullptr, nullptr, nullptr, "u").status,
              CopyStatusSourceUnavailable);
    auto logger = std::make_shared<ArchiveCollectionTest::RecordingLogger>();
    EXPECT_EQ(inbox->UpdateAsset(nullptr, nullptr, nullptr, logger, "n").status, CopyStatusCopyFailed);
    EXPECT_NE(logger->Text().find("[Error] Trying to copy void item into backup."), std::string::npos);
    EXPECT_EQ(ArchiveItems(), items);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MessageDetailsV1"), "0");

    // A registered item that already has its archive copy: no archive write, its id in the row.
    const std::string existing = "65000100-0000-0000-0700-000000000000";
    // The last two arguments are the id of the existing archive copy and the creation time. Both
    // must reach the row unchanged, as "existing|1234", while the archive's item count stays the
    // same.
    EXPECT_EQ(inbox->RegisterAsset(MailItem(Mail("delta")), nullptr, nullptr, nullptr, "src-d", existing, 1234), 0);
    EXPECT_EQ(ArchiveItems(), items);
    EXPECT_EQ(Rows("SELECT BACKUPASSETTRACKID, DATECREATED FROM MessageDetailsV1"), existing + "|1234");
}

TEST_F(ViewCacheCopy, TheFirstBackingStoreThatMapsGivesTheId)
{
    ArchiveCollectionTest::CollectionFolder closedFolder;
    auto closed = closedFolder.Make({closedFolder.Member(ArchiveCollectionTest::kMemberB)});
    // The fixture's collection has to go first, because stores are tried in the order they were
    // added. It is added again behind `closed`, which was never opened, so the first attempt must
    // fail and the second supplies the id.
    for (const auto& old : store->GetBackingStores())
        store->RemoveBackingStore(old);
    store->AddBackingStore(closed);
    store->AddBackingStore(collection);
    VelmoorTest::LogCapture log;
    const AssetCopyResult result = inbox->UpdateAsset(MailItem(Mail("epsilon")), nullptr, nullptr, nullptr, "src-e");
    ASSERT_EQ(result.status, CopyStatusCopied);
    EXPECT_EQ(StoredText(result.newAssetId), Mail("epsilon"));
    const std::string text = log.Text();
    const std::string line = "Unable to map folder into backup storage mirror, trying another";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // Searches again from one character after the first hit. A second hit would mean that the
    // working collection had been refused as well.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

TEST_F(ViewCacheCopy, AFailedIndexKeepsThePreviousVersionCurrent)
{
    const AssetCopyResult first = inbox->UpdateAsset(MailItem(Mail("zeta")), nullptr, nullptr, nullptr, "src-z");
    ASSERT_EQ(first.status, CopyStatusCopied);
    // The trigger lets the archive push go ahead and refuses only the index row. The old version
    // must not be expired before the new row is in place, otherwise the source item would be left
    // with no current version.
    ViewCacheTest::Exec(store->GetCacheDatabase(),
                        "CREATE TRIGGER refuse BEFORE INSERT ON MessageDetailsV1 BEGIN SELECT RAISE(ABORT, 'full'); END;");
    const AssetCopyResult failed = inbox->UpdateAsset(MailItem(Mail("zeta", "Comments: v2\r\n")), nullptr, nullptr,
                                                      nullptr, "src-z");
    EXPECT_EQ(failed.status, CopyStatusCopyFailed);
    EXPECT_EQ(Rows("SELECT BACKUPASSETTRACKID = '" + first.newAssetId +
                   "', FLAGS, DATEEXPIRED FROM MessageDetailsV1 WHERE SOURCEASSETTRACKID = 'src-z'"),
              "1|0|NULL");
    EXPECT_EQ(inbox->GetAssetCount(), 1u);
    // Once the rows can be written the same change is copied and indexed.
    ViewCacheTest::Exec(store->GetCacheDatabase(), "DROP TRIGGER refuse;");
    const AssetCopyResult retried = inbox->UpdateAsset(MailItem(Mail("zeta", "Comments: v2\r\n")), nullptr, nullptr,
                                                       nullptr, "src-z");
    EXPECT_EQ(retried.status, CopyStatusCopied);
    // Exactly one row of generation 0 shows that the retry moved the old version back once, and
    // that the failed attempt left nothing behind.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MessageDetailsV1 WHERE (FLAGS >> 24) = 0 AND SOURCEASSETTRACKID = 'src-z'"),
              "1");
}

TEST_F(ViewCacheCopy, RegisteringAContactSetsTheGenericFoldersType)
{
    auto loose = store->GetFolderByRowID(4);
    ASSERT_TRUE(loose);
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nEND:VCARD\r\n";
    auto contact = std::make_shared<VCFContactAsset>(std::make_shared<std::vector<uint8_t>>(card.begin(), card.end()));
    EXPECT_EQ(loose->RegisterAsset(contact, nullptr, nullptr, nullptr, "c-1", "", 10), 0);
    // The new type is checked in the live folder object and in the database row, since either
    // could change without the other.
    EXPECT_EQ(loose->GetFolderType(), 2);
    EXPECT_EQ(Rows("SELECT DEFAULTTYPE FROM FoldersV1 WHERE ROWID = 4"), "2");
    EXPECT_EQ(Rows("SELECT CONTACTNAME, FOLDERID FROM ContactDetailsV1"), "Ann Lee|4");
    // A mail folder keeps its type.
    EXPECT_EQ(inbox->RegisterAsset(contact, nullptr, nullptr, nullptr, "c-2", "", 10), 0);
    EXPECT_EQ(inbox->GetFolderType(), 4);
}

TEST_F(ViewCacheCopy, RecoverCachedMessageRebuildsTheHeaders)
{
    const AssetCopyResult copied = inbox->UpdateAsset(MailItem(Mail("eta")), nullptr, nullptr, nullptr, "src-h");
    ASSERT_EQ(copied.status, CopyStatusCopied);
    const auto bytes = inbox->RecoverCachedMessage(copied.newAssetId);
    ASSERT_TRUE(bytes);
    const std::string text(bytes->begin(), bytes->end());
    // The text is rebuilt from cached fields, so it is not byte for byte the original:
    // "Message-ID" comes back as "Message-Id" and the bare address gains a display name. For the
    // date only the year is checked, which leaves its format open.
    for (const char* part : {"Subject: eta", "Message-Id: <eta@x>", "From: Ann <ann@x>", "To: \"bob@x\" <bob@x>", "2024"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // An id text with a quote is bound, never spliced: it finds nothing.
    EXPECT_EQ(inbox->RecoverCachedMessage("65000000-0000-0000-0700-000000000000"), nullptr);
    EXPECT_EQ(inbox->RecoverCachedMessage("66000100-0000-0000-0700-000000000000"), nullptr);
    EXPECT_THROW(inbox->RecoverCachedMessage("x' OR '1'='1"), std::bad_cast);
}

TEST_F(ViewCacheCopy, AMailThatDoesNotParseIsHashedRaw)
{
    const std::string junk = "x";
    auto logger = std::make_shared<ArchiveCollectionTest::RecordingLogger>();
    const AssetCopyResult result = inbox->UpdateAsset(std::make_shared<RawMail>(junk), nullptr, nullptr, logger, "src-j");
    ASSERT_EQ(result.status, CopyStatusCopied);
    EXPECT_NE(logger->Text().find("WARNING : Couldn't parse mime message for following email, using raw CRC as hash"),
              std::string::npos)
        << logger->Text();
    // With no parsed headers the subject is empty and the hash is the plain CRC-32 of the stored
    // bytes, started from 0. For "x" the row reads hash, nothing, 1.
    EXPECT_EQ(Rows("SELECT ASSETHASH, SUBJECT, SIZE FROM MessageDetailsV1"),
              std::to_string(DraveneStringUtilities::CRC32Update(0, junk.data(), junk.size())) + "||1");
    EXPECT_EQ(StoredText(result.newAssetId), junk);
}

TEST_F(ViewCacheCopy, CopiesAreCommittedInBatchesAndWhenTheStoreCloses)
{
    auto batch = store->GetWriteBatch();
    ASSERT_TRUE(batch);
    // Three items fill a batch, and the one-hour limit keeps time from committing it earlier, so
    // the moment of each commit depends on the number of copies alone.
    batch->SetLimits(3, std::chrono::hours(1));
    std::vector<int64_t> commits;
    batch->SetCommitObserver([&commits](int64_t items) { commits.push_back(items); });
    // A second connection to the same database file sees only committed rows. Comparing it with
    // Rows(), which uses the writing connection, shows whether a row is still inside the open
    // batch.
    ViewCacheTest::Db reader = ViewCacheTest::OpenDb(cache.CachePath());
    auto visible = [&reader]() { return ViewCacheTest::Query(reader.get(), "SELECT COUNT(*) FROM MessageDetailsV1"); };

    ASSERT_EQ(inbox->UpdateAsset(MailItem(Mail("b1")), nullptr, nullptr, nullptr, "b1").status, CopyStatusCopied);
    ASSERT_EQ(inbox->UpdateAsset(MailItem(Mail("b2")), nullptr, nullptr, nullptr, "b2").status, CopyStatusCopied);
    EXPECT_EQ(visible(), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MessageDetailsV1"), "2");
    // A failing item inside the batch loses only its own rows.
    ViewCacheTest::Exec(store->GetCacheDatabase(),
                        "CREATE TRIGGER refuse BEFORE INSERT ON MessageDetailsV1 WHEN NEW.SUBJECT = 'b3' "
                        "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_EQ(inbox->UpdateAsset(MailItem(Mail("b3")), nullptr, nullptr, nullptr, "b3").status, CopyStatusCopyFailed);
    // The refused item still counts towards the limit: b1, b2 and b3 make 3 and start the commit,
    // but only two rows become visible.
    EXPECT_EQ(commits, std::vector<int64_t> {3});
    EXPECT_EQ(visible(), "2");

    ASSERT_EQ(inbox->UpdateAsset(MailItem(Mail("b4")), nullptr, nullptr, nullptr, "b4").status, CopyStatusCopied);
    EXPECT_EQ(visible(), "2");
    // b4 is alone in its batch, below the limit of 3, so the close has to commit it: the observer
    // then reports 1 and the reader sees 2 + 1 = 3 rows.
    store->CloseStore(nullptr, nullptr);
    EXPECT_EQ(visible(), "3");
    EXPECT_EQ(commits, (std::vector<int64_t> {3, 1}));
    // Opened again so that TearDown finds an open store to close.
    ASSERT_EQ(ViewCacheTest::Open(*store, false), 0);
}

TEST_F(ViewCacheCopy, BatchRowsAreCommittedOnlyAfterTheArchiveRecordedItsItems)
{
    auto batch = store->GetWriteBatch();
    ASSERT_TRUE(batch);
    batch->SetLimits(3, std::chrono::hours(1));
    std::vector<int64_t> commits;
    batch->SetCommitObserver([&commits](int64_t items) { commits.push_back(items); });
    ViewCacheTest::Db reader = ViewCacheTest::OpenDb(cache.CachePath());
    auto visible = [&reader]() { return ViewCacheTest::Query(reader.get(), "SELECT COUNT(*) FROM MessageDetailsV1"); };
    auto copy = [this](const std::string& name) {
        return inbox->UpdateAsset(MailItem(Mail(name)), nullptr, nullptr, nullptr, name).status;
    };

    // The batch's items are pushed as one group: no collection row before the batch commits.
    ASSERT_EQ(copy("g1"), CopyStatusCopied);
    ASSERT_EQ(copy("g2"), CopyStatusCopied);
    EXPECT_TRUE(ArchiveCollectionTest::Rows(*collection).empty());
    EXPECT_TRUE(collection->IsPushGroupOpen());
    // The third copy reaches the limit. The archive first records its three items and closes the
    // push group, and then the cache rows become visible, so a committed row does not point to an
    // item the archive failed to record.
    ASSERT_EQ(copy("g3"), CopyStatusCopied);
    EXPECT_EQ(ArchiveCollectionTest::Rows(*collection).size(), 3u);
    EXPECT_FALSE(collection->IsPushGroupOpen());
    EXPECT_EQ(visible(), "3");
    EXPECT_EQ(batch->TakeLostItems(), 0);

    // The archive cannot record the next batch: its rows are dropped, counted as lost, and the
    // same items are copied again once it can.
    ASSERT_TRUE(ArchiveCollectionTest::RunSQL(*collection,
                                              "CREATE TRIGGER refuse_rows BEFORE INSERT ON "
                                              "`ArchiveCollectionStore.ItemRecords` BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    {
        VelmoorTest::LogCapture log;
        // Both copies still report success, because the archive writes its rows only when the
        // batch commits. The refusal therefore shows up in the result of CommitWriteBatch and in
        // the lost-item count, not in the status of a single copy.
        ASSERT_EQ(copy("g4"), CopyStatusCopied);
        ASSERT_EQ(copy("g5"), CopyStatusCopied);
        EXPECT_NE(store->CommitWriteBatch(), 0);
    }
    EXPECT_EQ(visible(), "3");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MessageDetailsV1"), "3");
    // Reading the count also resets it: the first call returns 2 for g4 and g5, the second 0. The
    // observer is not called for the failed commit, so `commits` still holds just the first 3.
    EXPECT_EQ(batch->TakeLostItems(), 2);
    EXPECT_EQ(batch->TakeLostItems(), 0);
    EXPECT_EQ(commits, std::vector<int64_t> {3});

    ASSERT_TRUE(ArchiveCollectionTest::RunSQL(*collection, "DROP TRIGGER refuse_rows;"));
    // The dropped rows took their source ids with them, so these copies are new and not "already
    // backed up". Two items stay below the limit of 3, which is why the commit is requested by
    // hand.
    ASSERT_EQ(copy("g4"), CopyStatusCopied);
    ASSERT_EQ(copy("g5"), CopyStatusCopied);
    EXPECT_EQ(store->CommitWriteBatch(), 0);
    EXPECT_EQ(visible(), "5");
    EXPECT_EQ(ArchiveCollectionTest::Rows(*collection).size(), 5u);
    EXPECT_EQ(commits, (std::vector<int64_t> {3, 2}));
    // Every row names an item the collection resolves to the copied message.
    for (const std::string& row :
         {std::string("g1"), std::string("g2"), std::string("g3"), std::string("g4"), std::string("g5")}) {
        const std::string backupId =
            Rows("SELECT BACKUPASSETTRACKID FROM MessageDetailsV1 WHERE SOURCEASSETTRACKID = '" + row + "'");
        EXPECT_EQ(StoredText(backupId), Mail(row)) << row;
    }
}

TEST_F(ViewCacheCopy, ActionRecordsArePushedAsHiddenItemsOfTheirKind)
{
    auto count = [this](int type) {
        int n = 0;
        for (const auto& row : ArchiveCollectionTest::Rows(*collection))
            n += row.type == type ? 1 : 0;
        return n;
    };
    store->SetMetaZipRecording(true);
    const std::string record = "<Action Name=\"UpdateFlags\" FolderUID=\"inbox\" Flags=\"2\" Value=\"1\" />";
    // The e-mail record count is compared with its value before the call, so the check holds
    // whatever the collection contained earlier.
    const int before = count(101);
    EXPECT_EQ(inbox->StoreActionRecord(AssetTypeEmail, record), 0);
    EXPECT_EQ(count(101), before + 1);
    EXPECT_EQ(inbox->StoreActionRecord(AssetTypeContact, record), 0);
    EXPECT_EQ(count(102), 1);
    // Tasks have no archive type: no store is handled.
    EXPECT_EQ(inbox->StoreActionRecord(AssetTypeTask, record), 2);
    // The journal holds each stored record once.
    EXPECT_EQ(store->GetMetaEntryCounter(), 2);
    store->RemoveBackingStore(collection);
    EXPECT_EQ(inbox->StoreActionRecord(AssetTypeEmail, record), 2);
}

// With recording on, a copied item's record goes to the journal, and a lost cache is rebuilt from
// it with the same row.
TEST_F(ViewCacheCopy, ACopiedItemIsJournaledAndRebuiltFromTheJournal)
{
    store->SetMetaZipRecording(true);
    const AssetCopyResult copied = inbox->UpdateAsset(MailItem(Mail("journaled")), nullptr, nullptr, nullptr, "s1");
    ASSERT_EQ(copied.status, CopyStatusCopied);
    EXPECT_EQ(store->GetMetaEntryCounter(), 1);
    const std::string row = "SELECT ROWID, FOLDERID, SOURCEASSETTRACKID, BACKUPASSETTRACKID, SUBJECT FROM MessageDetailsV1";
    const std::string before = Rows(row);
    // The row id is part of the compared text, so the rebuild has to restore the item under its
    // old id and not merely insert an equal one.
    EXPECT_EQ(before, "1|2|s1|" + copied.newAssetId + "|journaled");
    ASSERT_TRUE(store->RollMetaZip());
    store->CloseStore(nullptr, nullptr);

    // Deletes only the cache database. The store made next starts with an empty table, as the zero
    // count shows, so the rows found after the import can have come only from the journal.
    std::filesystem::remove(cache.CachePath());
    store = cache.Make();
    ASSERT_EQ(ViewCacheTest::Open(*store), 0);
    store->AddBackingStore(collection);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MessageDetailsV1"), "0");
    ASSERT_TRUE(store->ImportMetaZipsInDatabase(nullptr));
    EXPECT_EQ(Rows(row), before);
    EXPECT_EQ(Rows("SELECT rowid FROM MessageContent WHERE TEXT MATCH 'journaled'"), "1");
}

// A purged item's full-text words stay behind in the contentless tables: a later copy never takes
// its row id, so those words do not find the new item.
TEST_F(ViewCacheCopy, RowIdsOfPurgedItemsAreNotGivenAgain)
{
    ASSERT_EQ(inbox->UpdateAsset(MailItem(Mail("kept")), nullptr, nullptr, nullptr, "s1").status, CopyStatusCopied);
    const AssetCopyResult gone = inbox->UpdateAsset(MailItem(Mail("purged")), nullptr, nullptr, nullptr, "s2");
    ASSERT_EQ(gone.status, CopyStatusCopied);
    // The item to be purged holds the highest row id. That is the critical case, because a plain
    // SQLite rowid table gives the next row the highest existing id plus one, which after the
    // purge would be 2 again.
    ASSERT_EQ(Rows("SELECT MAX(ROWID) FROM MessageDetailsV1"), "2");
    ASSERT_EQ(inbox->UpdateAssetFlags({gone.newAssetId}, nullptr, 0x2, true, false), 0);
    ASSERT_EQ(inbox->PurgeDeletedItems(nullptr, nullptr), 0);
    ASSERT_EQ(Rows("SELECT ROWID FROM MessageDetailsV1"), "1");

    ASSERT_EQ(inbox->UpdateAsset(MailItem(Mail("fresh")), nullptr, nullptr, nullptr, "s3").status, CopyStatusCopied);
    EXPECT_EQ(Rows("SELECT ROWID, SUBJECT FROM MessageDetailsV1 ORDER BY ROWID"), "1|kept;3|fresh");
    // The leftover word still belongs to row id 2, which no longer exists, so the join returns
    // nothing. Had "fresh" received id 2, a search for "purged" would have found it.
    EXPECT_EQ(Rows("SELECT m.SUBJECT FROM MessageContent c JOIN MessageDetailsV1 m ON m.ROWID = c.rowid "
                   "WHERE c.TEXT MATCH 'purged'"),
              "");
}

// A message held as it came is its own stored form: the copy into the backup shares its bytes
// rather than holding them twice; an mbox envelope line, or an item of another store, is written
// out. An item that cannot be held in memory fails alone, saying so with its size.
TEST_F(ViewCacheCopy, AMessageIsStoredFromItsOwnBytesAndOneTooLargeToHoldFailsNamed)
{
    const std::string text = Mail("zeta");
    const auto item = MailItem(text);
    std::shared_ptr<std::vector<uint8_t>> bytes;
    ASSERT_EQ(inbox->CopyAssetIntoBackup(item, nullptr, nullptr, bytes), 0);
    // Compares addresses, not contents: an equal copy in a second buffer would fail here, since it
    // would double the memory needed for a large message.
    EXPECT_EQ(bytes.get(), item->GetContent().get()) << "the message is held once";
    const struct {
        const char* what;
        std::shared_ptr<IAsset> asset;
    } written[] = {
        {"an envelope line", MailItem("From ann@x Tue Jan  2 10:00:00 2024\r\n" + text)},
        {"another store's item", std::make_shared<RawMail>(text)},
    };
    // `bytes` still holds the previous result when each call starts, at first the buffer shared
    // with `item`. The call has to replace it; text appended to the old content would fail the
    // comparison.
    for (const auto& w : written) {
        SCOPED_TRACE(w.what);
        ASSERT_EQ(inbox->CopyAssetIntoBackup(w.asset, nullptr, nullptr, bytes), 0);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);
    }
    const AssetCopyResult copied = inbox->UpdateAsset(item, nullptr, nullptr, nullptr, "src-z");
    ASSERT_EQ(copied.status, CopyStatusCopied);
    EXPECT_EQ(StoredText(copied.newAssetId), text);

    VelmoorTest::LogCapture quiet(700);
    const std::string large = Mail("eta");
    const AssetCopyResult failed =
        inbox->UpdateAsset(std::make_shared<UnholdableMail>(large), nullptr, nullptr, nullptr, "src-h");
    EXPECT_EQ(failed.status, CopyStatusCopyFailed);
    // The number is the length of the whole message, headers included: for the subject "eta" that
    // is 106 bytes up to and including the blank line plus 13 of body, so the text says 119 bytes.
    EXPECT_EQ(failed.detail, "the message of " + std::to_string(large.size()) + " bytes could not be held in memory");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MessageDetailsV1 WHERE SOURCEASSETTRACKID = 'src-h'"), "0");
}
