// The repair of a whole backup store with holes: missing items come back equal to the originals
// from the other backup store, items only the view cache knows are rebuilt from its headers when
// allowed, the view cache's highest backup id is read as UUID text, and a store that lacks
// nothing passes.
#include <gtest/gtest.h>

#include "tests/profiles/engine/RepairTestSupport.h"

using namespace RepairTest;

namespace {

class StoreRepair : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (profile)
            profile->Terminate();
    }
    std::shared_ptr<MirrorProfile> Profile()
    {
        profile = MakeMirrorProfile(dir, {{"a-backup", StoreRoleBackup, a.store},
                                          {"b-backup", StoreRoleBackup, b.store},
                                          {"c-cache", StoreRoleViewCache, cache.store}});
        return profile;
    }

    VelmoorTest::TempDir dir;
    Mirror a;
    Mirror b;
    RepairViewCache cache;
    std::shared_ptr<MirrorProfile> profile;
};

}  // namespace

TEST_F(StoreRepair, HolesAreFilledWithCopiesEqualToTheOriginals)
{
    for (uint64_t id = 1; id <= 6; ++id) {
        a.Push(id, Mail(id, std::string(id * 97, 'x')), id % 2 ? "f-inbox" : "");
        if (id != 3 && id != 5)
            b.Push(id, Mail(id, std::string(id * 97, 'x')), id % 2 ? "f-inbox" : "");
    }
    EXPECT_EQ(Profile()->RepairStore(b.store, false, nullptr, nullptr), 0) << profile->LogText();
    const std::string log = profile->LogText();
    EXPECT_NE(log.find(std::string(80, '=')), std::string::npos);
    EXPECT_NE(log.find("6 items expected in store, checking their CRCs."), std::string::npos);
    EXPECT_NE(log.find("Detected missing data in store for 2 items"), std::string::npos);
    EXPECT_NE(log.find("Repaired missing data for 2 items"), std::string::npos);
    EXPECT_NE(log.find("[Success] Operation completed successfully."), std::string::npos);
    EXPECT_EQ(profile->OpenCount(), 0);
    a.Reopen();
    b.Reopen();
    for (uint64_t id = 1; id <= 6; ++id)
        EXPECT_EQ(b.Content(id), a.Content(id)) << "item " << id;
    VMRAppCommon::CollectionItemCopy five;
    ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(b.store, 5, false, five));
    EXPECT_EQ(five.folder, b.Folder("f-inbox"));

    // Nothing missing now.
    EXPECT_EQ(profile->RepairStore(b.store, false, nullptr, nullptr), 0);
    EXPECT_EQ(Count(profile->LogText(), "Detected missing data"), 1u);
    EXPECT_EQ(Count(profile->LogText(), "[Success] Operation completed successfully."), 2u);
}

TEST_F(StoreRepair, ItemsOnlyTheViewCacheKnowsAreCountedAndRebuiltFromItsHeadersWhenAllowed)
{
    a.Push(1, Mail(1));
    b.Push(1, Mail(1));
    // Item 3 is known to the view cache only; it holds the highest row, so 3 items are expected.
    ViewCacheTest::Exec(cache.store->GetCacheDatabase(),
                        "INSERT INTO MessageDetailsV1 (MESSAGEID, SUBJECT, DATESENT, SIZE, FOLDERID, ASSETHASH, "
                        "SOURCEASSETTRACKID, BACKUPASSETTRACKID) VALUES ('<m3@mirror.test>', 'Cached subject', "
                        "1700000000, 40, " +
                            std::to_string(cache.folderRow) + ", 12345, 'src-3', '" +
                            VMRAppCommon::BackupTrackIdText(3, 101) + "');");
    EXPECT_EQ(Profile()->RepairStore(b.store, false, nullptr, nullptr), 3);
    std::string log = profile->LogText();
    EXPECT_NE(log.find("3 items expected in store, checking their CRCs."), std::string::npos);
    EXPECT_NE(log.find("[Warning] Unable to fetch asset-details from cache"), std::string::npos) << "item 2";
    EXPECT_NE(log.find("[Warning] Unable to recover following item. Failed to fix following missing item."),
              std::string::npos);
    EXPECT_NE(log.find("[Warning] Backup archive has incomplete data."), std::string::npos);

    EXPECT_EQ(profile->RepairStore(b.store, true, nullptr, nullptr), 3);
    log = profile->LogText();
    EXPECT_NE(log.find("Partially recovered from cached data"), std::string::npos);
    EXPECT_NE(log.find("Generated data from cache for 1 items to complete"), std::string::npos);
    b.Reopen();
    VMRAppCommon::CollectionItemCopy rebuilt;
    ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(b.store, 3, false, rebuilt));
    const std::string text(rebuilt.data->begin(), rebuilt.data->end());
    EXPECT_NE(text.find("Cached subject"), std::string::npos) << text;
    EXPECT_NE(text.find("m3@mirror.test"), std::string::npos) << text;
    EXPECT_EQ(SourceRecordText(rebuilt), "<Source><AssetTrackID>src-3</AssetTrackID></Source><Backup><"
                                         "RecreatedFromCache>true</RecreatedFromCache></Backup>");
}

TEST_F(StoreRepair, AViewCacheRowWhoseIdIsNoUUIDCountsForNothing)
{
    a.Push(1, Mail(1));
    b.Push(1, Mail(1));
    ViewCacheTest::Exec(cache.store->GetCacheDatabase(),
                        "INSERT INTO MessageDetailsV1 (FOLDERID, ASSETHASH, BACKUPASSETTRACKID) VALUES (1, 1, "
                        "'not-a-uuid');");
    EXPECT_EQ(Profile()->RepairStore(b.store, false, nullptr, nullptr), 0);
    EXPECT_NE(profile->LogText().find("1 items expected in store"), std::string::npos);
}
