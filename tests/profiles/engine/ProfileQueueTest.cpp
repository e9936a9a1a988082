#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "profiles/engine/ProfileSyncQueue.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ProfileEngineTest;

namespace ProfileQueueCases {

// The queue is process-wide: each test leaves it idle.
bool QueueIdle()
{
    return WaitUntil([] { return ProfileSyncQueue().PendingCount() == 0; });
}

std::shared_ptr<TestProfile> HeldProfile(const VelmoorTest::TempDir& dir, const char* folder,
                                         std::vector<StoreRowSpec> rows = {})
{
    auto profile = MakeProfile(dir, ProfileKindBackup, std::move(rows), folder);
    EXPECT_EQ(profile->Initialize(), 0);
    profile->holdRuns = true;
    return profile;
}

}  // namespace ProfileQueueCases

using ProfileQueueCases::HeldProfile;
using ProfileQueueCases::QueueIdle;

TEST(ProfileQueueTest, RequestsDuringARunMakeOneFurtherRunWithTheirFlagsCombined)
{
    VelmoorTest::TempDir dir;
    auto profile = HeldProfile(dir, "p");
    QueueProfileSync(profile, false);
    ASSERT_TRUE(WaitUntil([&] { return profile->running.load() == 1; }));
    QueueProfileSync(profile, false);
    QueueProfileSync(profile, true);
    QueueProfileSync(profile, false);
    EXPECT_EQ(ProfileSyncQueue().PendingCount(), 1u);
    profile->ReleaseRuns();
    ASSERT_TRUE(QueueIdle());
    EXPECT_EQ(profile->RunFlags(), (std::vector<bool>{false, true}));

    profile->Terminate();
}

TEST(ProfileQueueTest, TwoProfilesRunAtTheSameTime)
{
    VelmoorTest::TempDir dir;
    auto first = HeldProfile(dir, "first");
    auto second = HeldProfile(dir, "second");
    QueueProfileSync(first, true);
    QueueProfileSync(second, false);
    EXPECT_TRUE(WaitUntil([&] { return first->running.load() == 1 && second->running.load() == 1; }));
    first->ReleaseRuns();
    second->ReleaseRuns();
    ASSERT_TRUE(QueueIdle());
    EXPECT_EQ(first->RunFlags(), std::vector<bool>{true});
    EXPECT_EQ(second->RunFlags(), std::vector<bool>{false});
    first->Terminate();
    second->Terminate();
}

TEST(ProfileQueueTest, AThrowingRunDoesNotKeepTheProfileFromRunningAgain)
{
    VelmoorTest::TempDir dir;
    VelmoorTest::LogCapture log(500);
    auto profile = MakeProfile(dir, ProfileKindBackup, {});
    ASSERT_EQ(profile->Initialize(), 0);
    profile->throwInRun = true;
    QueueProfileSync(profile, false);
    ASSERT_TRUE(profile->WaitForRuns(1));
    ASSERT_TRUE(QueueIdle());
    EXPECT_NE(log.Text().find("ProfileSyncQueue: backup run failed"), std::string::npos) << log.Text();

    QueueProfileSync(profile, true);
    ASSERT_TRUE(profile->WaitForRuns(2));
    ASSERT_TRUE(QueueIdle());
    EXPECT_EQ(profile->RunFlags(), (std::vector<bool>{false, true}));
    profile->Terminate();
}

TEST(ProfileQueueTest, SwitchingSharedSyncOffDuringASharedSyncEnds)
{
    VelmoorTest::TempDir dir;
    auto shared = std::make_shared<ScriptedStore>(u"shared");
    auto profile = HeldProfile(dir, "p", {{"d-shared", StoreRoleShared, shared}});
    profile->ignoreCancel = true;
    // The mirror check ends "in sync" once the user has switched the shared sync off (its cancel
    // object tells): the sync then cancels the running backup, which the switch-off waits for too.
    profile->mirrorCheck = [&](std::shared_ptr<DraveneCommon::ICancelable> cancel) {
        WaitUntil([&] { return cancel->IsCancelled(); });
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();  // let the switch-off reach the sync lock first
        return 1;
    };

    QueueProfileSync(profile, false);
    ASSERT_TRUE(WaitUntil([&] { return profile->running.load() == 1; }));
    profile->SetSharedStoresSync(true);
    ASSERT_TRUE(WaitUntil([&] { return profile->mirrorChecks.load() == 1; }));

    std::atomic<bool> switched {false};
    std::thread user([&] {
        profile->SetSharedStoresSync(false);
        switched = true;
    });
    // The sync found the stores in sync and now waits for the backup to give way.
    ASSERT_TRUE(WaitUntil([&] { return (profile->GetFlags() & ProfileSharedStoresSynced) != 0; }));
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    profile->ignoreCancel = false;
    profile->ReleaseRuns();
    if (!WaitUntil([&] { return switched.load(); })) {
        ADD_FAILURE() << "SetSharedStoresSync(false) never returned: the locks deadlocked";
        std::_Exit(1);
    }
    user.join();
    ASSERT_TRUE(QueueIdle());
    EXPECT_EQ(profile->mirrorChecks.load(), 1);
    // The cancelled run, then the one queued again for it.
    EXPECT_GE(profile->RunFlags().size(), 2u);
    EXPECT_FALSE(profile->IsCancelRequested());
    profile->Terminate();
}
