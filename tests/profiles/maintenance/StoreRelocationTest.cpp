// Relocating a backup store to the folder its files were moved to, removing a store row, and
// resetting the backup, on a profile with a real archive collection.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/profiles/maintenance/MaintenanceProfile.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"

namespace {

using namespace MaintenanceTest;
namespace fs = std::filesystem;

// UID of the backup row, which RelocateStore and RemoveStore take. It is separate from the UID of
// the row's single location, kMemberA, and that location UID is what relocation compares.
constexpr char kBackupUID[] = "1a1b1c1d-2222-4333-8444-555566667777";

// A source whose query state can be cleared.
class ResettableSource : public ProfileEngineTest::ScriptedStore {
public:
    ResettableSource() : ScriptedStore(u"source") {}
    // Records each folder id it is given and returns clearResult, so a test can check both that
    // the query was cleared and that the result code reaches the caller of ResetBackup.
    int ClearAssetQuery(const std::string& folderId) override
    {
        cleared.push_back(folderId);
        return clearResult;
    }
    std::vector<std::string> cleared;
    int clearResult = 0;
};

// Each test starts from a closed collection that holds four purged items, builds a profile around
// it with MakeProfile, and then checks three things: the profile's recorded calls, its log, and
// whether the items can still be read. The collection object is shared between the fixture and the
// profile's backup row, so ItemsReadable sees the effect of a relocation on the store itself and
// not just on the row.
class StoreRelocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        collection = backing.Make({backing.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        // Four items in a fresh collection take the ids 1 to 4, which ItemsReadable later reads
        // back.
        for (int i = 0; i < 4; ++i)
            ASSERT_FALSE(ArchiveCollectionTest::PushTo(*collection, "item " + std::to_string(i)).IsNull());
        uint64_t moved = 0;
        // The purge must report all four items as moved, so the tests work on items that have been
        // through it and not on ones just pushed.
        ASSERT_EQ(collection->DoPurge(nullptr, moved), 0);
        ASSERT_EQ(moved, 4u);
        // Left closed because relocation is refused while the profile's stores are open.
        collection->CloseStore(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The profile is null when SetUp or a test stops before MakeProfile.
        if (profile)
            profile->Terminate();
        collection->CloseStore(nullptr, nullptr);
    }
    // The backup row always comes first and extra rows follow it. A second call replaces the
    // profile over the same collection and the same profile folder, so callers terminate the old
    // profile first.
    void MakeProfile(std::vector<std::shared_ptr<StoreInfo>> extra = {})
    {
        std::vector<std::shared_ptr<StoreInfo>> rows {
            MakeRow(kBackupUID, StoreRoleBackup, collection, {backing.Member(ArchiveCollectionTest::kMemberA)})};
        rows.insert(rows.end(), extra.begin(), extra.end());
        profile = std::make_shared<MaintenanceProfile>(profileFolder.Path() / "profile", rows);
        profile->Initialize();
    }
    // The member's files moved to another folder; the location keeps its UID.
    std::shared_ptr<StorageLocation> MoveMember()
    {
        // After the rename the old folder no longer exists, while the collection and the row still
        // point to it. The returned location has the new path under the unchanged UID kMemberA.
        const fs::path moved = backing.Path() / "moved-drive";
        fs::rename(backing.MemberRoot(ArchiveCollectionTest::kMemberA), moved);
        return MakeLocalStorageLocation(DVPlatform::FromHostPath(moved.string()), 0, 0, StorageInUse,
                                        ArchiveCollectionTest::kMemberA, 0);
    }
    std::string RowLocationId()
    {
        auto row = profile->FindStoreByUID(kBackupUID);
        return row && !row->locations.empty() ? DraveneStringUtilities::WideToUTF8(row->locations.front()->GetDisplayName())
                                              : "<none>";
    }
    // Opens the collection directly, without the profile, and closes it again after reading. It
    // returns false if the open fails, or if one of the four items is missing or has no data
    // stream.
    bool ItemsReadable()
    {
        if (ArchiveCollectionTest::Open(*collection, false) != 0)
            return false;
        // A bad item clears the flag but does not leave the loop, so the collection is still
        // closed before returning.
        bool all = true;
        for (uint64_t id = 1; id <= 4; ++id) {
            auto item = collection->GetItemByID(id);
            all = all && item && item->GetDataStream();
        }
        collection->CloseStore(nullptr, nullptr);
        return all;
    }

    // Members are destroyed in reverse order, so the two folders outlive the collection and the
    // profile that use files in them.
    ArchiveCollectionTest::CollectionFolder backing;
    VelmoorTest::TempDir profileFolder;
    std::shared_ptr<ArchiveCollectionStore> collection;
    std::shared_ptr<MaintenanceProfile> profile;
};

TEST_F(StoreRelocation, SameLocationUIDsOnNewPathsReopenTheStoreThere)
{
    MakeProfile();
    auto moved = MoveMember();
    // Confirms that the move really broke the store, so the later success can only come from the
    // relocation.
    EXPECT_FALSE(ItemsReadable());
    ASSERT_EQ(profile->RelocateStore(kBackupUID, {moved}, nullptr, nullptr), 0) << profile->LogText();
    EXPECT_EQ(RowLocationId(), DraveneStringUtilities::WideToUTF8(moved->GetDisplayName()));
    // The location update is the one recorded call: a store that opens cleanly at its new path is
    // not sent to RepairStore.
    EXPECT_EQ(profile->Calls(), std::vector<std::string>({"UpdateSpaceLocation " + std::string(ArchiveCollectionTest::kMemberA) +
                                                          " " + DraveneStringUtilities::WideToUTF8(moved->GetDisplayName())}));
    EXPECT_TRUE(ItemsReadable());
    const std::string log = profile->LogText();
    EXPECT_NE(log.find("Relocating store " + std::string(kBackupUID) + " from following paths: " +
                       DraveneStringUtilities::WideToUTF8(moved->GetDisplayName())),
              std::string::npos);
    EXPECT_NE(log.find("[Success] Successfully relocated the store."), std::string::npos);
    EXPECT_EQ(profile->GetStatus(), ProfileLoaded);
}

// The row has one location. An empty list and a list of two differ from it in number and get the
// "do not match" line; a list of one with the foreign UID kMemberB has the right number and gets
// the "not associated" line.
TEST_F(StoreRelocation, LocationsThatDoNotMatchAreRefused)
{
    MakeProfile();
    auto other = MakeLocalStorageLocation(u"\\elsewhere", 0, 0, StorageInUse, ArchiveCollectionTest::kMemberB, 0);
    auto same = MakeLocalStorageLocation(u"\\elsewhere", 0, 0, StorageInUse, ArchiveCollectionTest::kMemberA, 0);
    struct Case {
        std::vector<VMRProfileBase::LocationPtr> locations;
        const char* line;
    } cases[] = {
        {{}, "[Error] Failed to relocate because new storage locations do not match with old locations."},
        {{same, other}, "[Error] Failed to relocate because new storage locations do not match with old locations."},
        {{other}, "[Error] Failed to relocate because new storage locations are not associated with this backup."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profile->RelocateStore(kBackupUID, c.locations, nullptr, nullptr), 2);
        EXPECT_NE(profile->LogText().find(c.line), std::string::npos) << c.line;
    }
    // First and last position are equal when the text occurs once or not at all, so the three
    // attempts together write it at most once.
    EXPECT_EQ(profile->LogText().find("+ Others..."), profile->LogText().rfind("+ Others..."));
    // A refusal leaves everything as it was: no recorded call, the old location in the row, and a
    // collection that still opens.
    EXPECT_TRUE(profile->Calls().empty());
    EXPECT_EQ(RowLocationId(), DraveneStringUtilities::WideToUTF8(backing.Member(ArchiveCollectionTest::kMemberA)->GetDisplayName()));
    EXPECT_TRUE(ItemsReadable());
}

TEST_F(StoreRelocation, RefusedWithoutALogLineWhileStoresAreOpenOrForAnUnknownStore)
{
    MakeProfile();
    auto moved = MoveMember();
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    EXPECT_EQ(profile->RelocateStore(kBackupUID, {moved}, nullptr, nullptr), 2);
    // With the stores closed again, the second refusal can only be due to the unknown UID.
    profile->CloseStores();
    EXPECT_EQ(profile->RelocateStore("no-such-store", {moved}, nullptr, nullptr), 2);
    EXPECT_EQ(profile->LogText().find("Relocating store"), std::string::npos);
}

// RepairStore's result becomes the result of the relocation. With 0 or 3 the new location is kept,
// 3 adding a warning about missing items; with 2 the relocation fails and the space location is
// not updated.
TEST_F(StoreRelocation, IncompleteStoreIsRepairedAndTheOutcomeFollowsTheRepair)
{
    struct Case {
        int repair;
        int result;
        const char* repairLine;
        const char* outcome;
        bool keepsNewLocation;
    } cases[] = {
        {3, 3, "[Warning] Some items are missing in backup archive.",
         "[Warning] Successfully relocated the store but few items are missing.", true},
        {2, 2, "[Error] Failed to complete backup archive.", "[Error] Failed to relocate the store.", false},
        {0, 0, nullptr, "[Success] Successfully relocated the store.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        // The set-aside names carry the second: a run within the same second needs them gone.
        for (const auto& entry : fs::directory_iterator(backing.Path()))
            if (entry.path().filename().string().rfind("OLD - ", 0) == 0)
                fs::remove(entry.path());
        // A row whose hash does not match its item fails the store's check: its index is rebuilt.
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection, false), 0);
        ASSERT_TRUE(ArchiveCollectionTest::RunSQL(
            *collection, "UPDATE `ArchiveCollectionStore.ItemRecords` SET `ItemHash` = 12345 WHERE `ItemID` = 2"));
        collection->CloseStore(nullptr, nullptr);
        // The profile of the previous case must let go of the shared collection before a new one
        // is built on it. The new profile also starts with an empty list of calls.
        if (profile)
            profile->Terminate();
        MakeProfile();
        profile->repairResult = c.repair;
        const auto before = RowLocationId();
        // Same UID and same folder as before, so the altered hash is the only thing wrong with the
        // store.
        auto moved = MakeLocalStorageLocation(backing.Member(ArchiveCollectionTest::kMemberA)->GetPath().path, 0, 0,
                                              StorageInUse, ArchiveCollectionTest::kMemberA, 0);
        EXPECT_EQ(profile->RelocateStore(kBackupUID, {moved}, nullptr, nullptr), c.result);
        const auto calls = profile->Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "RepairStore collection cached");
        const std::string log = profile->LogText();
        // A null repairLine means the case has no repair message to look for.
        if (c.repairLine)
            EXPECT_NE(log.find(c.repairLine), std::string::npos);
        EXPECT_NE(log.find(c.outcome), std::string::npos);
        EXPECT_EQ(calls.size() == 2, c.keepsNewLocation);  // the space location is updated only when kept
        // The rebuilt index reads every item again.
        EXPECT_TRUE(ItemsReadable());
    }
}

// The location matches and the stores are closed, so the detached flag alone causes the refusal,
// again before anything is logged.
TEST_F(StoreRelocation, RefusedForADetachedSource)
{
    MakeProfile();
    profile->SetFlags(ProfileSourceDetached, true);
    EXPECT_EQ(profile->RelocateStore(kBackupUID, {backing.Member(ArchiveCollectionTest::kMemberA)}, nullptr, nullptr), 2);
    EXPECT_EQ(profile->LogText().find("Relocating store"), std::string::npos);
}

TEST_F(StoreRelocation, RemoveStoreForgetsTheRowAndItsLocations)
{
    MakeProfile();
    // The store is open when it is removed, which shows that RemoveStore closes it before the row
    // is gone for good.
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    ASSERT_TRUE(collection->GetOpenState());
    EXPECT_EQ(profile->RemoveStore(kBackupUID), 0);
    EXPECT_FALSE(profile->FindStoreByUID(kBackupUID));
    EXPECT_FALSE(collection->GetOpenState());
    // The row is deleted first, then the space entry of its location, which is listed under the
    // location UID.
    EXPECT_EQ(profile->Calls(), std::vector<std::string>({"DeleteStore " + std::string(kBackupUID),
                                                          "RemoveSpaceLocation " + std::string(ArchiveCollectionTest::kMemberA)}));
    profile->CloseStores();
    // Unknown, or refused while re-indexing: nothing is removed.
    EXPECT_EQ(profile->RemoveStore(kBackupUID), 2);
    EXPECT_EQ(profile->Calls().size(), 2u);
}

TEST_F(StoreRelocation, RemoveStoreRefusedWhileReindexing)
{
    MakeProfile();
    profile->SetStatusValue(ProfileReindexing);
    EXPECT_EQ(profile->RemoveStore(kBackupUID), 2);
    EXPECT_TRUE(profile->FindStoreByUID(kBackupUID));
    // Set back to loaded before TearDown terminates the profile.
    profile->SetStatusValue(ProfileLoaded);
}

TEST_F(StoreRelocation, ResetBackupClearsTheSourceQueryState)
{
    MakeProfile();
    EXPECT_EQ(profile->ResetBackup(nullptr, nullptr), 0);  // no source: nothing to do
    EXPECT_EQ(profile->LogText().find("Resetting backup."), std::string::npos);
    // Terminated here because the next MakeProfile replaces this profile on the same collection
    // and folder.
    profile->Terminate();

    auto source = std::make_shared<ResettableSource>();
    // A nonzero code shows that ResetBackup hands on what the source returned.
    source->clearResult = 2;
    MakeProfile({MakeRow("source", StoreRoleSource, source)});
    EXPECT_EQ(profile->ResetBackup(nullptr, nullptr), 2);
    // Exactly one clear for the whole source, and the source is closed again afterwards.
    EXPECT_EQ(source->cleared, std::vector<std::string>({""}));
    EXPECT_FALSE(source->GetOpenState());
    const std::string log = profile->LogText();
    EXPECT_NE(log.find("Resetting backup."), std::string::npos);
    EXPECT_NE(log.find("[Success] Resetting backup."), std::string::npos);

    profile->SetStatusValue(ProfileReindexing);
    EXPECT_EQ(profile->ResetBackup(nullptr, nullptr), 2);
    // Still one entry, so the refusal during re-indexing came before the source was asked.
    EXPECT_EQ(source->cleared.size(), 1u);
    profile->SetStatusValue(ProfileLoaded);
}

}  // namespace
