// The snapshot export: the prefix the snapshot holds is checked against the collection, then what
// it lacks is appended; the snapshot of an encrypted backup is encrypted with the backup's key.
#include <gtest/gtest.h>

#include <fstream>

#include "core/threads/CancelableFunc.h"
#include "core/threads/IProgressPresenter.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace ProfileEngineTest;
using ArchiveCollectionTest::CollectionFolder;
using ArchiveCollectionTest::PushTo;

// Opens up protected state of the profile, so that a test can put it into a status or a locked
// condition directly instead of going through the calls that normally lead there.
class SnapshotTestProfile : public TestProfile {
public:
    using TestProfile::TestProfile;
    // Initialize alone leaves a profile loaded but not ready, so the status is set here by hand
    // before the exports.
    void MakeReady() { status = ProfileReady; }
    void SetStatusValueForTest(int value) { status = value; }
    // The application is locked: the key of the protected store is not held.
    void DropKeyOfProtectedStore(const std::string& uid)
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        // The uid must belong to a loaded store, since its entry is dereferenced at once.
        stores[uid]->storeKey.reset();
        stores[uid]->flags |= 1;
    }
    // Returns the whole log, which keeps growing over the runs of one profile. Counts taken from
    // it therefore cover every export so far, not just the latest. A file that cannot be opened
    // gives an empty text.
    std::string LogText()
    {
        std::ifstream in(std::string(dataDirectory.begin(), dataDirectory.end()) + "/orvane.profile.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Holds one backup and the place its snapshot goes to. A test calls MakeBackup first, which fills
// the collection and builds the profile over it, then Export, which writes below "stick", and
// finally SnapshotItems or SnapshotFiles to see what arrived. The reading helpers open the
// snapshot as a store of their own, independent of the profile.
class SnapshotExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        collection = folder.Make({folder.Member(ArchiveCollectionTest::kMemberA)});
    }
    void TearDown() override
    {
        // The profile is still null when a test ends before MakeBackup has created it.
        if (profile)
            profile->Terminate();
    }
    // Opens the collection (with the key pair when given), runs `fill`, closes it and makes the
    // profile over it.
    void MakeBackup(const std::function<void(ArchiveCollectionStore&)>& fill, StoreKey key = nullptr,
                    std::shared_ptr<RSAEncryption> rsa = nullptr)
    {
        // The first flag is true because the collection is new; later openings of the same store
        // pass false. A failing ASSERT leaves only this function, not the calling test.
        ASSERT_EQ(collection->OpenStore({}, nullptr, nullptr, nullptr, true, false, key, rsa), 0);
        fill(*collection);
        // Closed before the profile takes the collection over. Tests that add items later also
        // close it before they export.
        collection->CloseStore(nullptr, nullptr);
        StoreRowSpec row;
        row.uid = "backup";
        row.role = StoreRoleBackup;
        row.store = collection;
        row.storeType = ArchiveCollectionStore::kCollectionStoreType;
        const std::string path = (dir / "profile").string();
        std::filesystem::create_directories(path);
        profile = std::make_shared<SnapshotTestProfile>(std::u16string(path.begin(), path.end()), ProfileKindBackup,
                                                        std::vector<StoreRowSpec> {row});
        ASSERT_EQ(profile->Initialize(), 0);
        profile->MakeReady();
    }
    std::shared_ptr<StorageLocation> Location() const
    {
        // Each call makes a new object, but always for the same folder, so the export and the
        // reading helpers meet in one snapshot.
        return MakeLocalStorageLocation(DVPlatform::FromHostPath((dir / "stick").string()), 0, 1, 1, "", 0);
    }
    // The tests see four answers: 0 for success, 1 for a cancelled run, 2 for a failed or refused
    // one, and 5 when the key of an encrypted backup is not held.
    int Export() { return profile->ExportSnapshot(Location(), nullptr, nullptr, nullptr, nullptr); }
    // The snapshot's items of each type, as "id:content", opened with the key when given.
    std::shared_ptr<ArchiveStore> OpenSnapshot(StoreKey key = nullptr, std::shared_ptr<RSAEncryption> rsa = nullptr,
                                               int* result = nullptr,
                                               std::shared_ptr<DraveneCommon::ILogger> logger = nullptr)
    {
        // The snapshot carries the profile's UID as its store id, so the id must be parsed from
        // there to find what the export wrote.
        ArchivedStorage::UUIDBytes id {};
        ArchivedStorage::ParseUUIDText(profile->GetProfileUID(), id.data());
        auto snapshot = std::make_shared<ArchiveStore>(id, Location(), ArchiveStore::kDefaultMaxArchiveSize, 500, u"", 18);
        int opened = snapshot->OpenStore({}, nullptr, nullptr, logger, false, false, key, rsa);
        if (result)
            *result = opened;
        // Null stands for any failed opening, with the reason in `result`. A caller that gets a
        // store has to close it.
        return opened == 0 ? snapshot : nullptr;
    }
    std::vector<std::string> SnapshotItems(StoreKey key = nullptr, std::shared_ptr<RSAEncryption> rsa = nullptr)
    {
        std::vector<std::string> items;
        auto snapshot = OpenSnapshot(key, rsa);
        // A marker instead of an empty list, so that a snapshot that does not open cannot pass for
        // one without items.
        if (!snapshot)
            return {"<not opened>"};
        // The outer loop runs over the types, so the list is ordered by type first and by
        // collection id within a type. After FillMixed, mails 1 and 3 therefore come before card 2
        // and event 4.
        for (int type = ArchivedStorage::Email; type <= ArchivedStorage::Note; ++type)
            for (ArchivedStorage::ArchiveStoreIterator cursor(snapshot, type, 0); cursor.Current().item; cursor.MoveNext())
                items.push_back(std::to_string(cursor.Current().item->GetEntry().CollectionID) + ":" +
                                ArchiveStoreTest::Content(cursor.Current().item));
        snapshot->CloseStore(nullptr, nullptr);
        return items;
    }
    // Every file of the snapshot with its size and modification time.
    std::vector<std::string> SnapshotFiles() const
    {
        // The modification time is part of each line, so a file rewritten with the same size still
        // shows up as a change.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "stick"))
            if (entry.is_regular_file())
                files.push_back(entry.path().string() + " " + std::to_string(entry.file_size()) + " " +
                                std::to_string(entry.last_write_time().time_since_epoch().count()));
        // A directory iterator promises no order, so two listings can be compared only once
        // sorted.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Declared first and therefore destroyed last, after the profile that keeps its files in it.
    VelmoorTest::TempDir dir;
    CollectionFolder folder;
    std::shared_ptr<ArchiveCollectionStore> collection;
    std::shared_ptr<SnapshotTestProfile> profile;
};

// Collection ids follow the order of the pushes: mail one gets 1, card one 2, mail two 3 and event
// one 4. The expected lists rely on this, and the mixed types show that the export follows the ids
// across types.
void FillMixed(ArchiveCollectionStore& store)
{
    PushTo(store, "mail one");
    PushTo(store, "card one", ArchivedStorage::ContentItem, {}, ArchivedStorage::Contact);
    PushTo(store, "mail two");
    PushTo(store, "event one", ArchivedStorage::ContentItem, {}, ArchivedStorage::CalendarEvent);
}

// Counts the export's progress: one unit per collection id handled.
class CountingPresenter : public DraveneCommon::IProgressPresenter {
public:
    void BeginProgress() override {}
    void EndProgress() override {}
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t) override {}
    void AddProgress(int64_t amount) override { added += amount; }
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string) override {}
    // The running total is read by a cancel callback, which lets a test stop the export after a
    // chosen number of ids.
    int64_t added = 0;
};

// Pushes an item straight into the snapshot under a collection id of the caller's choice.
void PushIntoSnapshot(ArchiveStore& snapshot, const std::string& text, uint64_t id)
{
    // The push must report an address, but no caller needs it.
    ArchivedStorage::ArchiveItemAddress out;
    snapshot.PushItem(out, ArchiveStoreTest::Stream(text), {}, ArchivedStorage::Email, ArchivedStorage::ContentItem,
                      ArchivedStorage::kRootFolderAddress, id);
}

}  // namespace

TEST_F(SnapshotExport, EmptySnapshotGetsEverythingAndAnEqualOneNoWrites)
{
    MakeBackup(FillMixed);
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(SnapshotItems(), (std::vector<std::string> {"1:mail one", "3:mail two", "2:card one", "4:event one"}));
    std::string log = profile->LogText();
    EXPECT_EQ(Occurrences(log, "Exporting profile snapshot to following location: "), 1u);
    EXPECT_EQ(Occurrences(log, "[Success] Export process completed successfully."), 1u);

    // Listed after the first export and before the second, so that any write of the second run
    // makes the lists differ.
    auto files = SnapshotFiles();
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(SnapshotFiles(), files) << "an equal snapshot gets no writes";

    // New items of the backup are appended after the validated prefix.
    ASSERT_EQ(collection->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    // The ids go on where the first fill stopped, so this mail gets 5 and the note after it 6.
    PushTo(*collection, "mail three");
    PushTo(*collection, "note one", ArchivedStorage::ContentItem, {}, ArchivedStorage::Note);
    collection->CloseStore(nullptr, nullptr);
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(SnapshotItems(), (std::vector<std::string> {"1:mail one", "3:mail two", "5:mail three", "2:card one",
                                                          "4:event one", "6:note one"}));
}

TEST_F(SnapshotExport, ExtraOrChangedItemsFail)
{
    MakeBackup(FillMixed);
    ASSERT_EQ(Export(), 0);
    {
        auto snapshot = OpenSnapshot();
        ASSERT_TRUE(snapshot);
        // The backup's ids end at 4, so 9 is an item it cannot account for.
        PushIntoSnapshot(*snapshot, "not in the backup", 9);
        snapshot->CloseStore(nullptr, nullptr);
    }
    EXPECT_EQ(Export(), 2);
    EXPECT_EQ(Occurrences(profile->LogText(), "Snapshot has additional items we didn't expect - export failed"), 1u);

    // Removes the snapshot with the extra item, so that the second half of the test starts from an
    // empty drive.
    std::filesystem::remove_all(dir / "stick");
    {
        // A snapshot whose first mail differs from the backup's.
        ASSERT_EQ(Export(), 0);
        std::filesystem::remove_all(dir / "stick");
        auto snapshot = std::make_shared<ArchiveStore>(ArchivedStorage::UUIDBytes {}, Location(),
                                                       ArchiveStore::kDefaultMaxArchiveSize, 500, u"", 18);
        // The handmade snapshot needs the profile's own id, or the export would not take it for
        // its snapshot.
        ArchivedStorage::UUIDBytes id {};
        ArchivedStorage::ParseUUIDText(profile->GetProfileUID(), id.data());
        snapshot = std::make_shared<ArchiveStore>(id, Location(), ArchiveStore::kDefaultMaxArchiveSize, 500, u"", 18);
        ASSERT_EQ(snapshot->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
        // Uses id 1, the id of the backup's first mail, so the check compares the two contents and
        // fails on its first item.
        PushIntoSnapshot(*snapshot, "mail one, changed", 1);
        snapshot->CloseStore(nullptr, nullptr);
    }
    EXPECT_EQ(Export(), 2);
    EXPECT_EQ(Occurrences(profile->LogText(), "[Error] Item found, but it's not what we expected - export failed"), 1u);
    EXPECT_EQ(SnapshotItems(), std::vector<std::string> {"1:mail one, changed"}) << "a failed run leaves the snapshot";
}

// Deleting records 2 and 3 leaves 1, 4 and 5. The first export finds an empty snapshot and has no
// prefix to check, so it reports nothing. The second checks the prefix up to 5 and passes both
// gaps, yet writes one message for the run, not one for each id.
TEST_F(SnapshotExport, IdsMissingFromTheCollectionAreReportedOnce)
{
    MakeBackup([](ArchiveCollectionStore& store) {
        FillMixed(store);
        PushTo(store, "mail three");
        sqlite3_exec(store.GetDatabase(), "DELETE FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` IN (2, 3)",
                     nullptr, nullptr, nullptr);
    });
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(SnapshotItems(), (std::vector<std::string> {"1:mail one", "5:mail three", "4:event one"}));
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(Occurrences(profile->LogText(), "Source has some items missing, skipped validating them"), 1u)
        << "only a run that validates past a missing id reports it";
}

TEST_F(SnapshotExport, CancelledRunStopsWithOne)
{
    MakeBackup(FillMixed);
    auto cancel = std::make_shared<DraveneCommon::CancelableFunc>([] { return true; });
    EXPECT_EQ(profile->ExportSnapshot(Location(), nullptr, cancel, nullptr, nullptr), 1);
    EXPECT_EQ(SnapshotItems(), std::vector<std::string> {"<not opened>"}) << "cancelled before any item";
    // A cancel later in the appends keeps every item appended before it (they were synced as one
    // group), and the next run appends the rest after that prefix.
    auto progress = std::make_shared<CountingPresenter>();
    // Cancels once three ids are handled: 1, 2 and 3 are in the snapshot by then, and event 4 is
    // left for the next run. The callback shares ownership of the presenter, so the counter lives
    // as long as the callback does.
    auto later = std::make_shared<DraveneCommon::CancelableFunc>([progress] { return progress->added >= 3; });
    EXPECT_EQ(profile->ExportSnapshot(Location(), progress, later, nullptr, nullptr), 1);
    EXPECT_EQ(SnapshotItems(), (std::vector<std::string> {"1:mail one", "3:mail two", "2:card one"}));
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(SnapshotItems(), (std::vector<std::string> {"1:mail one", "3:mail two", "2:card one", "4:event one"}));
    // Any status that demands an upgrade first makes the export refuse with 2, even though the
    // snapshot is complete.
    profile->SetStatusValueForTest(ProfileUpgradeRequired);
    EXPECT_EQ(Export(), 2);
}

TEST_F(SnapshotExport, EncryptedBackupGivesAnEncryptedSnapshot)
{
    std::string publicPEM, privatePEM;
    ASSERT_TRUE(RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    auto holder = std::make_shared<RSAEncryption>(RSAEncryption::ReadPEMPrivateKey(privatePEM));
    auto key = std::make_shared<std::vector<uint8_t>>(32);
    // Gives 32 different bytes, from 11 at index 0 up to 104 at index 31, so a key with bytes
    // swapped or cut off would not match.
    for (int i = 0; i < 32; ++i)
        (*key)[i] = static_cast<uint8_t>(3 * i + 11);
    MakeBackup(FillMixed, key, holder);
    // The collection got its key when it was opened in MakeBackup; the profile has to be told
    // separately, because the export takes the key from the profile's store entry.
    ASSERT_EQ(profile->SetStoreSecurity("backup", key, publicPEM), 0);

    ASSERT_EQ(Export(), 0);
    {
        VelmoorTest::LogCapture log;
        auto opening = std::make_shared<ArchiveCollectionTest::RecordingLogger>();
        int opened = 0;
        // Opening without the key must fail with 5 and hand out no store.
        EXPECT_EQ(OpenSnapshot(nullptr, nullptr, &opened, opening), nullptr);
        EXPECT_EQ(opened, 5);
        // Its archives read without the key say so.
        std::string failure;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "stick")) {
            // Only the archive files are tried; the snapshot's other files are not archives and
            // would fail for unrelated reasons.
            if (entry.path().extension() != ".orv")
                continue;
            try {
                ArchiveTest::OpenArchive(entry.path(), nullptr, true);
                // Reached only if the archive opened without a key. The note goes into the failure
                // text, so that the final check can show which file it was.
                failure += entry.path().string() + " read without the key\n";
            } catch (const std::exception& error) {
                failure += std::string(error.what()) + "\n";
            }
        }
        // The message may arrive as the exception's text or through the log, so both are searched
        // together.
        EXPECT_NE((failure + log.Text()).find("Invalid key for encrypted archive."), std::string::npos)
            << failure << log.Text();
    }
    EXPECT_EQ(SnapshotItems(key, holder),
              (std::vector<std::string> {"1:mail one", "3:mail two", "2:card one", "4:event one"}));
    // No clear text of an item lies on the drive.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "stick"))
        if (entry.is_regular_file())
            EXPECT_EQ(VelmoorTest::ReadFile(entry.path()).find("mail one"), std::string::npos) << entry.path();

    // Locked: the key is not held, and nothing is copied.
    profile->DropKeyOfProtectedStore("backup");
    VelmoorTest::LogCapture log;
    // Taken after the key is dropped and before the export, so the comparison at the end proves
    // that the refused run wrote nothing.
    auto before = SnapshotFiles();
    EXPECT_EQ(Export(), 5);
    EXPECT_EQ(log.Count("ERROR: VMRProfileBase::ExportSnapshot - the store key of an encrypted backup is not held"), 1u);
    EXPECT_EQ(SnapshotFiles(), before);
}

TEST_F(SnapshotExport, ItemsAcrossListingWindowsAndArchivesReadBackWhole)
{
    // More items than one listing window holds, in several archives, with ids missing on both sides
    // of the first window's end: every listed item is copied whole, each missing id skipped.
    constexpr int kItems = 1100;
    // The pushes run as one group, which must be ended successfully before the records are deleted
    // behind the store's back. The ASSERT inside the lambda leaves only the lambda.
    MakeBackup([](ArchiveCollectionStore& store) {
        store.BeginPushGroup();
        // The padding makes the lengths vary, so that an item cut short or mixed up with another
        // shows in its content: item 96 gets 96 trailing characters, item 97 none and item 98 one.
        for (int i = 1; i <= kItems; ++i)
            PushTo(store, "mail " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x'));
        ASSERT_TRUE(store.EndPushGroup());
        sqlite3_exec(store.GetDatabase(),
                     "DELETE FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` IN (1, 1024, 1025)", nullptr,
                     nullptr, nullptr);
    });
    ASSERT_EQ(Export(), 0);
    std::vector<std::string> expected;
    // Repeats the rule used for filling and leaves out the three deleted ids, so 1097 items are
    // expected. All are mails, so the order is simply by id.
    for (int i = 1; i <= kItems; ++i)
        if (i != 1 && i != 1024 && i != 1025)
            expected.push_back(std::to_string(i) + ":mail " + std::to_string(i) +
                               std::string(static_cast<size_t>(i % 97), 'x'));
    EXPECT_EQ(SnapshotItems(), expected);
    // The second run has to validate all listed items across the window boundary, and even then
    // may not touch a file.
    auto files = SnapshotFiles();
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(SnapshotFiles(), files) << "an equal snapshot gets no writes";
    // Id 1 is missing, so both runs validate past a missing id, each reporting it once.
    EXPECT_EQ(Occurrences(profile->LogText(), "Source has some items missing, skipped validating them"), 2u);
}
