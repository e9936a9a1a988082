// Snapshot agents: where a copy goes, which profile states allow it, one run at a time, and a
// copy that the drive refuses.
#include <gtest/gtest.h>

#include "agents/usb/SnapshotAgent.h"
#include "core/notify/DVNotificationCenter.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "tests/agents/spaces/SpaceTestSupport.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using VMRAppCommon::AutoSnapshotAgent;
using VMRAppCommon::SnapshotAgent;

// Runs snapshot agents against a profile that counts its exports, and checks the returned code,
// the agent's status and what lands in a temporary folder. The fixture registers the profile under
// the agent UID, and an agent built with the same two UIDs finds it when CopyProfileSnapshot runs.
// Code and status are checked separately because 0 is also returned when nothing was copied, so
// the export count tells a real copy from a skipped one. The overlap test swaps in a profile whose
// export blocks on latches, which fixes the order of events between two threads.
const std::string kSnapAgent = "local-agent";
// Also the name of the folder the copy gets inside the target.
const std::string kSnapProfile = "profile-uid";

// Its export waits until the test lets it go.
class HeldProfile : public USBTest::SnapshotProfile {
public:
    using SnapshotProfile::SnapshotProfile;
    // Signals that the export has begun, then blocks until released. The cancel state is read
    // after the release, so a request made while the export was held is seen. The base export
    // still runs, and a cancelled one adds 1 to its result, turning 0 into 1.
    int ExportSnapshot(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location,
                       std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<std::vector<uint8_t>> key,
                       std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption> publicKey) override
    {
        entered.CountDown();
        release.Wait();
        cancelledInside = cancel->IsCancelled();
        return SnapshotProfile::ExportSnapshot(location, presenter, cancel, key, publicKey) + (cancelledInside ? 1 : 0);
    }
    VelmoorTest::Latch entered;
    VelmoorTest::Latch release;
    std::atomic<bool> cancelledInside {false};
};

class SnapshotAgents : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = std::make_shared<USBTest::SnapshotProfile>(u"Mail", kSnapProfile, u"");
        scope.directory->AddProfile(kSnapAgent, profile);
    }
    std::u16string Target(const std::string& name) const { return DVPlatform::FromHostPath((folder / name).string()); }

    // Members are destroyed in reverse order, so the temporary folder outlives the registered
    // profile and the directory, and the Qt threads go last.
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir folder;
    USBTest::ScopedDirectory scope;
    std::shared_ptr<USBTest::SnapshotProfile> profile;
};

TEST_F(SnapshotAgents, PlainAgentSetsEarlierCopiesAside)
{
    auto agent = std::make_shared<SnapshotAgent>(kSnapAgent, kSnapProfile, Target("target"), false);
    // Three runs are needed to show that an existing ".old" folder is itself kept: two would end
    // at profile-uid and profile-uid.old, the third adds profile-uid.old.old.
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(agent->CopyProfileSnapshot(), 0);
    EXPECT_EQ(profile->ExportCount(), 3u);
    EXPECT_TRUE(std::filesystem::exists(folder / "target" / kSnapProfile / "snapshot.marker"));
    EXPECT_TRUE(std::filesystem::exists(folder / "target" / (kSnapProfile + ".old") / "snapshot.marker"));
    EXPECT_TRUE(std::filesystem::exists(folder / "target" / (kSnapProfile + ".old.old") / "snapshot.marker"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "target"), std::filesystem::directory_iterator()), 3);
}

TEST_F(SnapshotAgents, AutomaticAgentCopiesInPlace)
{
    // An empty agent UID is the local agent.
    auto agent = std::make_shared<AutoSnapshotAgent>("", kSnapProfile, Target("stick"), "configuration");
    ASSERT_EQ(agent->CopyProfileSnapshot(), 0);
    ASSERT_EQ(agent->CopyProfileSnapshot(), 0);
    EXPECT_EQ(profile->ExportCount(), 2u);
    EXPECT_EQ(profile->exportedTo[0], profile->exportedTo[1]);
    // One entry after two runs means no earlier copy was set aside.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "stick"), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(agent->GetStatus(), 0);
    EXPECT_FALSE(agent->IsRunning());
}

TEST_F(SnapshotAgents, ProfileStates)
{
    // A state can fail the run or merely skip it. ProfileUpgradeRequired gives result 2, no export
    // and status 2, while ProfileLoaded also exports nothing but ends with 0 and 0.
    struct Case {
        int profileStatus;
        int result;
        size_t exports;
        int agentStatus;
    } cases[] = {
        {VMRAppCommon::ProfileSyncRunning, 0, 1, 0}, {VMRAppCommon::ProfileReady, 0, 1, 0},
        {VMRAppCommon::ProfileUpgradeRequired, 2, 0, 2}, {VMRAppCommon::ProfileReindexing, 2, 0, 2},
        {VMRAppCommon::ProfileLoaded, 0, 0, 0}, {VMRAppCommon::ProfileTerminated, 0, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.profileStatus);
        // A new profile for each case starts the export count at zero; under the same UID it takes
        // the previous one's place.
        auto fresh = std::make_shared<USBTest::SnapshotProfile>(u"Mail", kSnapProfile, u"");
        scope.directory->AddProfile(kSnapAgent, fresh);
        fresh->SetStatusForTest(test.profileStatus);
        auto agent = std::make_shared<AutoSnapshotAgent>(kSnapAgent, kSnapProfile, Target("states"), "c");
        EXPECT_EQ(agent->CopyProfileSnapshot(), test.result);
        EXPECT_EQ(fresh->ExportCount(), test.exports);
        EXPECT_EQ(agent->GetStatus(), test.agentStatus);
        // The copy lock is free again.
        fresh->SetStatusForTest(VMRAppCommon::ProfileReady);
        EXPECT_EQ(agent->CopyProfileSnapshot(), 0);
        // The count is the real proof that the lock is free, since a call that finds another run
        // active returns 0 too. After ProfileReindexing it goes from 0 to 1, after ProfileReady
        // from 1 to 2.
        EXPECT_EQ(fresh->ExportCount(), test.exports + 1);
    }
    EXPECT_EQ(std::make_shared<SnapshotAgent>("unknown-agent", kSnapProfile, Target("x"), true)->CopyProfileSnapshot(), 2);
    EXPECT_EQ(std::make_shared<SnapshotAgent>(kSnapAgent, "unknown-profile", Target("x"), true)->CopyProfileSnapshot(), 2);
    // Has to come after the other checks, which need the manager to find their agent.
    VMRAppCommon::SetAgentManager(nullptr);
    EXPECT_EQ(std::make_shared<SnapshotAgent>(kSnapAgent, kSnapProfile, Target("x"), true)->CopyProfileSnapshot(), 2);
}

TEST_F(SnapshotAgents, IdentifiersAndIdleCancel)
{
    auto first = std::make_shared<SnapshotAgent>(kSnapAgent, kSnapProfile, Target("a"), true);
    auto second = std::make_shared<SnapshotAgent>(kSnapAgent, kSnapProfile, Target("a"), true);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(first->GetSnapshotAgentId().rfind("com.orvane.snapshotagent.", 0), 0u);
    EXPECT_NE(first->GetSnapshotAgentId(), second->GetSnapshotAgentId());
    EXPECT_EQ(first->GetSenderType(), std::make_shared<AutoSnapshotAgent>("", "", u"", "")->GetSenderType());
    // With no run to stop, the call must still return and the request must still be recorded.
    first->Cancel(true);
    EXPECT_TRUE(first->IsCancelled());
}

TEST_F(SnapshotAgents, SecondCallKeepsTheRunningCopysCancelRequest)
{
    auto held = std::make_shared<HeldProfile>(u"Mail", kSnapProfile, u"");
    scope.directory->AddProfile(kSnapAgent, held);
    auto agent = std::make_shared<AutoSnapshotAgent>(kSnapAgent, kSnapProfile, Target("held"), "c");
    std::thread run([&] { agent->CopyProfileSnapshot(); });
    // Without this wait the checks below could run before the other thread has started its copy.
    ASSERT_TRUE(held->entered.Wait());
    EXPECT_TRUE(agent->IsRunning());
    // Must return while the export is still blocked, because this same thread releases it further
    // down.
    agent->Cancel(false);
    EXPECT_EQ(agent->CopyProfileSnapshot(), 0) << "another run is active";
    // The refused second call must not reset the flag on its way in, or the first run would lose
    // its cancel request.
    EXPECT_TRUE(agent->IsCancelled());
    held->release.CountDown();
    agent->Cancel(true);
    run.join();
    EXPECT_TRUE(held->cancelledInside);
    // A cancelled run ends with 1, distinct from 0 for a finished one and 2 for a failed one.
    EXPECT_EQ(agent->GetStatus(), 1);
    EXPECT_FALSE(agent->IsRunning());
}

TEST_F(SnapshotAgents, RefusedDriveFailsTheRunAndFreesTheAgent)
{
    auto updates = std::make_shared<VelmoorTest::CollectingHandler>();
    // Registered before the copy starts, so the update it sends cannot be missed.
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
        {DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId()}, updates);
    // A file where the folder must go: the folder cannot be made, as on a removed drive.
    folder.WriteFile("blocked", "");
    auto agent = std::make_shared<AutoSnapshotAgent>(kSnapAgent, kSnapProfile, Target("blocked"), "c");
    VelmoorTest::LogCapture log;
    EXPECT_EQ(agent->CopyProfileSnapshot(), 2);
    EXPECT_EQ(agent->GetStatus(), 2);
    EXPECT_FALSE(agent->IsRunning());
    EXPECT_EQ(log.Count("ERROR: SnapshotAgent::CopyProfileSnapshot - "), 1u);
    // The run fails before it reaches the profile's export.
    EXPECT_EQ(profile->ExportCount(), 0u);
    // Waits for the update, so the check does not rely on delivery being over when the copy
    // returns.
    auto received = updates->WaitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->GetSender(), agent);
    // The notification centre is shared, so a handler left in place would go on collecting after
    // this test.
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(updates);

    // The lock was released: once the drive takes the folder the next run copies.
    std::filesystem::remove(folder / "blocked");
    EXPECT_EQ(agent->CopyProfileSnapshot(), 0);
    // The same agent goes from 2 back to 0, so a failed run does not mark it for good.
    EXPECT_EQ(agent->GetStatus(), 0);
}

}  // namespace
