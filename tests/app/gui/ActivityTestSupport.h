// Doubles around the activity centre: profiles with settable state (over the in-memory profile
// kind), snapshot agents, the agent and security answers the centre reads, and helpers that
// deliver notifications through the real notification centre and read the item table from a
// worker thread, as the program's producers do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/appinfo/IAppInfo.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/threads/ThreadHelpers.h"
#include "tests/app/gui/AppGuiTestSupport.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "ui/workflows/ActivitySources.h"
#include "ui/workflows/UIActivityHandler.h"

namespace VelmoorActivityTest {

// Single numbers that a worker may read while the test changes them are atomics; the schedule, the
// last status and the error set share one lock. Nothing moves by itself: a cancel or a sync is
// only counted, so the test sets whatever state should follow.
class TestProfile : public ProfileEngineTest::MemoryProfile {
public:
    TestProfile(const std::u16string& name, const std::string& uid, int kind = VMRAppCommon::ProfileKindBackup)
        : MemoryProfile(name, uid, u"/nonexistent", kind)
    {
    }
    int GetStatus() override { return runStatus.load(); }
    uint64_t GetFlags() override { return flags.load(); }
    int GetSourceType() override { return 1; }
    // Null until SetManualSchedule has run.
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> GetSchedule() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return schedule;
    }
    // Copied under the lock, so the status and the time a reader gets come from the same
    // SetLastStatus call.
    VMRAppCommon::ProfileSyncStatus GetLastSyncStatus() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return lastStatus;
    }
    // Replaces whatever the caller's set held; with no errors set it comes back empty.
    void GetReportedErrors(std::set<std::string>& errorIds) override
    {
        std::lock_guard<std::mutex> hold(lock);
        errorIds = errors;
    }
    // runStatus stays as it was, so a test that wants the profile to look stopped stores that
    // itself.
    void CancelSync(bool) override { ++cancels; }
    int SyncWithSource(bool) override
    {
        ++syncs;
        return 0;
    }

    void SetLastStatus(uint16_t status, uint64_t time)
    {
        std::lock_guard<std::mutex> hold(lock);
        lastStatus.status = status;
        lastStatus.time = time;
    }
    void SetManualSchedule()
    {
        std::lock_guard<std::mutex> hold(lock);
        // A new object each time, so a reader still holding an earlier schedule sees no change.
        // The kind is filled in before the lock is released, so GetSchedule cannot hand out a
        // half-made one.
        schedule = std::make_shared<DraveneMIMEEngineCommon::ScheduleSpec>();
        schedule->kind = DraveneMIMEEngineCommon::ScheduleManual;
    }
    // A progress record: running at the percentage, or ended.
    void Progress(double percent, bool ended = false)
    {
        // Progress(40) publishes an update at 40, Progress(100, true) an end record at 100;
        // neither touches runStatus.
        auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
        record->phase = ended ? DraveneMIMEEngineCommon::SyncProgressEnd : DraveneMIMEEngineCommon::SyncProgressUpdate;
        record->overallPercent = percent;
        SetSyncProgress(record);
    }

    // Guards schedule, lastStatus and errors. The error set has no setter, so a test that changes
    // it while workers run takes this lock itself.
    std::mutex lock;
    std::atomic<int> runStatus {VMRAppCommon::ProfileReady};
    std::atomic<uint64_t> flags {0};
    std::atomic<int> cancels {0};
    std::atomic<int> syncs {0};
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule;
    VMRAppCommon::ProfileSyncStatus lastStatus;
    std::set<std::string> errors;
};

class TestSnapshotAgent : public VMRAppCommon::ISnapshotAgent {
public:
    TestSnapshotAgent(std::string id, std::string profileUID, std::u16string exportPath, std::string configuration = {})
        : id_(std::move(id)), profileUID_(std::move(profileUID)), exportPath_(std::move(exportPath)),
          configuration_(std::move(configuration))
    {
    }
    std::string GetAgentId() override { return id_; }
    // The same text that FakeSources::GetAgentProfile accepts, so this agent's profile is looked
    // up among the local ones there.
    std::string GetAgentUID() override { return "local-agent"; }
    std::string GetProfileUID() override { return profileUID_; }
    std::u16string GetExportPath() override { return exportPath_; }
    int GetCopyResult() override { return result.load(); }
    std::string GetConfigurationUID() override { return configuration_; }
    // Counts and returns at once; GetCopyResult gives 0 until the test stores another result.
    void CopyProfileSnapshot() override { ++copies; }
    void Cancel() override { ++cancels; }

    std::atomic<int> result {0};
    std::atomic<int> copies {0};
    std::atomic<int> cancels {0};

private:
    std::string id_;
    std::string profileUID_;
    std::u16string exportPath_;
    std::string configuration_;
};

class FakeSources : public VMRAppCommon::IActivitySources {
public:
    int GetLocalAgentState() override { return agentState.load(); }
    // A negative agent state fails the call with out untouched. Otherwise matches are appended to
    // what out already holds, and an empty filter takes every profile. The filter runs under the
    // lock, which is not recursive, so it must not call back into this object.
    bool GetLocalProfiles(const VMRAppCommon::ProfileFilter& filter,
                          std::vector<std::shared_ptr<VMRAppCommon::IVMRProfile>>& out) override
    {
        if (agentState.load() < 0)
            return false;
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& profile : profiles) {
            if (!filter || filter(*profile))
                out.push_back(profile);
        }
        return true;
    }
    // The agent state is not consulted here. If two profiles share a UID, the one added first is
    // returned.
    std::shared_ptr<VMRAppCommon::IVMRProfile> GetLocalProfileByUID(const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& profile : profiles) {
            if (profile->GetProfileUID() == uid)
                return profile;
        }
        return nullptr;
    }
    std::shared_ptr<VMRAppCommon::IVMRProfile> GetAgentProfile(const std::string& agentUID,
                                                               const std::string& profileUID) override
    {
        // No lock here: GetLocalProfileByUID takes it, and holding it already would deadlock.
        return agentUID == "local-agent" ? GetLocalProfileByUID(profileUID) : nullptr;
    }
    bool IsSecuritySetUp() override { return securitySetUp.load(); }
    bool IsDashboardLocked() override { return dashboardLocked.load(); }
    // Blocks until the test answers the prompt.
    bool Authenticate(bool, const std::string& entry) override
    {
        // The wait gives the lock up, which lets Answer in. WaitForPrompt(1) wakes on the first
        // notify, Answer(true) sets 1, and this call returns true and puts 0 back so that the next
        // prompt waits again. After 20 seconds without an answer the value is still 0, which
        // counts as a refusal. An answer given before the prompt is kept and used at once.
        std::unique_lock<std::mutex> hold(lock);
        ++prompts;
        lastEntry = entry;
        promptChanged.notify_all();
        promptChanged.wait_for(hold, std::chrono::seconds(20), [&] { return answer != 0; });
        const bool accepted = answer > 0;
        answer = 0;
        return accepted;
    }
    std::vector<std::shared_ptr<VMRAppCommon::ISnapshotAgent>> GetSnapshotAgents() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return agents;
    }
    // Only the configuration decides; the other two keys are ignored, and label is left alone on a
    // miss.
    bool FindUSBLabel(const std::string& configuration, const std::string&, const std::string&,
                      std::string& label) override
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = labels.find(configuration);
        if (found == labels.end())
            return false;
        label = found->second;
        return true;
    }

    void AddProfile(std::shared_ptr<TestProfile> profile)
    {
        std::lock_guard<std::mutex> hold(lock);
        profiles.push_back(std::move(profile));
    }
    void ClearProfiles()
    {
        std::lock_guard<std::mutex> hold(lock);
        profiles.clear();
    }
    bool WaitForPrompt(int count)
    {
        // Counts prompts since construction, not since the last call: the second prompt is awaited
        // with 2. Call it from another thread than the one inside Authenticate.
        std::unique_lock<std::mutex> hold(lock);
        return promptChanged.wait_for(hold, std::chrono::seconds(20), [&] { return prompts >= count; });
    }
    void Answer(bool accept)
    {
        std::lock_guard<std::mutex> hold(lock);
        answer = accept ? 1 : -1;
        promptChanged.notify_all();
    }

    std::atomic<int> agentState {2};
    std::atomic<bool> securitySetUp {false};
    std::atomic<bool> dashboardLocked {false};
    std::mutex lock;
    std::condition_variable promptChanged;
    int prompts = 0;
    // 0 while no answer is waiting, 1 for accepted, -1 for refused.
    int answer = 0;
    std::string lastEntry;
    std::vector<std::shared_ptr<VMRAppCommon::IVMRProfile>> profiles;
    std::vector<std::shared_ptr<VMRAppCommon::ISnapshotAgent>> agents;
    std::map<std::string, std::string> labels;
};

// The application information the update reminder and window read: build 24295.
class TestAppInfo : public VMRAppCommon::IAppInfo {
public:
    std::string GetProductName() const override { return "Velmoor"; }
    std::string GetWebAddress() const override { return "https://velmoor.invalid/notes"; }
    std::string GetDownloadURL() const override { return downloadURL; }
    std::string GetVersionString() const override { return "2.0"; }
    uint32_t GetBuildNumber() const override { return 24295; }
    std::u16string GetAppDataFolder() const override { return u"/nonexistent"; }
    time_t GetBuildDate() const override { return 0; }
    std::string GetSupportEmail() const override { return "support@velmoor.invalid"; }
    std::string downloadURL;
};

// Returns once everything queued to the notification thread so far has run.
inline void DrainNotifications()
{
    // A queued step may queue another behind the marker. The next marker is posted only after the
    // previous one has run, so three rounds cover a chain of three such steps. The flag is shared
    // with the closure, so a marker that runs after the wait has given up still writes to live
    // memory.
    for (int round = 0; round < 3; ++round) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        DraveneCommon::PostToNotificationThread([done] { done->store(true); });
        VelmoorAppTest::UntilTrue([&] { return done->load(); });
    }
    VelmoorAppTest::DrainEvents();
}

// Delivered through the notification centre, then every queued step has run.
inline void Deliver(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification)
{
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(std::move(notification));
    DrainNotifications();
}

// The table's item under the id, asked from a worker as producers ask.
inline std::shared_ptr<DVUINotificationItem> Find(const std::string& id)
{
    std::shared_ptr<DVUINotificationItem> item;
    // The closure writes the local item by reference, so the worker has to be done before the
    // return reads it. Null means no handler or no such item.
    VelmoorAppTest::OnWorker([&] {
        if (auto handler = VMRAppCommon::UIActivityHandler::GetInstance())
            item = handler->FindItem(id);
    });
    return item;
}

}  // namespace VelmoorActivityTest
