// Tasks, notes and other items that are neither e-mail, contact nor event, copied through a live
// view-cache folder: their GeneralAssetDetailsV1 rows, their second copies, and the readers of
// the cache that meet those rows.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "assets/AssetBases.h"
#include "core/text/CRC32.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string Todo(const std::string& summary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:" + summary + "@x\r\nSUMMARY:" + summary +
           "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// A task that keeps its iCalendar text; `fail` makes the conversion throw, as sources without
// that form do.
class TestTask : public TaskAssetBase {
public:
    TestTask(std::u16string name, std::string text, uint16_t flags = 0, bool fail = false)
        : text_(std::move(text)), fail_(fail)
    {
        displayName = std::move(name);
        AddFlags(flags);
    }
    uint64_t GetSize() override { return text_.size(); }
    int ConvertToICS(std::ostream& output, int, bool, CancelPtr, LoggerPtr) override
    {
        if (fail_)
            throw std::runtime_error("TestTask::ConvertToICS : Not implemented.");
        output << text_;
        return output.good() ? 0 : 2;
    }
    int ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    std::string text_;
    bool fail_;
};

// A note answers non-zero when it wrote its text, as the text-file notes do.
class TestNote : public NoteAssetBase {
public:
    TestNote(std::u16string name, std::string text, bool readable = true) : text_(std::move(text)), readable_(readable)
    {
        displayName = std::move(name);
    }
    uint64_t GetSize() override { return text_.size(); }
    int ConvertToPlainText(std::ostream& output, CancelPtr, LoggerPtr) override
    {
        if (!readable_)
            return 0;
        output << text_;
        return 1;
    }
    int ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }

private:
    std::string text_;
    bool readable_;
};

class TestJournal : public JournalAssetBase {
public:
    TestJournal() { displayName = u"Phone call"; }
    uint64_t GetSize() override { return 10; }
    int ConvertToPSTJournal(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIJournal(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
};

std::string Crc(const std::string& bytes)
{
    return std::to_string(DraveneStringUtilities::CRC32Update(0, bytes.data(), bytes.size()));
}

class ViewCacheGeneralItemCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        collection = backing.Make({backing.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        cache.Seed("INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
                   "INSERT INTO FoldersV1 VALUES(2, 'Tasks', 'tasks', 1, 6, 0, 0, 0, 0);"
                   "INSERT INTO FoldersV1 VALUES(3, 'Loose', 'loose', 1, 7, 0, 0, 0, 0);");
        store = cache.Make();
        ASSERT_EQ(ViewCacheTest::Open(*store, false), 0);
        store->AddBackingStore(collection);
        tasks = store->GetFolderByRowID(2);
        loose = store->GetFolderByRowID(3);
        ASSERT_TRUE(tasks && loose);
    }
    void TearDown() override
    {
        store->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
    }
    std::string Rows(const std::string& sql) { return ViewCacheTest::Query(store->GetCacheDatabase(), sql); }
    // Pushed items, also those of an open push group whose rows are not written yet.
    uint64_t ArchiveItems() { return collection->GetMaxItemID(0); }
    // The copy of an item the backup already holds under `backupId` (the archive is not written).
    AssetCopyResult Register(DVViewCacheAssetFolderMutable& folder, std::shared_ptr<IAsset> item,
                             const std::string& sourceId, const std::string& backupId, int64_t created = 1700000000)
    {
        AssetCopyResult result;
        folder.CopySingleAssetInternal(result, std::move(item), nullptr, nullptr, nullptr, sourceId, backupId, created);
        return result;
    }

    ArchiveCollectionTest::CollectionFolder backing;
    ViewCacheTest::CacheFolder cache;
    std::shared_ptr<ArchiveCollectionStore> collection;
    std::shared_ptr<DVViewCacheAssetStore> store;
    std::shared_ptr<DVViewCacheAssetFolderMutable> tasks, loose;
};

}  // namespace

TEST_F(ViewCacheGeneralItemCopy, TaskAndNoteGetGeneralRowsAndSecondCopiesAreRecognised)
{
    struct Case {
        const char* label;
        std::function<std::shared_ptr<IAsset>(const std::string&)> make;
        std::string first, changed;
        int type;
        const char* name;
        int flags;
    };
    const Case cases[] = {
        {"task", [](const std::string& t) { return std::make_shared<TestTask>(u"Buy milk \u00fc", t, 0x8); },
         Todo("milk"), Todo("milk and bread"), AssetTypeTask, "Buy milk \xc3\xbc", 8},
        {"note", [](const std::string& t) { return std::make_shared<TestNote>(u"Ideas", t); }, "first idea\n",
         "second idea\n", AssetTypeNote, "Ideas", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string source = std::string("src-") + c.label;
        const std::string firstId = std::string(c.label) + "-backup-1";
        const uint64_t before = tasks->GetAssetCount();

        const AssetCopyResult first = Register(*tasks, c.make(c.first), source, firstId);
        ASSERT_EQ(first.status, CopyStatusCopied);
        EXPECT_EQ(first.newAssetId, firstId);
        // The shared columns as the e-mail, contact and event rows fill them; the hash is the
        // CRC-32 of the stored bytes.
        EXPECT_EQ(Rows("SELECT ASSETTYPE, DISPLAYDETAILS, FOLDERID, DATECREATED, FLAGS, ASSETHASH, "
                       "SOURCEASSETTRACKID, DATEEXPIRED IS NULL FROM GeneralAssetDetailsV1 WHERE "
                       "BACKUPASSETTRACKID = '" + firstId + "'"),
                  std::to_string(c.type) + "|" + c.name + "|2|1700000000|" + std::to_string(c.flags) + "|" +
                      Crc(c.first) + "|" + source + "|1");
        EXPECT_EQ(tasks->GetAssetCount(), before + 1);

        // The same item again, now through the archive: recognised, nothing pushed.
        const uint64_t items = ArchiveItems();
        const AssetCopyResult again = tasks->UpdateAsset(c.make(c.first), nullptr, nullptr, nullptr, source);
        EXPECT_EQ(again.status, CopyStatusAlreadyBackedUp);
        EXPECT_EQ(again.newAssetId, firstId);
        EXPECT_EQ(ArchiveItems(), items);

        // A changed item: a new current version; the old one expires and moves one generation back.
        const std::string secondId = std::string(c.label) + "-backup-2";
        ASSERT_EQ(Register(*tasks, c.make(c.changed), source, secondId, 1700000100).status, CopyStatusCopied);
        EXPECT_EQ(Rows("SELECT BACKUPASSETTRACKID, FLAGS >> 24, DATEEXPIRED IS NULL FROM GeneralAssetDetailsV1 "
                       "WHERE SOURCEASSETTRACKID = '" + source + "' ORDER BY FLAGS"),
                  secondId + "|0|1;" + firstId + "|1|0");
        EXPECT_EQ(tasks->GetAssetCount(), before + 1);
        // Back to the first content: that version's id, found among all versions.
        EXPECT_EQ(tasks->UpdateAsset(c.make(c.first), nullptr, nullptr, nullptr, source).newAssetId, firstId);
    }
    // Registering into a folder of the generic type gives it the item's kind.
    EXPECT_EQ(loose->RegisterAsset(std::make_shared<TestNote>(u"Loose", "loose note"), nullptr, nullptr, nullptr,
                                   "src-loose", "loose-backup", 1700000000),
              0);
    EXPECT_EQ(Rows("SELECT DEFAULTTYPE FROM FoldersV1 WHERE ROWID = 3"), "5");
    EXPECT_EQ(Rows("SELECT ASSETTYPE, FOLDERID FROM GeneralAssetDetailsV1 WHERE BACKUPASSETTRACKID = 'loose-backup'"),
              "6|3");
}

TEST_F(ViewCacheGeneralItemCopy, ItemsWithoutStoredFormOrBackupIdWriteNothing)
{
    struct Case {
        const char* label;
        std::shared_ptr<IAsset> item;
        const char* existingId;
    };
    const Case cases[] = {
        // The archive takes no tasks or notes: the copy fails and no row claims the item.
        {"task into the archive", std::make_shared<TestTask>(u"T", Todo("t")), ""},
        {"note into the archive", std::make_shared<TestNote>(u"N", "n"), ""},
        {"journal has no stored form", std::make_shared<TestJournal>(), "journal-backup"},
        {"task source that cannot convert", std::make_shared<TestTask>(u"T", Todo("t"), 0, true), "task-backup"},
        {"unreadable note", std::make_shared<TestNote>(u"N", "n", false), "note-backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const uint64_t items = ArchiveItems();
        EXPECT_EQ(Register(*tasks, c.item, "src-none", c.existingId).status, CopyStatusCopyFailed);
        EXPECT_EQ(ArchiveItems(), items);
    }
    EXPECT_EQ(Rows("SELECT count(*) FROM GeneralAssetDetailsV1"), "0");
    EXPECT_EQ(tasks->GetAssetCount(), 0u);

}

TEST_F(ViewCacheGeneralItemCopy, ReadersOfTheCacheHandleGeneralRows)
{
    // The journal has no record form for these items: with recording on, the copy writes none and
    // still succeeds.
    store->SetMetaZipRecording(true);
    ASSERT_EQ(Register(*tasks, std::make_shared<TestTask>(u"Call Ann", Todo("call")), "src-call", "call-backup",
                       1700000000)
                  .status,
              CopyStatusCopied);
    EXPECT_EQ(store->GetMetaEntryCounter(), 0);
    std::string sourceId;
    int64_t row = 0;
    EXPECT_EQ(tasks->FindItemByBackupTrackId("call-backup", sourceId, row), 0);
    EXPECT_EQ(sourceId, "src-call");
    EXPECT_EQ(store->CountItemsCreatedBetween(1700000000, 1700000000), 1);
    EXPECT_EQ(store->GetMaxRowID(AssetTypeTask), 0);

    // Flags, expiry and counts walk the general table too.
    tasks->UpdateAssetFlags({"call-backup"}, nullptr, 0x2, true, false);
    EXPECT_EQ(Rows("SELECT FLAGS & 0x2 FROM GeneralAssetDetailsV1"), "2");
    tasks->RefreshCounts();
    EXPECT_EQ(tasks->GetAssetCount(), 0u);
    EXPECT_EQ(Rows("SELECT CONTENTCOUNT, DELETEDCOUNT FROM FoldersV1 WHERE ROWID = 2"), "0|1");
    EXPECT_EQ(tasks->SetExpiryTime("src-call", 1700000500, false), 0);
    EXPECT_EQ(Rows("SELECT DATEEXPIRED FROM GeneralAssetDetailsV1"), "1700000500");

    // The folder's and the store's item walks list no general rows, and do not fail on them.
    for (const auto& items : {tasks->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr),
                              store->GetAllAssetIterator()}) {
        ASSERT_TRUE(items);
        EXPECT_EQ(items->Initialize(), 0);
        EXPECT_FALSE(items->IsValid());
    }
}
