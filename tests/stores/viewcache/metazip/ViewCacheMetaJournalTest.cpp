// The meta journal: nothing while recording is off; with recording on, records in numbered zips
// that an independent reader reads back, the roll, "folders.xml", and the reconcile at opening.
#include <gtest/gtest.h>

#include "tests/stores/viewcache/ViewCacheRecordDoubles.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/stores/viewcache/metazip/ViewCacheMetaZipSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

std::filesystem::path MetaZip(const CacheFolder& cache, int n)
{
    return cache.Path() / ".meta" / ("meta" + std::to_string(n) + ".zip");
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an error of its own.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An Action record names no cache row, so the reconcile at opening keeps it whatever the cache
// holds. That makes it usable as filler in any zip here.
const std::string kAction = "<Action FolderUID=\"x\" Name=\"SetExpiryTime\" SourceAssetTrackId=\"s\" Value=\"1\" />\n";

}  // namespace

TEST(ViewCacheMetaJournal, RecordingOffWritesNothing)
{
    CacheFolder cache;
    auto store = cache.Make();
    // Before the opening both calls report failure. Once the store is open with recording off they
    // return true without writing, so a caller need not ask whether recording is on; the zip
    // number stays -1.
    EXPECT_FALSE(store->AppendMetaRecord(kAction));
    EXPECT_FALSE(store->RollMetaZip());
    ASSERT_EQ(Open(*store), 0);
    EXPECT_EQ(store->GetMetaZipNumber(), -1);
    EXPECT_TRUE(store->AppendMetaRecord(kAction));
    EXPECT_TRUE(store->RollMetaZip());
    EXPECT_TRUE(store->WriteFoldersXml());
    store->CloseStore(nullptr, nullptr);
    EXPECT_FALSE(std::filesystem::exists(cache.Path() / ".meta"));
    EXPECT_FALSE(store->ImportMetaZipsInDatabase(nullptr));
}

TEST(ViewCacheMetaJournal, RecordsAreOnDiskAsTheyAreAppendedAndContinueAfterAReopening)
{
    CacheFolder cache;
    // The seed covers what folders.xml has to cope with: non-ASCII and markup characters in a
    // name, quotes in a history argument, and folders without a uid or a type. Message row 1 is
    // there for the last journal record, which names it.
    cache.Seed(
        "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(2, 'Ünïcode & <Co>', 'f2', 1, 4, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(3, 'Untyped', NULL, 1, NULL, 0, 0, 0, 0);"
        "INSERT INTO FolderHistory VALUES(1, 2, 2, 'Old \"name\"', 200);"
        "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS) VALUES(1, 2, 0);");
    auto store = cache.Make();
    store->SetMetaZipRecording(true);
    ASSERT_EQ(Open(*store, false), 0);
    EXPECT_EQ(store->GetMetaZipNumber(), 0);
    EXPECT_EQ(store->GetMetaEntryCounter(), 0);
    const std::string email = RecordText("EmailInfo", 1, 2, "s1", "b1", "Grüße");
    for (const std::string& record : {kAction, std::string("<Action Name=\"Ü\" />\n"), email}) {
        ASSERT_TRUE(store->AppendMetaRecord(record));
        // Written when the append returns: another reader sees it at once.
        EXPECT_NE(ZipEntriesText(MetaZip(cache, 0)).find(record), std::string::npos);
    }
    // A second reader checks the same zip, so an error shared by the store and the first helper
    // would not go unseen.
    EXPECT_EQ(PeerZipEntries(MetaZip(cache, 0)),
              "1.xml[-]=" + kAction + "|2.xml[-]=<Action Name=\"Ü\" />\n|3.xml[-]=" + email);
    EXPECT_EQ(store->GetMetaEntryCounter(), 3);

    ASSERT_TRUE(store->RollMetaZip());
    EXPECT_EQ(store->GetMetaZipNumber(), 1);
    ASSERT_TRUE(store->RollMetaZip());  // an empty zip is not rolled
    EXPECT_EQ(store->GetMetaZipNumber(), 1);
    // A missing uid is written as an empty attribute and a missing type as 7. The ampersand, the
    // opening angle bracket and the quote are escaped, while the closing bracket stays as it is.
    EXPECT_EQ(ReadFile(cache.Path() / ".meta" / "folders.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<Folders>\n"
              "\t<Entry FID=\"1\" PID=\"0\" FolderUID=\"\" Name=\"Store Root\" Type=\"9\" />\n"
              "\t<Entry FID=\"2\" PID=\"1\" FolderUID=\"f2\" Name=\"Ünïcode &amp; &lt;Co>\" Type=\"4\" />\n"
              "\t<Entry FID=\"3\" PID=\"1\" FolderUID=\"\" Name=\"Untyped\" Type=\"7\" />\n"
              "</Folders>\n"
              "<FolderHistory>\n"
              "\t<Entry ROWID=\"1\" FID=\"2\" UPDATE=\"2\" ARGUMENT=\"Old &quot;name&quot;\" DATECREATED=\"200\" />\n"
              "</FolderHistory>\n");

    // Reopened by a new object: the reconcile finds zip 0 (zip 1 was never written), keeps its
    // last record (row 1 is in the cache) and begins zip 1.
    store->CloseStore(nullptr, nullptr);
    // A new object remembers nothing, so the zip number and the counter checked below have to come
    // from the files on disk.
    store = cache.Make();
    store->SetMetaZipRecording(true);
    ASSERT_EQ(Open(*store, false), 0);
    EXPECT_EQ(store->GetMetaZipNumber(), 1);
    EXPECT_EQ(store->GetMetaEntryCounter(), 3);
    ASSERT_TRUE(store->AppendMetaRecord(kAction));
    // Entry numbers run on across zips: zip 0 ended with 3, so the first entry of zip 1 is 4.
    EXPECT_EQ(ZipEntriesText(MetaZip(cache, 1)), "4.xml=" + kAction);
    store->CloseStore(nullptr, nullptr);
}

TEST(ViewCacheMetaJournal, TheAppendThatFindsMoreThan5000EntriesBeginsTheNextZip)
{
    CacheFolder cache;
    ZipEntries full;
    // 5001 is the smallest count above the limit of 5000.
    for (int n = 1; n <= 5001; ++n)
        full.emplace_back(std::to_string(n) + ".xml", kAction);
    ASSERT_TRUE(WriteZip(MetaZip(cache, 0), full));
    auto store = cache.Make();
    store->SetMetaZipRecording(true);
    ASSERT_EQ(Open(*store), 0);
    EXPECT_EQ(store->GetMetaEntryCounter(), 5001);
    ASSERT_TRUE(store->AppendMetaRecord(kAction));
    EXPECT_EQ(ZipEntriesText(MetaZip(cache, 1)), "5002.xml=" + kAction);

    // The store goes on in the zip it was writing; filled up meanwhile, the next append rolls.
    store->CloseStore(nullptr, nullptr);
    // Shifts the names by 5001, so 1.xml becomes 5002.xml and 5001.xml becomes 10002.xml, and zip
    // 1 is replaced by a full one that follows on from zip 0.
    for (auto& entry : full)
        entry.first = std::to_string(std::stoll(entry.first) + 5001) + ".xml";
    ASSERT_TRUE(WriteZip(MetaZip(cache, 1), full));
    // Removed so that its presence at the end proves that the roll inside the append wrote it
    // again.
    std::filesystem::remove(cache.Path() / ".meta" / "folders.xml");
    ASSERT_EQ(Open(*store), 0);
    EXPECT_EQ(store->GetMetaZipNumber(), 1);
    ASSERT_TRUE(store->AppendMetaRecord(kAction));
    EXPECT_EQ(store->GetMetaZipNumber(), 2);
    // The same object was reopened and counts on from its own 5002; the highest name in the
    // refilled zip, 10002, is not taken over.
    EXPECT_EQ(ZipEntriesText(MetaZip(cache, 2)), "5003.xml=" + kAction);
    EXPECT_TRUE(std::filesystem::exists(cache.Path() / ".meta" / "folders.xml"));
    store->CloseStore(nullptr, nullptr);
}

TEST(ViewCacheMetaJournal, ReconcileDropsALastRecordTheCacheDoesNotHold)
{
    struct Case {
        const char* name;
        std::string last;
        int openResult;
        std::string entriesAfter;
        int64_t counter;
    };
    // The seeded messages are rows 1 and 6, so row 7 lies just above the highest and row 6 just at
    // it.
    const std::string rowSeven = RecordText("EmailInfo", 7, 2, "s", "b");
    const std::string rowSix = RecordText("emailinfo", 6, 2, "s", "b");
    // Row 1 exists among the messages but not among the contacts, so this record is dropped only
    // if the element's name decides which table is asked.
    const std::string contact = RecordText("ContactInfo", 1, 2, "s", "b");
    // A dropped record lowers the counter to 1, which frees its number for the next append. Text
    // that cannot be read as a record is kept, since nothing shows that the cache lacks it.
    const Case cases[] = {
        {"a message above the highest row", rowSeven, 0, "1.xml=" + kAction, 1},
        {"a message the cache holds (lower-case element)", rowSix, 0, "1.xml=" + kAction + "|2.xml=" + rowSix, 2},
        {"a contact of an empty table", contact, 0, "1.xml=" + kAction, 1},
        {"an Action record", kAction, 0, "1.xml=" + kAction + "|2.xml=" + kAction, 2},
        {"text no record starts", "\x01\x02 sealed", 0, "1.xml=" + kAction + "|2.xml=\x01\x02 sealed", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder cache;
        cache.Seed("INSERT INTO MessageDetailsV1(ROWID, FLAGS) VALUES(1, 0), (6, 0);");
        ASSERT_TRUE(WriteZip(MetaZip(cache, 0), {{"1.xml", kAction}, {"2.xml", c.last}}));
        auto store = cache.Make();
        store->SetMetaZipRecording(true);
        VelmoorTest::LogCapture log(300);
        ASSERT_EQ(Open(*store, false), c.openResult);
        EXPECT_EQ(ZipEntriesText(MetaZip(cache, 0)), c.entriesAfter);
        EXPECT_EQ(store->GetMetaEntryCounter(), c.counter);
        // Zip 0 is not continued whether or not its last record was dropped; a new object goes on
        // in zip 1.
        EXPECT_EQ(store->GetMetaZipNumber(), 1);
        // A counter of 1 marks the cases in which the record was dropped, so the log line must
        // appear in those and be absent from the others.
        EXPECT_EQ(log.Text().find("Item found in meta zip that's not in store") != std::string::npos, c.counter == 1);
        store->CloseStore(nullptr, nullptr);
    }
    // An entry name that is not a number fails the opening, which leaves the store closed.
    CacheFolder cache;
    ASSERT_TRUE(WriteZip(MetaZip(cache, 0), {{"first.xml", kAction}}));
    auto store = cache.Make();
    store->SetMetaZipRecording(true);
    VelmoorTest::LogCapture log(500);
    // The bad name raises an exception inside the opening, which comes back to the caller as
    // result 2 and a log line.
    EXPECT_EQ(Open(*store), 2);
    EXPECT_FALSE(store->GetOpenState());
    // The database was part of the failed opening, so its handle must be gone too and not only the
    // open state.
    EXPECT_EQ(store->GetCacheDatabase(), nullptr);
    EXPECT_NE(log.Text().find("Exception occurrecd while opening viewcache store"), std::string::npos);
}

TEST(ViewCacheMetaJournal, RecordsOfAStoreWithAKeyAreSealed)
{
    CacheFolder cache;
    auto store = cache.Make();
    store->SetMetaZipRecording(true);
    auto key = std::make_shared<std::vector<uint8_t>>(32, 0x5a);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, key, nullptr), 0);
    ASSERT_TRUE(store->AppendMetaRecord(kAction));
    store->CloseStore(nullptr, nullptr);
    // Read after the store is closed, straight from the zip and without the key.
    const std::string entries = ZipEntriesText(MetaZip(cache, 0));
    ASSERT_EQ(entries.rfind("1.xml=", 0), 0u);
    // The 6 characters taken off are the entry name and its equals sign, which stay readable. What
    // is left is 12 bytes longer than the plain record, and the next check makes sure that the
    // record's text does not show in it.
    EXPECT_EQ(entries.size() - 6, kAction.size() + 12);
    EXPECT_EQ(entries.find("Action"), std::string::npos);
}
