// Writing one missing item into a lagging mirror: from another mirror, from a duplicate the view
// cache names (never one whose content only shares the CRC-32), from the source, with the view
// cache's record found in the older tables or in a preview cache beside it.
#include <gtest/gtest.h>

#include "tests/profiles/engine/RepairTestSupport.h"
#include "profiles/engine/ViewCacheHashIndex.h"
#include "tests/stores/viewcache/ViewCacheFixtures.h"

using namespace RepairTest;
using VMRAppCommon::CollectionItemCopy;
using VMRAppCommon::MissingItemRepairContext;
using VMRAppCommon::RepairMissingItem;

namespace {

class MissingItemRepair : public ::testing::Test {
protected:
    MissingItemRepairContext Context(bool newMirror)
    {
        MissingItemRepairContext context;
        context.others = {a.store};
        context.target = b.store;
        context.logger = log;
        context.newMirror = newMirror;
        context.source = source;
        context.viewCache = cache.store;
        return context;
    }

    Mirror a;
    Mirror b;
    RepairViewCache cache;
    std::shared_ptr<SourceStore> source = std::make_shared<SourceStore>();
    std::shared_ptr<ArchiveCollectionTest::RecordingLogger> log = std::make_shared<ArchiveCollectionTest::RecordingLogger>();
};

}  // namespace

TEST_F(MissingItemRepair, AnotherMirrorsCopyGoesIntoTheFolderOfTheSameUid)
{
    a.Push(1, Mail(1), "f-inbox");
    CollectionItemCopy found;
    EXPECT_EQ(RepairMissingItem(Context(false), 1, found), 0);
    EXPECT_EQ(found.store, a.store);
    EXPECT_EQ(b.Content(1), Mail(1));
    CollectionItemCopy written;
    ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(b.store, 1, false, written));
    EXPECT_EQ(written.folder, b.Folder("f-inbox"));
    EXPECT_EQ(SourceRecordText(written), "<none>");  // the copy's own (empty) properties
}

TEST_F(MissingItemRepair, AnItemNoMirrorHoldsIsRebuiltOnlyForANewMirrorThatTheViewCacheKnows)
{
    CollectionItemCopy found;
    EXPECT_EQ(RepairMissingItem(Context(false), 2, found), 2);
    EXPECT_NE(log->Text().find("[Error] Unable to read assets from backing stores, unable to sync all mirrors"),
              std::string::npos);
    EXPECT_EQ(RepairMissingItem(Context(true), 2, found), 0);
    EXPECT_NE(log->Text().find("[Info] An item is missing from both viewcache and backup, ignoring it by assuming "
                               "it's a miswrite."),
              std::string::npos);
    EXPECT_EQ(b.Content(2), "<none>");
}

TEST_F(MissingItemRepair, ADuplicateOfTheSameContentStandsInWithTheItemsSourceRecord)
{
    a.Push(1, Mail(1), "f-inbox");
    cache.Add({3, Mail(1), "<m1@mirror.test>", "src-3"});
    cache.Add({1, Mail(1), "<m1@mirror.test>", "src-1"});
    CollectionItemCopy found;
    EXPECT_EQ(RepairMissingItem(Context(true), 3, found), 0) << log->Text();
    CollectionItemCopy written;
    ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(b.store, 3, false, written));
    EXPECT_EQ(std::string(written.data->begin(), written.data->end()), Mail(1));
    EXPECT_EQ(SourceRecordText(written), "<Source><AssetTrackID>src-3</AssetTrackID></Source>");
    EXPECT_EQ(written.itemType, ArchivedStorage::Email);
    EXPECT_EQ(written.kind, ArchivedStorage::ContentItem);
    // The folder came from the view cache's folder of that uid.
    EXPECT_EQ(written.folder, b.Folder("f-inbox"));
}

TEST_F(MissingItemRepair, AMessageThatOnlySharesTheCRCIsNeverTakenForTheMissingOne)
{
    const auto [first, second] = CollidingMessages();
    ASSERT_EQ(MirrorTest::CRC(first), MirrorTest::CRC(second));
    // The duplicate row names another Message-ID, or none (then the copy's own header decides).
    for (const std::string duplicateId : {"<two@crc.test>", ""}) {
        SCOPED_TRACE("duplicate row id '" + duplicateId + "'");
        Mirror left;
        Mirror right;
        RepairViewCache rows;
        left.Push(1, second, "f-inbox");
        rows.Add({3, first, "<one@crc.test>", "src-3", true, 77});
        rows.Add({1, second, duplicateId, "src-1", true, 77});
        MissingItemRepairContext context = Context(true);
        context.others = {left.store};
        context.target = right.store;
        context.viewCache = rows.store;
        CollectionItemCopy found;
        EXPECT_EQ(RepairMissingItem(context, 3, found), 2);
        EXPECT_NE(log->Text().find("[Error] Unable to read assets from backing stores or source store, unable to sync "
                                   "all mirrors"),
                  std::string::npos);
        EXPECT_EQ(right.Content(3), "<none>");
    }
}

TEST_F(MissingItemRepair, TheSourceGivesTheItemWhenNoCopyExists)
{
    source->GetFolderById("f-inbox");
    source->folder->messages["src-3"] = Mail(3);
    cache.Add({3, Mail(3), "<m3@mirror.test>", "src-3"});
    CollectionItemCopy found;
    EXPECT_EQ(RepairMissingItem(Context(true), 3, found), 0) << log->Text();
    const std::string written = b.Content(3);
    EXPECT_NE(written.find("Body of item 3"), std::string::npos) << written;
    EXPECT_NE(written.find("m3@mirror.test"), std::string::npos);
}

TEST(ViewCacheItemRecord, TheOlderTablesAndAPreviewCacheBesideTheViewCacheAreSearched)
{
    // The older layout: MessageDetails and Folders.
    VelmoorTest::TempDir dir;
    ViewCacheTest::Db old = ViewCacheTest::OpenDb((dir / "old.db").string());
    ViewCacheTest::Exec(old.get(), ViewCacheTest::kOldFolders);
    ViewCacheTest::Exec(old.get(), "CREATE TABLE MessageDetails(ROWID INTEGER PRIMARY KEY, MESSAGEID TEXT, SIZE "
                                   "INTEGER, FOLDERID INTEGER, ASSETHASH INTEGER, SOURCEASSETTRACKID TEXT, "
                                   "BACKUPASSETTRACKID TEXT);");
    ViewCacheTest::Exec(old.get(), "INSERT INTO MessageDetails VALUES (1, '<a@x>', 10, 2, 55, 'src-5', '" +
                                       VMRAppCommon::BackupTrackIdText(5, 101) + "');");
    VMRAppCommon::ViewCacheItemRecord record;
    ASSERT_TRUE(VMRAppCommon::FindItemRecordInViewCache(old.get(), 5, record));
    EXPECT_EQ(record.folderUID, "f-inbox");
    EXPECT_EQ(VMRAppCommon::TrackIdItemNumber(record.trackId), 5u);
    EXPECT_EQ(VMRAppCommon::TrackIdItemType(record.trackId), 101);
    ASSERT_EQ(record.sourceRefs.size(), 1u);
    EXPECT_EQ(record.sourceRefs[0], std::make_pair(std::string("src-5"), std::string("f-inbox")));
    EXPECT_EQ(record.identity, "a@x");

    // Not in the view cache, but in a preview cache beside it (any case of the name). Rows
    // without a folder, or with a FOLDERID that is text meant as SQL, name no folder.
    RepairViewCache cache;
    VMRAppCommon::ViewCacheItemRecord none;
    EXPECT_FALSE(VMRAppCommon::FindItemRecord(cache.store, 6, none));
    const auto preview = cache.cacheFolder.Path() / "Orvane.PreviewCache.1234.db";
    {
        ViewCacheTest::Db db = ViewCacheTest::OpenDb(preview.string());
        CreateViewCacheTables(db.get());
        ViewCacheTest::Exec(db.get(), "INSERT INTO FoldersV1 (ROWID, NAME, FOLDERUID) VALUES (2, 'Inbox', 'f-inbox');");
        cache.folderRow = 2;
        cache.Add({6, Mail(6), "<m6@mirror.test>", "src-6"}, "MessageDetailsV1", db.get());
        cache.Add({9, Mail(6), "<m6@mirror.test>", "src-9", false}, "MessageDetailsV1", db.get());
        ViewCacheTest::Exec(db.get(), "INSERT INTO MessageDetailsV1 (MESSAGEID, SIZE, FOLDERID, ASSETHASH, "
                                      "SOURCEASSETTRACKID, BACKUPASSETTRACKID) SELECT MESSAGEID, SIZE, "
                                      "'2 OR 1=1', ASSETHASH, 'src-10', '" +
                                          VMRAppCommon::BackupTrackIdText(10, 101) +
                                          "' FROM MessageDetailsV1 WHERE ROWID = 1;");
    }
    VMRAppCommon::ViewCacheItemRecord found;
    ASSERT_TRUE(VMRAppCommon::FindItemRecord(cache.store, 6, found));
    EXPECT_EQ(found.folderUID, "f-inbox");
    ASSERT_EQ(found.sourceRefs.size(), 1u);
    EXPECT_EQ(found.sourceRefs[0].first, "src-6");
    EXPECT_TRUE(found.duplicates.empty());
}

TEST(ViewCacheItemRecord, TheSourceRecordIsRawXml)
{
    auto text = [](const ArchivedStorage::PropertyMap& map) {
        return std::string(map.at(1)->begin(), map.at(1)->end());
    };
    EXPECT_EQ(text(VMRAppCommon::MakeSourceRecordProperties("id-1", false)),
              "<Source><AssetTrackID>id-1</AssetTrackID></Source>");
    EXPECT_EQ(text(VMRAppCommon::MakeSourceRecordProperties("a&b", true)),
              "<Source><AssetTrackID>a&amp;b</AssetTrackID></Source><Backup><RecreatedFromCache>true</"
              "RecreatedFromCache></Backup>");
}

TEST(BackupTrackId, TheItemNumberIsTheLastEightBytesLittleEndian)
{
    const std::string text = VMRAppCommon::BackupTrackIdText(0x0102030405060708ULL, 101);
    EXPECT_EQ(text, "65000000-0000-0000-0807-060504030201");
    EXPECT_EQ(VMRAppCommon::BackupTrackIdSuffix(0x0102030405060708ULL), "0807-060504030201");
    VMRAppCommon::TrackIdBytes bytes {};
    ASSERT_TRUE(VMRAppCommon::ParseBackupTrackId("65000000-0000-0000-0807-060504030201", bytes));
    EXPECT_EQ(VMRAppCommon::TrackIdItemNumber(bytes), 0x0102030405060708ULL);
    EXPECT_EQ(VMRAppCommon::TrackIdItemType(bytes), 101);
    EXPECT_FALSE(VMRAppCommon::ParseBackupTrackId("12345", bytes));
}

TEST(ViewCacheHashIndex, AnswersAsTheSuffixLookUpDoes)
{
    RepairViewCache cache;
    sqlite3* db = cache.store->GetCacheDatabase();
    // Item 4 twice (the first row counts), item 5 in upper case, item 6 a contact.
    ViewCacheTest::Exec(db, "INSERT INTO MessageDetailsV1 (ASSETHASH, BACKUPASSETTRACKID) VALUES (11, '" +
                                VMRAppCommon::BackupTrackIdText(4, 101) + "'), (12, '" +
                                VMRAppCommon::BackupTrackIdText(4, 101) + "'), (13, 'PREFIX-" +
                                "0000-0000-0000-0500-000000000000'), (14, NULL);");
    ViewCacheTest::Exec(db, "INSERT INTO ContactDetailsV1 (ASSETHASH, BACKUPASSETTRACKID) VALUES (15, '" +
                                VMRAppCommon::BackupTrackIdText(6, 102) + "');");
    const std::string upper = "65000000-0000-0000-0700-000000000000";
    std::string shouting = upper;
    for (char& c : shouting)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ViewCacheTest::Exec(db, "INSERT INTO MessageDetailsV1 (ASSETHASH, BACKUPASSETTRACKID) VALUES (16, '" + shouting +
                                "');");
    VMRAppCommon::ViewCacheHashIndex index(db);
    EXPECT_EQ(index.Find(ArchivedStorage::Email, 4), 11);
    EXPECT_EQ(index.Find(ArchivedStorage::Email, 5), 13);
    EXPECT_EQ(index.Find(ArchivedStorage::Email, 7), 16);
    EXPECT_EQ(index.Find(ArchivedStorage::Email, 6), std::nullopt);
    EXPECT_EQ(index.Find(ArchivedStorage::Contact, 6), 15);
    EXPECT_EQ(index.Find(ArchivedStorage::Note, 4), std::nullopt);
    // The same answers as the statement the check was written with.
    for (uint64_t n : {4, 5, 7}) {
        sqlite3_stmt* like = nullptr;
        sqlite3_prepare_v2(db, "SELECT ASSETHASH FROM MessageDetailsV1 WHERE BACKUPASSETTRACKID LIKE ?1;", -1, &like,
                           nullptr);
        const std::string pattern = VMRAppCommon::BackupTrackIdPattern(n);
        sqlite3_bind_text(like, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(like), SQLITE_ROW);
        EXPECT_EQ(index.Find(ArchivedStorage::Email, n), sqlite3_column_int64(like, 0));
        sqlite3_finalize(like);
    }
}
