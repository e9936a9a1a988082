// The re-index over a real archive collection and a real view cache: the folder history replayed
// on a new cache database, every item id from the first unindexed one recorded, action items
// applied, marked items passed over, id gaps skipped, orphans filed under the root, and a stop.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/mime/EMLEmailAsset.h"
#include "core/types/ErrorIds.h"
#include "profiles/engine/ReIndexFolderReplay.h"
#include "profiles/engine/ReIndexItemRecords.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/metazip/AssetActionData.h"
#include "tests/profiles/maintenance/MaintenanceProfile.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace MaintenanceTest;
namespace fs = std::filesystem;

// Id of the backup store's row in the profile's store list, used both with and without a view
// cache row beside it.
constexpr char kCollectionUID[] = "0a0b0c0d-1111-4222-8333-444455556666";

// The subject also goes into the Message-ID and the body, so a test can pick out one message by
// its SUBJECT column.
std::shared_ptr<EMLEmailAsset> ReIndexMail(const std::string& subject)
{
    const std::string text = "From: Ann <ann@x>\r\nTo: bob@x\r\nSubject: " + subject +
                             "\r\nDate: Tue, 02 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject + "@x>\r\n\r\nbody of " +
                             subject + "\r\n";
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
}

// SetUp opens an empty collection and cache, BuildHistory fills and closes them, and MakeProfile
// hands the same store objects to a profile. Tests call BuildHistory first, since it also sets
// maxId and gapId.
class ReIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        collection = backing.Make({backing.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        cache = cacheFolder.Make();
        ASSERT_EQ(ViewCacheTest::Open(*cache, true), 0);
        // With the collection attached, folder changes and copies made through the cache also
        // reach the backup, which is what a re-index later reads.
        cache->AddBackingStore(collection);
        root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(cache->GetRootFolderMutable());
        ASSERT_TRUE(root);
    }
    void TearDown() override
    {
        // The profile shares the two stores, so it ends before they are closed. BuildHistory has
        // usually closed them already, so CloseStore has to bear a second call.
        if (profile)
            profile->Terminate();
        cache->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
    }

    std::shared_ptr<DVViewCacheAssetFolderMutable> Create(const std::shared_ptr<DVViewCacheAssetFolderMutable>& parent,
                                                          const std::u16string& name, const std::string& uid)
    {
        std::shared_ptr<IAssetFolderMutable> made;
        // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
        // value. Callers check the returned pointer instead.
        EXPECT_EQ(parent->CreateFolder(name, 4, uid, true, nullptr, nullptr, made, 1000), 0);
        return std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(made);
    }
    // Returns the new item's address as text, the form that the flag update, the permanent delete
    // and ParseId take. The source id is built from the subject, so "one" later shows up as
    // "src-one".
    std::string Copy(const std::shared_ptr<DVViewCacheAssetFolderMutable>& folder, const std::string& subject)
    {
        const AssetCopyResult copied = folder->UpdateAsset(ReIndexMail(subject), nullptr, nullptr, nullptr, "src-" + subject);
        EXPECT_EQ(copied.status, 0) << subject;
        return copied.newAssetId;
    }
    // Item 1..: the history of a small backup. A is made with "one", renamed B, C is made and B
    // moved under it; "two" lands in B, "three" in C and gets flagged; "four" is permanently
    // deleted; item "gap" loses its row; "orphan" names a folder no record made.
    void BuildHistory()
    {
        auto a = Create(root, u"A", "uid-a");
        ASSERT_TRUE(a);
        Copy(a, "one");
        // `a` still stands for the same folder after the rename and the move, so the later Copy(a,
        // "two") lands in B under C.
        ASSERT_EQ(a->RenameFolder(u"B", true, nullptr, nullptr, 2000, true), 0);
        auto c = Create(root, u"C", "uid-c");
        ASSERT_TRUE(c);
        ASSERT_EQ(a->MoveFolder(c, true, nullptr, nullptr, 3000), 0);
        Copy(a, "two");
        const std::string three = Copy(c, "three");
        // Sets bit 0x1, the one Messages() reads back as its last column. A rebuild can restore it
        // only by applying the recorded action.
        ASSERT_EQ(c->UpdateAssetFlags({three}, nullptr, 0x1, true, true), 0);
        const std::string four = Copy(c, "four");
        ASSERT_EQ(cache->PermanentlyDeleteAssetFromBackingStores(four), 0);
        gapId = ParseId(Copy(c, "gap"));
        ArchiveItemAddress pushed;
        PropertyMap properties;
        properties[1] = MakeSourceRecord("src-orphan", 1700000000);
        // Pushed straight into the collection, past the cache, because no folder exists at this
        // address. Property 1 carries the source record from which the re-index takes the track id
        // and creation time.
        collection->PushItem(pushed, ArchiveStoreTest::Stream("From: o@x\r\nSubject: orphan\r\n\r\nlost\r\n"),
                             properties, ArchivedStorage::Email, ArchivedStorage::ContentItem, kOrphanFolder, 0);
        ASSERT_FALSE(pushed.IsNull());
        // The run's copies are committed (their collection rows written) before "gap" loses its row.
        ASSERT_EQ(cache->CommitWriteBatch(), 0);
        // Just the row goes; the id stays used. As "orphan" was pushed later, the hole lies inside
        // the id range and the run has to step over it to reach the end.
        ASSERT_TRUE(ArchiveCollectionTest::RunSQL(
            *collection, "DELETE FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` = " + std::to_string(gapId)));
        // Read while the collection is still open. It is the position a complete run must reach,
        // and an item pushed later gets maxId + 1.
        maxId = collection->GetMaxItemID(0);
        cache->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
    }
    static uint64_t ParseId(const std::string& text)
    {
        ArchiveItemAddress address;
        // Text that does not parse gives 0.
        return ArchivedStorage::ParseAddressText(text, address) ? address.ArchiveID : 0;
    }
    void MakeProfile()
    {
        // The stores are passed in closed; opening them for a run and releasing them afterwards is
        // up to the profile.
        profile = std::make_shared<MaintenanceProfile>(
            profileFolder.Path() / "profile",
            std::vector<std::shared_ptr<StoreInfo>> {
                MakeRow("viewcache", StoreRoleViewCache, cache),
                MakeRow(kCollectionUID, StoreRoleBackup, collection, {backing.Member(ArchiveCollectionTest::kMemberA)})});
        profile->Initialize();
        // Keeps the waits between retries short in the test where a store stays unavailable.
        profile->SetRetryDelay(std::chrono::milliseconds(5));
    }
    std::string CacheRows(const std::string& sql)
    {
        // Opens the database file anew for each query, so after a full rebuild it reads the new
        // file at this path and not the one moved to ".old". In the result, columns are joined by
        // "|" and rows by ";".
        ViewCacheTest::Db db = ViewCacheTest::OpenDb(cacheFolder.CachePath());
        return ViewCacheTest::Query(db.get(), sql);
    }
    std::string Messages()
    {
        // Sorted by subject, so the text doesn't depend on the order of indexing. The inner join
        // drops a message whose folder row is missing, which would then show as a missing entry.
        return CacheRows("SELECT d.SUBJECT, f.NAME, d.SOURCEASSETTRACKID, d.FLAGS & 1 FROM MessageDetailsV1 d JOIN "
                         "FoldersV1 f ON f.ROWID = d.FOLDERID ORDER BY d.SUBJECT");
    }
    std::string Tree()
    {
        // Pairs of folder and parent, sorted by folder name. The root has no parent and appears
        // only on the right side, as "Store Root".
        return CacheRows("SELECT f.NAME, p.NAME FROM FoldersV1 f JOIN FoldersV1 p ON "
                         "p.ROWID = f.PARENTFOLDERROWID WHERE f.PARENTFOLDERROWID IS NOT NULL ORDER BY f.NAME");
    }

    // No folder is ever created at this address. Its text form is also the name expected for the
    // folder that the re-index makes for the orphan.
    static constexpr ArchiveItemAddress kOrphanFolder {ArchivedStorage::FolderRecord, ArchivedStorage::ContentItem, 7, 77};
    ArchiveCollectionTest::CollectionFolder backing;
    ViewCacheTest::CacheFolder cacheFolder;
    VelmoorTest::TempDir profileFolder;
    std::shared_ptr<ArchiveCollectionStore> collection;
    std::shared_ptr<DVViewCacheAssetStore> cache;
    std::shared_ptr<DVViewCacheAssetFolderMutable> root;
    std::shared_ptr<MaintenanceProfile> profile;
    uint64_t gapId = 0;
    uint64_t maxId = 0;
};

TEST_F(ReIndex, FullRebuildReplaysFoldersAndRecordsEveryReadableItem)
{
    BuildHistory();
    MakeProfile();
    const std::string orphanName = ArchivedStorage::AddressText(kOrphanFolder);

    ASSERT_EQ(profile->ReIndex(true), 0) << profile->LogText();
    EXPECT_EQ(profile->GetStatus(), ProfileReady);
    std::set<std::string> reported;
    profile->GetReportedErrors(reported);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(fs::exists(cacheFolder.CachePath() + ".old"));
    // The position counts ids passed, not items recorded: "four" and "gap" are left out of the
    // cache, yet the run ends at maxId.
    EXPECT_EQ(profile->lastIndexed, maxId);
    EXPECT_EQ(profile->mirrorChecks.load(), 1);
    // Whatever the run opened, it has released again.
    EXPECT_EQ(profile->OpenCount(), 0);
    // A was renamed B and moved under C; the orphan's folder is named after its uuid.
    EXPECT_EQ(Tree(), orphanName + "|Store Root;B|C;C|Store Root");
    // "four" is marked to stay out, "gap" has no row; the flag of "three" came from its action item.
    EXPECT_EQ(Messages(), "one|B|src-one|0;orphan|" + orphanName + "|src-orphan|0;three|C|src-three|1;two|B|src-two|0");
    // The orphan message has no Date header; this value is the creation time from the source
    // record it was pushed with.
    EXPECT_EQ(CacheRows("SELECT DATECREATED FROM MessageDetailsV1 WHERE SUBJECT = 'orphan'"), "1700000000");
    const std::string log = profile->LogText();
    EXPECT_NE(log.find("Re-indexing: Building Profile View Cache."), std::string::npos);
    EXPECT_NE(log.find("[Error] Failed to read an item in collection store, skipping."), std::string::npos);
    EXPECT_NE(log.find("The folder doesn't exist for an item despite FixImproperContainers, adding it to root"),
              std::string::npos);
    EXPECT_NE(log.find("Operation completed successfully."), std::string::npos);

    // The backup ids are the collection's item addresses: what the backup run wrote.
    EXPECT_EQ(CacheRows("SELECT COUNT(*) FROM MessageDetailsV1 WHERE BACKUPASSETTRACKID LIKE '6500%'"), "4");

    // A second full rebuild finds ".old" taken and appends it twice; the result is the same.
    ASSERT_EQ(profile->ReIndex(true), 0);
    EXPECT_TRUE(fs::exists(cacheFolder.CachePath() + ".old.old"));
    EXPECT_EQ(Messages(), "one|B|src-one|0;orphan|" + orphanName + "|src-orphan|0;three|C|src-three|1;two|B|src-two|0");
}

TEST_F(ReIndex, IncrementalRunContinuesAfterTheLastIndexedItem)
{
    BuildHistory();
    MakeProfile();
    ASSERT_EQ(profile->ReIndex(false), 0);  // last id 0: a full rebuild
    EXPECT_TRUE(fs::exists(cacheFolder.CachePath() + ".old"));
    const std::string before = Messages();

    // Nothing new: nothing indexed, nothing moved aside.
    ASSERT_EQ(profile->ReIndex(false), 0);
    EXPECT_EQ(Messages(), before);
    // ".old" is already taken, so another rebuild would have left ".old.old". Its absence shows
    // that the run was incremental.
    EXPECT_FALSE(fs::exists(cacheFolder.CachePath() + ".old.old"));

    // A new item in C and one in a folder made after the last run (mapped only when the view
    // cache has it: here it has not, so it goes under the root by its uuid).
    ASSERT_EQ(ArchiveCollectionTest::Open(*collection, false), 0);
    // The item goes straight into the collection, so the view cache can learn of it only from the
    // next re-index. The folder is looked up by uid to get its address, which PushItem needs.
    collection->PrepareFolders({}, nullptr, nullptr, nullptr);
    auto c = std::dynamic_pointer_cast<ArchiveFolderAsset>(collection->GetFolderById("uid-c"));
    ASSERT_TRUE(c);
    PropertyMap properties;
    properties[1] = MakeSourceRecord("src-five", 1700000100);
    ArchiveItemAddress pushed;
    collection->PushItem(pushed, ArchiveStoreTest::Stream("From: f@x\r\nSubject: five\r\n\r\nfive\r\n"), properties,
                         ArchivedStorage::Email, ArchivedStorage::ContentItem, c->address, 0);
    ASSERT_FALSE(pushed.IsNull());
    collection->CloseStore(nullptr, nullptr);

    ASSERT_EQ(profile->ReIndex(false), 0) << profile->LogText();
    // The four messages of the first rebuild plus "five".
    EXPECT_EQ(CacheRows("SELECT COUNT(*) FROM MessageDetailsV1"), "5");
    EXPECT_EQ(CacheRows("SELECT f.NAME FROM MessageDetailsV1 d JOIN FoldersV1 f ON f.ROWID = d.FOLDERID WHERE "
                        "d.SUBJECT = 'five'"),
              "C");
    // The push took exactly one id, and the run moved the position on by that one.
    EXPECT_EQ(profile->lastIndexed, maxId + 1);
    EXPECT_FALSE(fs::exists(cacheFolder.CachePath() + ".old.old"));
}

TEST_F(ReIndex, IncrementalRunFilesItemsOfFoldersTheViewCacheLacksUnderTheRoot)
{
    BuildHistory();
    // The view cache lost folder C (its row and items) after everything was indexed.
    {
        ViewCacheTest::Db db = ViewCacheTest::OpenDb(cacheFolder.CachePath());
        // The order matters: the messages of C are found through its folder row, so they go first.
        // B (uid-a) is then hung under row 1, so that it does not point to a parent that is gone,
        // and the row of C is deleted last.
        ViewCacheTest::Exec(db.get(), "DELETE FROM MessageDetailsV1 WHERE FOLDERID IN (SELECT ROWID FROM FoldersV1 "
                                      "WHERE FOLDERUID = 'uid-c'); UPDATE FoldersV1 SET PARENTFOLDERROWID = 1 WHERE "
                                      "FOLDERUID = 'uid-a'; DELETE FROM FoldersV1 WHERE FOLDERUID = 'uid-c';");
    }
    ASSERT_EQ(ArchiveCollectionTest::Open(*collection, false), 0);
    collection->PrepareFolders({}, nullptr, nullptr, nullptr);
    auto c = std::dynamic_pointer_cast<ArchiveFolderAsset>(collection->GetFolderById("uid-c"));
    ASSERT_TRUE(c);
    // The cache no longer knows the name "C", so the folder made for the item is expected to carry
    // the address text instead.
    const std::string cText = ArchivedStorage::AddressText(c->address);
    ArchiveItemAddress pushed;
    // Empty properties: an item without a source record is indexed as well.
    collection->PushItem(pushed, ArchiveStoreTest::Stream("From: f@x\r\nSubject: six\r\n\r\nsix\r\n"), {},
                         ArchivedStorage::Email, ArchivedStorage::ContentItem, c->address, 0);
    ASSERT_FALSE(pushed.IsNull());
    collection->CloseStore(nullptr, nullptr);
    MakeProfile();
    // Must be set, because a last id of 0 would turn ReIndex(false) into a full rebuild and bring
    // folder C back. With maxId, "six" at maxId + 1 is the first item read.
    profile->lastIndexed = maxId;

    VelmoorTest::LogCapture capture;
    ASSERT_EQ(profile->ReIndex(false), 0) << profile->LogText();
    const std::string global = capture.Text();
    const std::string missing = "ERROR: View Cache folder does not exist for folderuid : uid-c";
    ASSERT_NE(global.find(missing), std::string::npos) << global;
    // Searching again from just behind the first hit finds nothing: the missing folder is logged
    // once in the run.
    EXPECT_EQ(global.find(missing, global.find(missing) + 1), std::string::npos);
    EXPECT_EQ(CacheRows("SELECT f.NAME, p.NAME FROM MessageDetailsV1 d JOIN FoldersV1 f ON f.ROWID = d.FOLDERID "
                        "JOIN FoldersV1 p ON p.ROWID = f.PARENTFOLDERROWID WHERE d.SUBJECT = 'six'"),
              cText + "|Store Root");
    // "one", "two" and "six". "orphan" never went through this cache, and its id lies at or below
    // the starting position, so the run does not pick it up.
    EXPECT_EQ(CacheRows("SELECT COUNT(*) FROM MessageDetailsV1"), "3");
}

TEST_F(ReIndex, StopEndsTheRunCancelledAndKeepsThePosition)
{
    BuildHistory();
    MakeProfile();
    // The hook runs before an item is read. Returning -1 lets the read go ahead, while another
    // value stands in for its result, as the 4 in the unavailable store test does.
    profile->beforeItemRead = [this](uint64_t id) {
        if (id == 2)
            profile->RaiseStop();
        return -1;
    };
    EXPECT_EQ(profile->ReIndex(true), 1);
    EXPECT_EQ(profile->GetStatus(), ProfileReindexing);
    // The stop was raised before item 2 was read, yet that item is still finished and counted; the
    // run ends before item 3.
    EXPECT_EQ(profile->lastIndexed, 2u);
    EXPECT_NE(profile->LogText().find("Operation Canceled,"), std::string::npos);
    // While the status stays 1 a re-index is refused at once.
    EXPECT_EQ(profile->ReIndex(false), 2);
}

TEST_F(ReIndex, UnavailableStoreIsRetriedWithinABoundAndEndsTheRun)
{
    BuildHistory();
    MakeProfile();
    int reads = 0;
    // Item 3 fails with 4 on each attempt, so only the bound on retries can end the run. The
    // counter records how often it was tried.
    profile->beforeItemRead = [&reads](uint64_t id) {
        if (id != 3)
            return -1;
        ++reads;
        return 4;
    };
    // The mirrors could not be brought level either: a warning, and the run goes on.
    profile->mirrorCheck = [](auto, auto) { return 3; };
    EXPECT_EQ(profile->ReIndex(true), 4);
    // The first attempt and five retries.
    EXPECT_EQ(reads, 1 + 5);
    std::set<std::string> reported;
    profile->GetReportedErrors(reported);
    // Both errors are reported: the failed mirror check, which alone does not stop the run, and
    // the re-index that ended early.
    EXPECT_EQ(reported, std::set<std::string>({DraveneCommon::ReplicationStatusErrorId("profile-m"),
                                               DraveneCommon::ReindexErrorId("profile-m")}));
    // The position stays before the item that could not be read, so a later incremental run would
    // begin with item 3 again.
    EXPECT_EQ(profile->lastIndexed, 2u);
    const std::string log = profile->LogText();
    EXPECT_NE(log.find("[Error] Unable to read an item in collection store, because a store is unavailable."),
              std::string::npos);
    EXPECT_NE(log.find("Operation interrupted due to network error."), std::string::npos);
}

TEST_F(ReIndex, RefusedWithoutViewCacheOrOpenCollection)
{
    BuildHistory();
    // Built by hand because MakeProfile would add the view cache row, the one whose absence is
    // tested here.
    profile = std::make_shared<MaintenanceProfile>(
        profileFolder.Path() / "profile",
        std::vector<std::shared_ptr<StoreInfo>> {
            MakeRow(kCollectionUID, StoreRoleBackup, collection, {backing.Member(ArchiveCollectionTest::kMemberA)})});
    profile->Initialize();
    EXPECT_EQ(profile->ReIndex(true), 2);
    // A refusal comes before the run begins: the position is not written and the log has no
    // "Re-indexing" line.
    EXPECT_EQ(profile->lastIndexedWrites, 0);
    EXPECT_EQ(profile->LogText().find("Re-indexing"), std::string::npos);
}

TEST(ReIndexRecords, SourceRecordAndActionText)
{
    const auto record = [](const std::string& text) {
        return ParseReIndexSourceRecord(std::vector<uint8_t>(text.begin(), text.end()));
    };
    const auto made = MakeSourceRecord("track-1", 1700000000);
    // A record from MakeSourceRecord must come back with the same id and time, which ties the
    // parser to the writer used by the other tests.
    const ReIndexSourceRecord parsed = ParseReIndexSourceRecord(*made);
    EXPECT_EQ(parsed.trackId, "track-1");
    EXPECT_EQ(parsed.creationTime, 1700000000);
    // A missing field gives "" or 0 without spoiling the other one. The time takes leading digits,
    // so "12abc" is 12, but a number too large for 64 bits gives 0 and not the maximum. A
    // different root element or XML cut off in the middle yields nothing, even where the id was
    // already in sight.
    struct Case {
        const char* text;
        const char* trackId;
        int64_t time;
    } cases[] = {
        {"", "", 0},
        {"<Source/>", "", 0},
        {"<Source><AssetTrackID>t</AssetTrackID></Source>", "t", 0},
        {"<Source><CreationTime>12abc</CreationTime></Source>", "", 12},
        {"<Source><CreationTime>99999999999999999999999</CreationTime></Source>", "", 0},
        {"<Other><AssetTrackID>t</AssetTrackID></Other>", "", 0},
        {"<Source><AssetTrackID>t", "", 0},
    };
    for (const auto& c : cases) {
        const ReIndexSourceRecord r = record(c.text);
        EXPECT_EQ(r.trackId, c.trackId) << c.text;
        EXPECT_EQ(r.creationTime, c.time) << c.text;
    }
    // Round trip through XML: the second argument, "s", comes back as SourceAssetTrackId. Text
    // that is not XML, or is empty, gives a null result.
    auto action = ParseReIndexActionRecord(MakeSetExpiryTimeAction("f", "s", 5)->ToXml());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->GetAttribute("SourceAssetTrackId"), "s");
    EXPECT_FALSE(ParseReIndexActionRecord("not xml"));
    EXPECT_FALSE(ParseReIndexActionRecord(""));
}

}  // namespace

namespace {

// The replay alone: changes of folders it never mapped are logged and leave the map as it was.
TEST(ReIndexFolderReplay, UnmappedFoldersAreLoggedOrDropped)
{
    using DraveneMIMEEngineCommon::FolderUpdateAction::FolderAction;
    // The folders hold an expired weak pointer to a store, so the replay is tested without a
    // collection or files behind it.
    auto orphanParent = std::make_shared<ArchiveFolderAsset>(std::weak_ptr<ArchiveStore>(), nullptr, u"P", 4, "uid-p");
    orphanParent->address = ArchiveItemAddress {ArchivedStorage::FolderRecord, ArchivedStorage::ContentItem, 0, 9};
    auto folder = std::make_shared<ArchiveFolderAsset>(std::weak_ptr<ArchiveStore>(), orphanParent, u"X", 4, "uid-x");
    folder->address = ArchiveItemAddress {ArchivedStorage::FolderRecord, ArchivedStorage::ContentItem, 0, 10};
    // The parent is known by address but was never entered in the map, so the creation of X has
    // nowhere to go.
    folder->parentAddress = orphanParent->address;

    ReIndexFolderMap map;
    int result = 0;
    // The replay writes into this map and result, which is why the test can check them after the
    // calls.
    ReplayFolderChange replay(map, result, nullptr, nullptr);
    VelmoorTest::LogCapture capture;
    // A creation under an unmapped parent is dropped without a log line, unlike the three changes
    // below.
    replay(DraveneMIMEEngineCommon::FolderUpdateAction::FolderCreated, folder, folder);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(capture.Text(), "");
    struct Case {
        FolderAction action;
        const char* line;
    } cases[] = {
        {DraveneMIMEEngineCommon::FolderUpdateAction::FolderDeleted, "ERROR: Unable to delete the folder uid-x\n"},
        {DraveneMIMEEngineCommon::FolderUpdateAction::FolderRenamed, "ERROR: Unable to rename the folder uid-x\n"},
        {DraveneMIMEEngineCommon::FolderUpdateAction::FolderMoved, "ERROR: Unable to move the folder uid-x\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the text checked holds only that case's output.
        VelmoorTest::LogCapture one;
        replay(c.action, folder, folder);
        const std::string text = one.Text();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // First and last "ERROR" at the same place means one error line. The check before it rules
        // out that both searches found nothing.
        EXPECT_EQ(text.find("ERROR"), text.rfind("ERROR")) << text;
    }
    EXPECT_TRUE(map.empty());
    // Changes that could not be replayed are logged but do not turn the result into a failure.
    EXPECT_EQ(result, 0);
}

}  // namespace
