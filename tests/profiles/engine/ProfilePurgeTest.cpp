// The purge of a profile's backup stores: the retry timer lives while items move or writes fail,
// a failure is shown on the fifth tick and only once, its recovery is logged, and the free-space
// test's 3 GiB bound.
#include <gtest/gtest.h>

#include "core/types/ErrorIds.h"
#include "profiles/engine/ProfileDiskSpace.h"
#include "tests/profiles/engine/MirrorTestSupport.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"

using namespace MirrorTest;

namespace {

// The cache cannot be moved aside for the purge, as when its drive refuses changes.
class RenameRefusingSteps : public ArchiveStoreTest::FailingSteps {
public:
    int Rename(const DVFileSystem::DVPath&, const DVFileSystem::DVPath&) override
    {
        return DVFileSystem::PermissionDenied;
    }
};

class ProfilePurge : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = MakeMirrorProfile(dir, {{"a-backup", StoreRoleBackup, mirror.store}});
    }
    void TearDown() override { profile->Terminate(); }
    // One tick of the retry timer and the purge it queues.
    void Tick()
    {
        auto timer = profile->PurgeTimer();
        ASSERT_TRUE(timer);
        const int before = profile->purges.load();
        timer->Invoke();
        ASSERT_TRUE(WaitUntil([&] { return profile->purges.load() > before; }));
    }
    bool Reported()
    {
        std::set<std::string> ids;
        profile->GetReportedErrors(ids);
        return ids.count(DraveneCommon::PurgeErrorId("a-backup")) != 0;
    }

    VelmoorTest::TempDir dir;
    Mirror mirror;
    std::shared_ptr<MirrorProfile> profile;
};

}  // namespace

TEST_F(ProfilePurge, AMovingRunKeepsTheTimerAndAnEmptyRunDropsIt)
{
    for (uint64_t id = 1; id <= 3; ++id)
        mirror.Push(id, Mail(id));
    uint64_t moved = 99;
    EXPECT_EQ(profile->DoPurge(moved), 0);
    EXPECT_EQ(moved, 3u);
    EXPECT_TRUE(profile->PurgeTimer());
    EXPECT_EQ(profile->DoPurge(moved), 0);
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(profile->PurgeTimer());
    mirror.Reopen();
    for (uint64_t id = 1; id <= 3; ++id)
        EXPECT_EQ(mirror.Content(id), Mail(id));
}

TEST_F(ProfilePurge, NoEligibleStoreGivesNothingAndNoTimer)
{
    profile->SetStoreFlag("a-backup", uint64_t(1) << 48, true);
    mirror.Push(1, Mail(1));
    uint64_t moved = 7;
    EXPECT_EQ(profile->DoPurge(moved), 0);
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(profile->PurgeTimer());
}

TEST_F(ProfilePurge, AFailureWarnsOnTheFifthTickOnceAndItsRecoveryIsLogged)
{
    for (uint64_t id = 1; id <= 3; ++id)
        mirror.Push(id, Mail(id));
    // Held open between the runs, as while a backup runs.
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    {
        auto steps = std::make_shared<RenameRefusingSteps>();
        ArchiveStoreTest::ScopedSteps scoped(steps);
        uint64_t moved = 0;
        // The first failure has no timer yet, so no warning.
        EXPECT_EQ(profile->DoPurge(moved), 2);
        EXPECT_TRUE(profile->PurgeTimer());
        EXPECT_FALSE(Reported());
        for (int tick = 1; tick <= 4; ++tick) {
            Tick();
            EXPECT_FALSE(Reported()) << "tick " << tick;
        }
        Tick();
        EXPECT_TRUE(Reported());
        for (int tick = 6; tick <= 10; ++tick)
            Tick();
        EXPECT_EQ(Count(profile->LogText(), "[Warning] Writing data to backup location failed."), 1u);
        EXPECT_NE(profile->LogText().find("Store UID: a-backup, Paths: "), std::string::npos);
    }
    Tick();
    EXPECT_FALSE(Reported());
    profile->CloseStores();
    EXPECT_EQ(Count(profile->LogText(), "[Success] - Writing data to backup location succeeded. Backup location is "
                                        "accessible now."),
              1u);
    mirror.Reopen();
    for (uint64_t id = 1; id <= 3; ++id)
        EXPECT_EQ(mirror.Content(id), Mail(id));
    // A store that never failed logs nothing on success.
    Tick();
    EXPECT_EQ(Count(profile->LogText(), "[Success] - Writing data"), 1u);
}

TEST(ProfileDiskSpace, ThreeGiBAvailableIsEnoughAndOneByteLessIsNot)
{
    auto logger = std::make_shared<ArchiveCollectionTest::RecordingLogger>();
    uint64_t available = VMRAppCommon::kMinimumFreeDiskSpace;
    VMRAppCommon::SetDiskSpaceQuery([&](const std::u16string&) {
        return VMRAppCommon::DiskSpaceAnswer {available, ""};
    });
    EXPECT_EQ(VMRAppCommon::CheckDiskSpace(u"/data", logger), 0);
    EXPECT_EQ(logger->Text(), "");
    available = 3221225471ULL;
    EXPECT_EQ(VMRAppCommon::CheckDiskSpace(u"/data", logger), 2);
    EXPECT_NE(logger->Text().find("[Error] You are running out of disk space on your system."), std::string::npos);
    EXPECT_NE(logger->Text().find(std::string(80, '*') + "\r\n"), std::string::npos);
    // An unanswerable query lets the caller go on, with the reason logged.
    VMRAppCommon::SetDiskSpaceQuery([](const std::u16string&) {
        return VMRAppCommon::DiskSpaceAnswer {std::nullopt, "No such device"};
    });
    EXPECT_EQ(VMRAppCommon::CheckDiskSpace(u"/gone", logger), 0);
    EXPECT_NE(logger->Text().find("[Error] Unable to ensure adequate disk space - No such device"), std::string::npos);
    VMRAppCommon::SetDiskSpaceQuery(nullptr);
}
