// Rebuilding the cache from its journal, and the replay of Action records.
#include <gtest/gtest.h>

#include "stores/archive/ArchiveAddressText.h"
#include "stores/viewcache/metazip/AssetActionData.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheRecordDoubles.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/stores/viewcache/metazip/ViewCacheMetaZipSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// Folders and FolderHistory stand side by side at the top level, which is also the form the store
// writes, so a strict XML parser that wants a single root element would refuse this text. PID
// holds the FID of the parent, with 0 for the root.
constexpr const char* kFoldersXml =
    "<?xml version=\"1.0\"?>\n<Folders>\n"
    "\t<Entry FID=\"1\" PID=\"0\" FolderUID=\"\" Name=\"Store Root\" Type=\"9\" />\n"
    "\t<Entry FID=\"2\" PID=\"1\" FolderUID=\"f-inbox\" Name=\"Inbox\" Type=\"4\" />\n"
    "\t<Entry FID=\"3\" PID=\"1\" FolderUID=\"f-contacts\" Name=\"Contacts\" Type=\"2\" />\n"
    "</Folders>\n<FolderHistory>\n"
    "\t<Entry ROWID=\"1\" FID=\"2\" UPDATE=\"0\" ARGUMENT=\"\" DATECREATED=\"100\" />\n"
    "</FolderHistory>\n";

// The parent folders are made first because .meta does not exist until something writes a journal.
// Binary mode keeps the line ends as given, and the unnamed stream is closed at the end of its
// statement, so the file is complete on return.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A collection holding four messages and a contact; the journal's records name them.
class ViewCacheMetaImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        collection = archive.Make({archive.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        // The order of the pushes matters: mails[3] has to be the newest message, since the import
        // takes that one as the end of the journal's messages. The contact is pushed later still,
        // but it is no message and so does not move that end.
        for (int n = 0; n < 4; ++n)
            mails.push_back(
                ArchivedStorage::AddressText(ArchiveCollectionTest::PushTo(*collection, "mail " + std::to_string(n))));
        contact = ArchivedStorage::AddressText(ArchiveCollectionTest::PushTo(
            *collection, "BEGIN:VCARD\r\nEND:VCARD\r\n", ArchivedStorage::ContentItem, {}, ArchivedStorage::Contact));
    }
    void TearDown() override { collection->CloseStore(nullptr, nullptr); }

    // Recording is chosen before the store is opened, because the opening is where the journal is
    // looked at and the zip number is set. The same collection backs each cache made here, so a
    // second cache can be measured against what the first one journaled.
    std::shared_ptr<DVViewCacheAssetStore> OpenCache(bool recording)
    {
        auto store = cache.Make();
        store->SetMetaZipRecording(recording);
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns a store.
        EXPECT_EQ(Open(*store), 0);
        store->AddBackingStore(collection);
        return store;
    }
    std::filesystem::path Meta(const std::string& name) const { return cache.Path() / ".meta" / name; }

    ArchiveCollectionTest::CollectionFolder archive;
    std::shared_ptr<ArchiveCollectionStore> collection;
    std::vector<std::string> mails;
    std::string contact;
    CacheFolder cache;
};

}  // namespace

TEST_F(ViewCacheMetaImport, ATrackedBackupIsRebuiltFromItsJournal)
{
    // The newest message the collection holds ends the messages of the journal; the third mail
    // record names it, so the fourth ends the import although the contact was never reached.
    {
        // The inner block ends the first store and its doubles before the cache file is deleted
        // and a second pair is set up.
        RecordDoubles doubles;
        auto store = OpenCache(true);
        auto root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(store->GetRootFolderMutable());
        std::shared_ptr<IAssetFolderMutable> created;
        // The root is row 1, so the two new folders become rows 2 and 3, the numbers that the
        // index calls below pass as their folder. The last argument, 100, is the creation date
        // that the history query expects after the import.
        ASSERT_EQ(root->CreateFolder(u"Inbox", 4, "f-inbox", false, nullptr, nullptr, created, 100), 0);
        ASSERT_EQ(root->CreateFolder(u"Contacts", 2, "f-contacts", false, nullptr, nullptr, created, 100), 0);
        auto inbox = store->GetFolderByRowID(2);
        sqlite3* db = store->GetCacheDatabase();
        // Inserts a record in the cache and then journals it. The text is built twice because the
        // row is known only after the insert: first with row 0, then with the row that the journal
        // has to carry. A failed ASSERT leaves only this lambda, not the test.
        auto index = [&](const char* element, int type, int64_t folder, const std::string& source,
                         const std::string& backup, const std::string& subject) {
            const std::string text = RecordText(element, 0, folder, source, backup, subject);
            const int64_t row = RecordDoubles::InsertRecordText(db, type, text, 0);
            ASSERT_GT(row, 0);
            ASSERT_TRUE(store->AppendMetaRecord(RecordText(element, row, folder, source, backup, subject)));
        };
        index("EmailInfo", 2, 2, "s1", mails[0], "first");
        index("EmailInfo", 2, 2, "s2", mails[1], "second");
        // The flag change journals an Action record of its own, entry 3. It has to follow entry 2,
        // the mail it refers to, or the replay would find no row to change.
        ASSERT_EQ(inbox->UpdateAssetFlags({mails[1]}, nullptr, 0x2, true, true), 0);
        index("EmailInfo", 2, 2, "s3", mails[3], "third");
        index("EmailInfo", 2, 2, "s4", "not-yet-in-the-collection-0000000000", "fourth");
        index("ContactInfo", 3, 3, "c1", contact, "");
        // Two mails, one Action, two mails and one contact make 6 entries; the import below stops
        // after the fourth.
        EXPECT_EQ(store->GetMetaEntryCounter(), 6);
        store->CloseStore(nullptr, nullptr);
    }
    // The cache is lost; a new one (recording off, as the program runs) imports the journal.
    std::filesystem::remove(cache.CachePath());
    RecordDoubles doubles;
    auto store = OpenCache(false);
    EXPECT_TRUE(store->ImportMetaZipsInDatabase(nullptr));
    sqlite3* db = store->GetCacheDatabase();
    // Row 2 shows flags 2 because entry 3 was replayed on top of the inserted mail. s4 is missing,
    // since entry 4 had already named the newest message of the collection.
    EXPECT_EQ(
        Query(db, "SELECT ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, SUBJECT FROM MessageDetailsV1 ORDER BY ROWID"),
        "1|2|0|s1|first;2|2|2|s2|second;3|2|0|s3|third");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM ContactDetailsV1"), "0");
    EXPECT_EQ(Query(db, "SELECT ROWID, NAME, FOLDERUID, PARENTFOLDERROWID, DEFAULTTYPE FROM FoldersV1 ORDER BY ROWID"),
              "1|Store Root|NULL|0|9;2|Inbox|f-inbox|1|4;3|Contacts|f-contacts|1|2");
    // Folders and their history come back from folders.xml, with the date 100 they were created
    // with and not the time of the import.
    EXPECT_EQ(Query(db, "SELECT UPDATEACTION, FOLDERROWID, DATECREATED FROM FolderHistory ORDER BY ROWID"),
              "0|2|100;0|3|100");
    // The resume point is the number of the last entry taken: 4 is the mail s3. Entries 5 and 6 do
    // not move it.
    EXPECT_EQ(Query(db,
                    "SELECT VALUE FROM AppPreferences WHERE KEY = "
                    "'com.dvviewcacheassetstore.ImportMetaZipLastProcessedAssetIndex'"),
              "4");
    auto inbox = store->GetFolderByRowID(2);
    ASSERT_TRUE(inbox);
    // The folder object and the stored columns are checked separately, as either could be stale
    // after an import. Three rows lie in the folder: two are counted as content and one as
    // deleted.
    EXPECT_EQ(inbox->GetAssetCount(), 2u);
    EXPECT_EQ(inbox->GetUnreadCount(), 1u);
    EXPECT_EQ(Query(db, "SELECT CONTENTCOUNT, DELETEDCOUNT FROM FoldersV1 WHERE ROWID = 2"), "2|1");

    // A second import continues behind the resume point: entry 4 is read again but not inserted.
    EXPECT_TRUE(store->ImportMetaZipsInDatabase(nullptr));
    EXPECT_EQ(Query(db, "SELECT count(*) FROM MessageDetailsV1"), "3");
    store->CloseStore(nullptr, nullptr);
}

// A failed import has to leave no trace in the tables, the full-text index, the stored preferences
// or the folder tree in memory. The cases share the collection, but each gets a cache folder of
// its own.
TEST_F(ViewCacheMetaImport, AJournalThatCannotRebuildTheCacheLeavesItAsItWas)
{
    // This record is good in itself and names a message the collection holds, so a case that uses
    // it fails because of its own fault and not because of the record.
    const std::string record = RecordText("EmailInfo", 9, 2, "s9", mails[3], "journal");
    struct Case {
        const char* name;
        std::string foldersXml;  // empty: none
        ZipEntries zip;
        bool backing;
        std::string logLine = {};
    };
    // A chain of folders deeper than the tree may be walked.
    std::string deepFolders = "<Folders>\n\t<Entry FID=\"1\" PID=\"0\" Name=\"Store Root\" Type=\"9\" />\n";
    // Each folder is the child of the one before, so folder 300 lies 299 levels below the root,
    // well past the limit of 256 named in the log line.
    for (int fid = 2; fid <= 300; ++fid)
        deepFolders += "\t<Entry FID=\"" + std::to_string(fid) + "\" PID=\"" + std::to_string(fid - 1) +
                       "\" FolderUID=\"d" + std::to_string(fid) + "\" Name=\"d\" Type=\"4\" />\n";
    deepFolders += "</Folders>\n";
    // In the cases with a bad second entry, the flags of 65536 and two.xml, a good 1.xml comes
    // first. Whatever the import took from it has to be undone as well, so a check for bad input
    // at the very start would not be enough.
    const Case cases[] = {
        {"no journal at all", "", {}, true, "no readable folders.xml"},
        {"folders.xml that does not parse", "<Folders><Entry", {{"1.xml", record}}, true},
        {"zips without a record", kFoldersXml, {{"1.xml", "hello"}}, true, "holds no record to rebuild"},
        {"no backing collection to tell where the journal ends", kFoldersXml, {{"1.xml", record}}, false},
        {"an Action record that does not convert",
         kFoldersXml,
         {{"1.xml", record},
          {"2.xml",
           "<Action BackupAssetTrackId=\"b\" Flags=\"65536\" FolderUID=\"f-inbox\" Name=\"UpdateFlags\" "
           "Value=\"true\" />"}},
         true},
        {"folders nested too deep", deepFolders, {{"1.xml", record}}, true, "nest deeper than 256"},
        {"an entry name that is not a number", kFoldersXml, {{"1.xml", record}, {"two.xml", record}}, true},
    };
    RecordDoubles doubles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder local;
        // Row 2 has the same FolderUID as the Inbox of kFoldersXml but another name. An import
        // that wrote its folders and then failed would therefore show up as Inbox in place of
        // Kept.
        local.Seed(
            "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
            "INSERT INTO FoldersV1 VALUES(2, 'Kept', 'f-inbox', 1, 4, 1, 0, 0, 0);"
            "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS, SUBJECT) VALUES(1, 2, 0, 'kept');"
            "INSERT INTO Conversation(rowid, SUBJECT) VALUES(1, 'kept');");
        if (!c.foldersXml.empty())
            WriteText(local.Path() / ".meta" / "folders.xml", c.foldersXml);
        if (!c.zip.empty())
            ASSERT_TRUE(WriteZip(local.Path() / ".meta" / "meta0.zip", c.zip));
        auto store = local.Make();
        ASSERT_EQ(Open(*store, false), 0);
        if (c.backing)
            store->AddBackingStore(collection);
        VelmoorTest::LogCapture log(500);
        EXPECT_FALSE(store->ImportMetaZipsInDatabase(nullptr));
        // A case that gives no logLine passes this check with any log, because searching for an
        // empty text succeeds at position 0; such a case rests on the return value and the state
        // checks.
        EXPECT_NE(log.Text().find(c.logLine), std::string::npos) << log.Text();
        sqlite3* db = store->GetCacheDatabase();
        EXPECT_EQ(Query(db, "SELECT ROWID, SUBJECT FROM MessageDetailsV1"), "1|kept");
        // MATCH asks the full-text index and not the message table, so this fails if the rows were
        // restored but the index was not.
        EXPECT_EQ(Query(db, "SELECT rowid FROM Conversation WHERE Conversation MATCH 'kept'"), "1");
        EXPECT_EQ(Query(db, "SELECT NAME FROM FoldersV1 ORDER BY ROWID"), "Store Root;Kept");
        // A resume point left behind would make a later import start after entries that never
        // reached the cache.
        EXPECT_EQ(Query(db, "SELECT count(*) FROM AppPreferences WHERE KEY LIKE '%ImportMetaZip%'"), "0");
        // The query above reads the table; this reads the folder objects the store holds in
        // memory, which must not show the journal's folders either.
        EXPECT_EQ(TreeText(store->GetRootFolderMutable()), "Store Root{Kept}");
        store->CloseStore(nullptr, nullptr);
    }
}

TEST_F(ViewCacheMetaImport, AnEmptyCacheTakesTheFoldersEvenWithoutABackingCollection)
{
    // Only folders.xml is written, with no zip and no collection, yet the import succeeds. The
    // filled caches in the test above are refused when there is no record or no collection, as
    // their content would be lost for nothing.
    WriteText(Meta("folders.xml"), kFoldersXml);
    auto store = cache.Make();
    ASSERT_EQ(Open(*store), 0);
    EXPECT_TRUE(store->ImportMetaZipsInDatabase(nullptr));
    EXPECT_EQ(TreeText(store->GetRootFolderMutable()), "Store Root{Contacts,Inbox}");
    // sqlite_master lists the schema, so this asks whether the MessageContent table exists after
    // the import, not whether it has rows.
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT count(*) FROM sqlite_master WHERE name = 'MessageContent'"),
              "1");
    store->CloseStore(nullptr, nullptr);
}

TEST_F(ViewCacheMetaImport, ActionRecordsReplayWithTheirExactValues)
{
    // The message starts with flags 6, that is 2 and 4 together, so clearing or setting one bit
    // also shows that the other is left alone.
    cache.Seed(
        "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'f-inbox', 1, 4, 0, 0, 0, 0);"
        "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID) "
        "VALUES(1, 2, 6, 's1', 'b1');");
    auto store = cache.Make();
    ASSERT_EQ(Open(*store, false), 0);
    auto flags = [&] { return Query(store->GetCacheDatabase(), "SELECT FLAGS FROM MessageDetailsV1"); };
    // Both track ids are always given and match the seeded message. Only the parts a case varies
    // are parameters; the folder defaults to the one that exists.
    auto action = [](const std::string& tag, const std::string& name, const std::string& flagsText,
                     const std::string& value, const std::string& folder = "f-inbox") {
        return std::make_shared<AssetActionData>(tag, std::map<std::string, std::string> {{"BackupAssetTrackId", "b1"},
                                                                                          {"SourceAssetTrackId", "s1"},
                                                                                          {"Flags", flagsText},
                                                                                          {"FolderUID", folder},
                                                                                          {"Name", name},
                                                                                          {"Value", value}});
    };
    struct Case {
        const char* name;
        std::shared_ptr<AssetActionData> record;
        int result;
        std::string flagsAfter;
    };
    // The cases run in this order on one row, so each flagsAfter builds on the one before: 6
    // without 4 is 2, with 4 again is 6. The mask is 16 bits wide, so -65533 becomes 65536 - 65533
    // = 3, and clearing 3 from 6 leaves 4. The cases that return 2 change nothing.
    const Case cases[] = {
        {"\"True\" is not \"true\": a clear", action("Action", "UpdateFlags", "4", "True"), 0, "2"},
        {"the tag in any case", action("ACTION", "UpdateFlags", "4", "true"), 0, "6"},
        {"a leading minus negates the mask", action("Action", "UpdateFlags", "-65533", "false"), 0, "4"},
        {"another tag", action("Actions", "UpdateFlags", "2", "true"), 2, "4"},
        {"another name", action("Action", "updateflags", "2", "true"), 2, "4"},
        {"an unknown folder", action("Action", "UpdateFlags", "2", "true", "nowhere"), 2, "4"},
        {"an expiry", action("Action", "SetExpiryTime", "", "777"), 0, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store->ApplyActionRecord(c.record), c.result);
        EXPECT_EQ(flags(), c.flagsAfter);
    }
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT DATEEXPIRED FROM MessageDetailsV1"), "777");
    // 65535 is the largest mask that fits, so 65536 is the first value to be refused. The error
    // leaves ApplyActionRecord as an exception and not as a result code.
    EXPECT_THROW(store->ApplyActionRecord(action("Action", "UpdateFlags", "65536", "true")), std::exception);
    EXPECT_THROW(store->ApplyActionRecord(action("Action", "SetExpiryTime", "", "soon")), std::exception);
    // Numbers that do not fit, or are no decimal numbers, raise the conversion error and change nothing.
    for (const char* flagsText : {"\xff" "34999", "99999999999999999999", "-65536", "4 ", " 4", "+-4", "0x4", ""}) {
        SCOPED_TRACE(flagsText);
        EXPECT_THROW(store->ApplyActionRecord(action("Action", "UpdateFlags", flagsText, "true")), std::exception);
    }
    // The first two values lie one above and one below the range of a signed 64-bit number. The
    // literal after them is split because a hex escape takes in all hex digits that follow it, so
    // unsplit it would swallow 35000.
    for (const char* expiry : {"9223372036854775808", "-9223372036854775809", "\xdd" "35000", "1e3"}) {
        SCOPED_TRACE(expiry);
        EXPECT_THROW(store->ApplyActionRecord(action("Action", "SetExpiryTime", "", expiry)), std::exception);
    }
    EXPECT_EQ(flags(), "4");
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT DATEEXPIRED FROM MessageDetailsV1"), "777");
    // The lowest 64-bit value itself is accepted, which places the limit exactly between this and
    // the refused number one below it.
    EXPECT_EQ(store->ApplyActionRecord(action("Action", "SetExpiryTime", "", "-9223372036854775808")), 0);
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT DATEEXPIRED FROM MessageDetailsV1"), "-9223372036854775808");
    // A single plus sign is allowed, unlike the "+-4" above; setting 2 on flags 4 gives 6.
    EXPECT_EQ(store->ApplyActionRecord(action("Action", "UpdateFlags", "+2", "true")), 0);
    EXPECT_EQ(flags(), "6");

    // Read back from text: the element's name and its attributes, the last of a repeated name.
    AssetActionData parsed("<Action Name=\"UpdateFlags\" Value=\"true\" Value=\"false\" />");
    EXPECT_EQ(parsed.GetTag(), "Action");
    // XML forbids a repeated attribute, so this record would be refused by a strict parser; the
    // reader here accepts it.
    EXPECT_EQ(parsed.GetAttribute("Value"), "false");
    // Text that is no element gives an empty tag and no exception, so a caller has to look at the
    // tag to tell.
    EXPECT_EQ(AssetActionData("not xml <").GetTag(), "");
    // The attributes appear in alphabetical order, and the text ends with a line break, the same
    // form as the records the journal tests append.
    EXPECT_EQ(MakeSetExpiryTimeAction("f", "s", -5)->ToXml(),
              "<Action FolderUID=\"f\" Name=\"SetExpiryTime\" SourceAssetTrackId=\"s\" Value=\"-5\" />\n");
    store->CloseStore(nullptr, nullptr);
}
