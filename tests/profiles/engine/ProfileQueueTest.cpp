#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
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

namespace ConsolidatedQueueCases {

using Key = std::shared_ptr<int>;

// One worker; the job of the "held" key keeps it until released, so every other job waits.
struct OneWorkerQueue {
    OneWorkerQueue()
        : queue("ConsolidatedQueueTest", 1, [this](const Key& key, std::vector<int>& batch) {
              if (key == held) {
                  entered.set_value();
                  release.get_future().wait();
              }
              std::lock_guard<std::mutex> lock(mutex);
              for (int value : batch)
                  runs[key].push_back(value);
              batch.clear();
          })
    {
    }
    std::vector<int> RunsOf(const Key& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return runs[key];
    }

    // Declared before the queue, which goes first and waits for its workers.
    Key held = std::make_shared<int>(0);
    std::promise<void> entered;
    std::promise<void> release;
    std::mutex mutex;
    std::map<Key, std::vector<int>> runs;
    VMRAppCommon::ConsolidatedTaskQueue<Key, int> queue;
};

}  // namespace ConsolidatedQueueCases


// A waiting job withdrawn never runs, a running one is not withdrawn, and a key asked for again
// after its withdrawal runs exactly once, though the withdrawn job was still posted.
TEST(ConsolidatedTaskQueueTest, AWaitingJobWithdrawnNeverRunsAndARunningOneCannotBeWithdrawn)
{
    using ConsolidatedQueueCases::Key;
    using ProfileEngineTest::WaitUntil;
    ConsolidatedQueueCases::OneWorkerQueue fixture;
    auto& queue = fixture.queue;
    const Key dropped = std::make_shared<int>(1);
    const Key again = std::make_shared<int>(2);
    queue.Enqueue(fixture.held, 10);
    fixture.entered.get_future().wait();
    queue.Enqueue(dropped, 20);
    queue.Enqueue(again, 30);
    EXPECT_EQ(queue.PendingCount(), 3u);

    EXPECT_FALSE(queue.Withdraw(fixture.held));
    EXPECT_TRUE(queue.Withdraw(dropped));
    EXPECT_FALSE(queue.Withdraw(dropped));
    EXPECT_TRUE(queue.Withdraw(again));
    queue.Enqueue(again, 31);
    EXPECT_EQ(queue.PendingCount(), 2u);

    fixture.release.set_value();
    ASSERT_TRUE(WaitUntil([&] { return queue.PendingCount() == 0; }));
    // One worker, first in first out: once this has run, so has every job posted before it.
    queue.Post([] {}, true);
    EXPECT_EQ(fixture.RunsOf(fixture.held), std::vector<int> {10});
    EXPECT_TRUE(fixture.RunsOf(dropped).empty());
    EXPECT_EQ(fixture.RunsOf(again), std::vector<int> {31});
}
