// Keeping a collection's table in step: the scan indexes what another writer added, validation
// and verification catch a wrong hash and set the databases aside, a cancelled validation does not
// postpone the next one, and a reform deletes only the data of the locations it gives up.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "core/threads/ICancelable.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;

namespace {

class SetCancel : public DraveneCommon::ICancelable {
public:
    bool cancelled = true;
    bool IsCancelled() override { return cancelled; }
    void Cancel() override { cancelled = true; }
};

class CollectionMaintenance : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = folder.Make({folder.Member(kMemberA, 1), folder.Member(kMemberB, 2)});
        ASSERT_EQ(Open(*store), 0);
    }
    void TearDown() override
    {
        if (store)
            store->CloseStore(nullptr, nullptr);
    }
    std::shared_ptr<ArchiveStore> Member(size_t n) { return store->GetLocationStores()[n].second; }
    // Items pushed by another writer straight into a member, with ids the table does not know.
    void PushByOtherWriter(size_t member, uint64_t firstId, uint64_t count)
    {
        for (uint64_t id = firstId; id < firstId + count; ++id) {
            ASSERT_FALSE(PushTo(*Member(member), "other " + std::to_string(id), ContentItem, {}, Email, id).IsNull());
            texts[id] = "other " + std::to_string(id);
        }
    }
    void ExpectAllReadBack()
    {
        for (const auto& [id, text] : texts)
            ASSERT_EQ(Content(store->GetItemByID(id)), text) << "ItemID " << id;
    }

    CollectionFolder folder;
    VelmoorTest::LogCapture log;
    std::shared_ptr<ArchiveCollectionStore> store;
    std::map<uint64_t, std::string> texts;
};

}  // namespace

TEST_F(CollectionMaintenance, ScanIndexesWhatAnotherWriterAddedOncePerDayUnlessForced)
{
    PushByOtherWriter(0, 1, 3);
    PushByOtherWriter(1, 4, 2);
    EXPECT_TRUE(store->ScanNewItems(nullptr, true));
    EXPECT_EQ(Rows(*store).size(), 5u);
    ExpectAllReadBack();
    const std::string stamped = ConfigValue(*store, "LastScanNewItemsTime");
    EXPECT_NE(stamped, "<none>");

    // Only what lies beyond the last known item of each member is added.
    PushByOtherWriter(0, 6, 2);
    EXPECT_FALSE(store->ScanNewItems(nullptr, false)) << "an unforced scan within a day";
    EXPECT_EQ(Rows(*store).size(), 5u);
    EXPECT_TRUE(store->ScanNewItems(nullptr, true));
    EXPECT_FALSE(store->ScanNewItems(nullptr, true)) << "nothing new";
    EXPECT_EQ(Rows(*store).size(), 7u);
    for (const Row& row : Rows(*store))
        EXPECT_EQ(row.location, row.id <= 3 || row.id >= 6 ? kMemberA : kMemberB) << row.id;
    ExpectAllReadBack();

    store->CloseStore(nullptr, nullptr);
    EXPECT_FALSE(store->ScanNewItems(nullptr, true)) << "a closed store";
}

// A member's message archive replaced by another backup's that holds more items at the same
// addresses: the scan meets another item where its last known one was, and adds none of them.
TEST_F(CollectionMaintenance, ScanAddsNothingFromArchivesOfAnotherBackup)
{
    PushByOtherWriter(0, 1, 2);
    ASSERT_TRUE(store->ScanNewItems(nullptr, true));
    ASSERT_EQ(Rows(*store).size(), 2u);
    CollectionFolder otherFolder;
    auto other = otherFolder.Make({otherFolder.Member(kMemberA, 1)});
    ASSERT_EQ(Open(*other), 0);
    auto otherMember = other->GetLocationStores().front().second;
    for (uint64_t id = 1; id <= 3; ++id)
        ASSERT_FALSE(PushTo(*otherMember, "theirs " + std::to_string(id), ContentItem, {}, Email, id).IsNull());
    other->CloseStore(nullptr, nullptr);
    store->CloseStore(nullptr, nullptr);
    ASSERT_TRUE(std::filesystem::copy_file(otherFolder.MemberData(kMemberA) / "Mails" / "00.orv",
                                           folder.MemberData(kMemberA) / "Mails" / "00.orv",
                                           std::filesystem::copy_options::overwrite_existing));
    ASSERT_EQ(Open(*store, false), 0);

    VelmoorTest::LogCapture errors(500);
    EXPECT_FALSE(store->ScanNewItems(nullptr, true));
    EXPECT_EQ(Rows(*store).size(), 2u);
    EXPECT_NE(errors.Text().find("Item [2] of collection store"), std::string::npos) << errors.Text();
    EXPECT_NE(errors.Text().find("belong to another backup, and no item of theirs is added."), std::string::npos)
        << errors.Text();
    EXPECT_FALSE(store->GetItemByID(3));
}

TEST_F(CollectionMaintenance, ValidationCatchesAWrongHashAndVerificationSetsTheDatabasesAside)
{
    for (int n = 0; n < 4; ++n)
        ASSERT_FALSE(PushTo(*store, "cached " + std::to_string(n)).IsNull());
    ASSERT_TRUE(RunSQL(*store, "INSERT OR REPLACE INTO `ArchiveCollectionStore.Config` VALUES('LastValidateTime', '1')"));

    // Cancelled: passes, but the next unforced run is not put off.
    auto cancel = std::make_shared<SetCancel>();
    EXPECT_TRUE(store->ValidateCollection(cancel, true));
    EXPECT_EQ(ConfigValue(*store, "LastValidateTime"), "1");

    EXPECT_TRUE(store->ValidateCollection(nullptr, false));
    EXPECT_NE(ConfigValue(*store, "LastValidateTime"), "1");
    // Within the week an unforced run checks nothing, however wrong a hash is.
    ASSERT_TRUE(RunSQL(*store, "UPDATE `ArchiveCollectionStore.ItemRecords` SET `ItemHash` = 12345 WHERE `ItemID` = 2"));
    EXPECT_TRUE(store->ValidateCollection(nullptr, false));
    EXPECT_FALSE(store->ValidateCollection(nullptr, true));
    EXPECT_EQ(ConfigValue(*store, "NeedsVerification"), "1");
    store->CloseStore(nullptr, nullptr);

    auto logger = std::make_shared<RecordingLogger>();
    const std::vector<std::shared_ptr<ILocationBase>> locations {folder.Member(kMemberA, 1), folder.Member(kMemberB, 2)};
    EXPECT_EQ(store->VerifyDatabase(locations, nullptr, nullptr, nullptr, nullptr, logger), 3);
    EXPECT_FALSE(std::filesystem::exists(folder.Database()));
    size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("OLD - ", 0) == 0)
            ++aside;
    EXPECT_EQ(aside, 3u) << "the collection's database and both members'";
    store.reset();
}

TEST_F(CollectionMaintenance, ReformMovesItemsAndDeletesOnlyTheGivenUpLocationsData)
{
    PushByOtherWriter(0, 1, 3);
    PushByOtherWriter(1, 4, 3);
    ASSERT_TRUE(store->ScanNewItems(nullptr, true));
    for (const char* member : {kMemberA, kMemberB})
        std::ofstream(folder.MemberRoot(member) / "someone-else.txt") << "kept";

    // Nowhere to put the items: refused before anything is closed or deleted.
    EXPECT_EQ(store->ReformDatabase({}, {folder.Member(kMemberB, 2)}, {}, nullptr, nullptr), 2);
    EXPECT_TRUE(store->GetOpenState());
    // Nothing to change: nothing closes.
    EXPECT_EQ(store->ReformDatabase({}, {}, {}, nullptr, nullptr), 0);
    EXPECT_TRUE(store->GetOpenState());

    // Member B goes away, member A moves to a new root (C's folder under A's id).
    const auto movedA = MakeLocalStorageLocation(DVPlatform::FromHostPath(folder.MemberRoot(kMemberC).string()), 0, 1,
                                                 StorageInUse, kMemberA, 0);
    ASSERT_EQ(store->ReformDatabase({{folder.Member(kMemberA, 1), movedA}}, {folder.Member(kMemberB, 2)}, {}, nullptr,
                                    nullptr),
              0)
        << log.Text();
    ASSERT_TRUE(store->GetOpenState());
    ASSERT_EQ(store->GetLocationStores().size(), 1u);
    for (const Row& row : Rows(*store))
        EXPECT_EQ(row.location, kMemberA) << row.id;
    ExpectAllReadBack();
    for (const char* member : {kMemberA, kMemberB}) {
        EXPECT_FALSE(std::filesystem::exists(folder.MemberData(member))) << member;
        EXPECT_TRUE(std::filesystem::exists(folder.MemberRoot(member) / "someone-else.txt")) << member;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.MemberRoot(kMemberC) / kMemberA / "Mails"));
}
