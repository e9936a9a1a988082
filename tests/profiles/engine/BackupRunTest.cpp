// Whole backup runs over scripted stores: history, summary and notification; skipping a failing
// item; the retry of server backups; stops and cancels; import profiles; the clean-up task.
#include <gtest/gtest.h>

#include "core/threads/WorkerQueue.h"

#include <chrono>
#include <thread>

#include "core/text/KeyValueJSON.h"
#include "core/timer/TimerScheduler.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "tests/core/timer/FakeTimerClock.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"

using namespace BackupRunTest;

namespace {

class RecordingTask : public IAppTask {
public:
    explicit RecordingTask(std::string id) : id_(std::move(id)) {}
    std::string GetClassId() const override { return "com.orvane.apptask.delete"; }
    std::string GetTaskId() const override { return id_; }
    std::wstring GetTitle() const override { return title; }
    uint64_t GetFlags() const override
    {
        std::lock_guard<std::mutex> hold(lock);
        return flags;
    }
    // Sets or clears just the given bits and leaves the others: with flags 8, switching 0x200 on
    // gives 0x208, and switching it off again gives 8.
    void SetFlag(uint64_t bits, bool on) override
    {
        std::lock_guard<std::mutex> hold(lock);
        flags = on ? (flags | bits) : (flags & ~bits);
    }
    int GetState() const override { return 4; }
    void NotifyTaskChanged(bool) override {}
    // Records how it was cancelled, then runs the hook only for a waiting cancel, on the caller's
    // thread. The task's own lock is not held here, so the hook may read or change flags and
    // filter without blocking itself.
    void Cancel(bool wait) override
    {
        cancels.push_back(wait);
        if (wait && whileStopping)
            whileStopping();
    }
    DraveneCommon::OperationResultCode GetAssetQueryFilter(KeyValueList& out) override
    {
        std::lock_guard<std::mutex> hold(lock);
        out = filter;
        return DraveneCommon::OperationSuccess;
    }
    DraveneCommon::OperationResultCode SetAssetQueryFilter(const KeyValueList& value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        filter = value;
        return DraveneCommon::OperationSuccess;
    }
    DraveneCommon::OperationResultCode SetFolderList(const std::vector<AppTaskFolder>& value) override
    {
        folders = value;
        return DraveneCommon::OperationSuccess;
    }

    mutable std::mutex lock;
    std::string id_;
    std::wstring title;
    uint64_t flags = 0;
    KeyValueList filter;
    std::vector<AppTaskFolder> folders;
    std::vector<bool> cancels;
    // Runs while a waiting cancel waits: what the stopping task still does.
    std::function<void()> whileStopping;
};

// Makes RecordingTasks and logs each add, update and schedule in its own list, in call order, so a
// test can compare whole lists. Nothing is run: scheduling only notes the id.
class RecordingTaskManager : public IAppTaskManager {
public:
    DraveneCommon::OperationResultCode AddTask(const std::string& classId, const std::wstring& title,
                                               std::shared_ptr<ScheduleSpec> schedule, uint64_t flags,
                                               std::shared_ptr<IAppTask>& task) override
    {
        // Ids count up from the size of the map: the first task is "task-1", the second "task-2".
        // They stay unique because no task is taken out again; ClearTask reports success and
        // leaves the map alone.
        auto made = std::make_shared<RecordingTask>("task-" + std::to_string(tasks.size() + 1));
        made->title = title;
        made->flags = flags;
        // One text per task: class, schedule kind, schedule flags, task flags, with -1 in both
        // schedule places when no schedule was given. "com.orvane.apptask.delete|1|1|8" is a task
        // of schedule kind 1 with schedule flags 1 and task flags 8.
        added.push_back(classId + "|" + std::to_string(schedule ? schedule->kind : -1) + "|" +
                        std::to_string(schedule ? schedule->flags : -1) + "|" + std::to_string(flags));
        tasks[made->GetTaskId()] = made;
        task = made;
        return DraveneCommon::OperationSuccess;
    }
    DraveneCommon::OperationResultCode UpdateTask(std::shared_ptr<IAppTask> task) override
    {
        updated.push_back(task->GetTaskId());
        return DraveneCommon::OperationSuccess;
    }
    DraveneCommon::OperationResultCode ScheduleTask(const std::string& id) override
    {
        scheduled.push_back(id);
        return DraveneCommon::OperationSuccess;
    }
    std::shared_ptr<IAppTask> GetTask(const std::string& id) override
    {
        auto found = tasks.find(id);
        return found == tasks.end() ? nullptr : found->second;
    }
    // Empty even when tasks were added, so a caller finds a task here only through the id it has
    // stored.
    std::vector<std::shared_ptr<IAppTask>> GetTasks() override { return {}; }
    DraveneCommon::OperationResultCode ClearTask(const std::string&) override
    {
        return DraveneCommon::OperationSuccess;
    }
    // The same lookup as GetTask, but it gives the recording type, so a test reaches title,
    // folders, cancels and the hook without a cast. Null for an unknown id.
    std::shared_ptr<RecordingTask> Task(const std::string& id)
    {
        auto found = tasks.find(id);
        return found == tasks.end() ? nullptr : found->second;
    }

    std::map<std::string, std::shared_ptr<RecordingTask>> tasks;
    std::vector<std::string> added;
    std::vector<std::string> updated;
    std::vector<std::string> scheduled;
};

// Puts a recording manager in the process-wide place for one scope and empties that place on the
// way out, also when an ASSERT leaves the test early. The default initializer of the member runs
// before the constructor body, so the manager exists when it is handed over.
class TaskManagerSlot {
public:
    TaskManagerSlot() { SetAppTaskManager(manager); }
    ~TaskManagerSlot() { SetAppTaskManager(nullptr); }
    std::shared_ptr<RecordingTaskManager> manager = std::make_shared<RecordingTaskManager>();
};

class BackupRun : public ::testing::Test {
protected:
    // Each test starts with one ready profile and one source folder, "inbox", at query status 1,
    // the status with which the runs below back it up. Items are left for the test to add.
    void SetUp() override
    {
        rig = std::make_unique<RunRig>(dir);
        inbox = rig->source->Add("inbox");
        rig->profile->folderStatuses["inbox"] = 1;
        rig->profile->SetSource(7);
    }
    // Reads one preference of the profile. The lookup's own result is not passed on, so a check
    // against "" does not tell a missing key from an empty stored text.
    std::string Text(const std::string& key)
    {
        std::string value;
        rig->profile->Preferences().GetString(key, value);
        return value;
    }

    // Members are destroyed in reverse order, so the rig goes before the directory that holds its
    // profile folder.
    VelmoorTest::TempDir dir;
    std::unique_ptr<RunRig> rig;
    std::shared_ptr<SourceFolder> inbox;
};

}  // namespace

TEST_F(BackupRun, AFailingItemIsSkippedAndBackedUpByTheNextRun)
{
    NotificationCounter notes(rig->profile);
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")},
                    {"b", AssetQueryResultNew, 0, MailAsset("b")},
                    {"c", AssetQueryResultNew, 0, MailAsset("c")}};
    // Item "b" gets status 7 from the backup folder. Unlike the 6 used in the retry tests, it
    // fails one item and the run carries on to "c".
    rig->backup->statuses["b"] = 7;
    // The result is 2 although two of three items were copied: one failed item is enough to make
    // the whole run count as failed.
    EXPECT_EQ(rig->profile->SyncWithSource(true), 2);
    EXPECT_EQ(rig->backup->Folder("inbox")->copied, (std::vector<std::string> {"a", "c"}));
    EXPECT_EQ(rig->profile->GetLastSyncStatus().status, SyncFailed);
    EXPECT_TRUE(rig->profile->log->Has("Backup started from following source: []"));
    EXPECT_TRUE(rig->profile->log->Has("Number of Items failed: 1"));
    EXPECT_TRUE(rig->profile->log->KeptInReport("Backup process failed on "));
    EXPECT_EQ(rig->profile->GetStatus(), ProfileReady);
    EXPECT_NE(rig->profile->GetFlags() & ProfileBackupRan, 0u);

    rig->backup->statuses.clear();
    // The log keeps lines over runs; without clearing it, a line of the first run could satisfy
    // the checks for the second.
    rig->profile->log->Clear();
    EXPECT_EQ(rig->profile->SyncWithSource(false), 0);
    // The backup folder is the same object in both runs, so its list goes on growing. The source
    // no longer offers "a" and "c", which were copied, so only "b" is added at the end.
    EXPECT_EQ(rig->backup->Folder("inbox")->copied, (std::vector<std::string> {"a", "c", "b"}));
    EXPECT_TRUE(rig->profile->log->Has("New Items backed up : 1"));
    EXPECT_EQ(rig->profile->GetLastSyncStatus().status, SyncCompleted);
    // Each run opens and closes the stores once, and once more for the purge that writes its
    // items out before it reports. The purge queue has several workers: a job posted behind any
    // purge queued meanwhile starts once they have all started, and one of them may still be running.
    DraveneCommon::ProfilePurgeQueue().Post([] {}, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rig->profile->closes.load() != rig->profile->opens.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Two runs give at least two openings; one more for each run's purge gives at most four.
    EXPECT_GE(rig->profile->opens.load(), 2);
    EXPECT_LE(rig->profile->opens.load(), 4);
    EXPECT_EQ(rig->profile->closes.load(), rig->profile->opens.load());
    // The end notifications are delivered on another thread, so it is drained before the recorded
    // ends are compared.
    rig->threads.DrainNotificationThread();
    EXPECT_EQ(notes.Ends(), (std::vector<uint16_t> {SyncFailed, SyncCompleted}));
}

// Each case is turned away before the stores are opened, so the count of openings stays 0 through
// the whole loop on one profile and the last sync time is never set.
TEST_F(BackupRun, RefusedRunsRecordNothing)
{
    struct Refusal {
        const char* name;
        uint64_t flags;
        int kind;
    };
    for (const Refusal& r : {Refusal {"detached", ProfileSourceDetached, ProfileKindBackup},
                             Refusal {"placeholder", ProfilePlaceholder, ProfileKindBackup},
                             Refusal {"archive", 0, ProfileKindArchive},
                             Refusal {"import done", ProfileBackupRan, ProfileKindImport}}) {
        SCOPED_TRACE(r.name);
        // Replaces the whole flag word, so a flag of the previous case does not carry over and
        // refuse the next one for the wrong reason.
        rig->profile->SetFlagWord(r.flags);
        rig->profile->SetKind(r.kind);
        EXPECT_EQ(rig->profile->SyncWithSource(true), 2);
        EXPECT_EQ(rig->profile->opens.load(), 0);
        EXPECT_EQ(rig->profile->GetLastSyncStatus().time, 0u);
    }
    rig->profile->SetFlagWord(0);
    rig->profile->SetKind(ProfileKindBackup);
    // A cancel that is already raised when the run begins gives 1, the result of a stopped run,
    // and not the 2 of a refused one.
    rig->profile->RaiseCancel();
    EXPECT_EQ(rig->profile->SyncWithSource(true), 1);
}

TEST_F(BackupRun, StopRecordsInterruptedAndASettingsChangeCancelled)
{
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}, {"b", AssetQueryResultNew, 0, MailAsset("b")}};
    // The hook runs inside the copy of "a", before that copy is recorded. The copy still
    // completes; the stop takes effect before "b".
    rig->backup->onCopy = [&](const std::string&) { rig->profile->RaiseStop(); };
    EXPECT_EQ(rig->profile->SyncWithSource(false), 1);
    EXPECT_EQ(rig->profile->GetLastSyncStatus().status, SyncInterrupted);

    // Assignment alone would build the new rig while the old one still lives. Resetting first ends
    // the old rig, its threads included, before the next one starts.
    rig.reset();
    rig = std::make_unique<RunRig>(dir);
    // The fixture's pointer still refers to the folder of the old source, so it has to be fetched
    // anew, and the folder status set again on the new profile.
    inbox = rig->source->Add("inbox");
    rig->profile->folderStatuses["inbox"] = 1;
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}, {"b", AssetQueryResultNew, 0, MailAsset("b")}};
    rig->backup->onCopy = [&](const std::string&) { rig->profile->RaiseCancel(); };
    EXPECT_EQ(rig->profile->SyncWithSource(false), 1);
    EXPECT_EQ(rig->profile->GetLastSyncStatus().status, SyncCanceled);
    EXPECT_EQ(rig->backup->Folder("inbox")->copied, std::vector<std::string> {"a"});
}

// Eight runs fail alike. The first seven return 4 and leave a retry waiting, with delays of 60,
// 120 and so on up to 420 seconds; the eighth returns 2, drops the retry and records the failure.
TEST_F(BackupRun, ServerBackupsAreRetriedWithGrowingDelaysThenFail)
{
    // With source type 19, copy status 6 leads to a retry; the next test shows that type 7 with
    // the same status simply fails.
    rig->profile->SetSource(19);
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
    rig->backup->statuses["a"] = 6;
    // Holds the settings object the store began with. A run may put another object in its place,
    // and then the two can be compared at the end.
    auto shared = rig->source->configuration;

    EXPECT_EQ(rig->profile->SyncWithSource(true), 4);
    ASSERT_TRUE(rig->profile->RetryInvoker());
    EXPECT_EQ(rig->profile->RetryInvoker()->GetDelay(), 60);
    EXPECT_TRUE(rig->profile->log->Has(
        "******** Server Timeout or Connection Lost. Attempting to Backup Again In 1 Minutes ! ********\n"));
    EXPECT_EQ(rig->profile->GetLastSyncStatus().status, 4);
    // Run by run the delay grows by a minute. The calls are made directly, without waiting for the
    // timer, so the test takes no real minutes.
    for (int minutes = 2; minutes <= 7; ++minutes) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(rig->profile->SyncWithSource(false), 4);
        EXPECT_EQ(rig->profile->RetryInvoker()->GetDelay(), minutes * 60);
        EXPECT_TRUE(rig->profile->log->Has("******** Server Timeout or Connection Lost. Attempting to Backup Again In " +
                                           std::to_string(minutes) + " Minutes ! ********\n"));
    }
    EXPECT_EQ(rig->profile->SyncWithSource(false), 2);
    EXPECT_FALSE(rig->profile->RetryInvoker());
    EXPECT_TRUE(rig->profile->log->Has("\n[Error] Failed !. Backup failed due to continued network issues with server "
                                       "connectivity even after multiple attempts.\n"));
    EXPECT_EQ(rig->profile->GetLastSyncStatus().status, SyncFailed);
    // The longer read time-out lives on the store's copy; the shared settings keep what was set.
    EXPECT_EQ(shared->ReadTimeout, 0);
    // Seven retries were arranged, each worth 15 on top of 120, which makes 225.
    EXPECT_EQ(rig->source->configuration->ReadTimeout, 120 + 7 * 15);
}

TEST_F(BackupRun, ProgressClearsTheBackOffAndALocalNetworkFailureIsNotRetried)
{
    rig->profile->SetSource(19);
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}, {"b", AssetQueryResultNew, 0, MailAsset("b")}};
    rig->backup->statuses["b"] = 6;
    EXPECT_EQ(rig->profile->SyncWithSource(false), 4);
    EXPECT_EQ(rig->profile->SyncWithSource(false), 4);
    // RetryInvoker is null when no retry waits, so this has to be an ASSERT: the next check
    // dereferences it.
    ASSERT_TRUE(rig->profile->RetryInvoker());
    // Item "a" was copied by the first run only; the second added nothing, the third adds again.
    EXPECT_EQ(rig->profile->RetryInvoker()->GetDelay(), 120);

    // Item "b" still answers 6, and only the source type has changed. The run now ends as failed
    // and the waiting retry is gone.
    rig->profile->SetSource(7);
    EXPECT_EQ(rig->profile->SyncWithSource(false), 2);
    EXPECT_FALSE(rig->profile->RetryInvoker());
}

TEST_F(BackupRun, AnImportProfileRunsOnceAndLetsGoOfItsSource)
{
    rig->profile->SetKind(ProfileKindImport);
    // The filter asks for "x" in the subject, and the item's subject is "x a", so the item passes
    // and the run ends with 0. The filter is set so that its removal after the import can be seen.
    rig->profile->SetSourceFilter({{"subject", "x"}});
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("x a")}};
    EXPECT_EQ(rig->profile->SyncWithSource(true), 0);
    EXPECT_EQ(rig->profile->removedStores, std::vector<std::string> {"src"});
    EXPECT_TRUE(rig->profile->GetStores(StoreRoleSource).empty());
    EXPECT_EQ(Text(kSourceFilterPreference), "");
    EXPECT_NE(rig->profile->GetFlags() & ProfileBackupRan, 0u);
    // The run above set ProfileBackupRan, and an import profile with that flag is refused. The 2
    // here is a refusal, not a failed copy.
    EXPECT_EQ(rig->profile->SyncWithSource(true), 2);
}

// An exception inside the run ends it as failed, for a backup and for an import profile alike:
// the reason is in the log and the report, the profile is ready again, the failure is recorded
// and the end is announced (the activity ends), and a later run is not kept from starting.
TEST_F(BackupRun, AStepThatThrowsEndsTheRunAsFailed)
{
    for (const int kind : {ProfileKindBackup, ProfileKindImport}) {
        SCOPED_TRACE(kind);
        NotificationCounter notes(rig->profile);
        rig->profile->SetKind(kind);
        // Needed for the second round: the flag left by the backup round would make the import
        // profile refuse to run, and the folder would never be asked.
        rig->profile->SetFlagWord(0);
        rig->profile->log->Clear();
        inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
        // The folder throws before it looks at its items, so it makes no difference that "a" may
        // already be backed up from the earlier round.
        inbox->throwOnIterator = true;
        EXPECT_EQ(rig->profile->SyncWithSource(true), 2);
        EXPECT_TRUE(
            rig->profile->log->KeptInReport("[Error] The run stopped on an error: the folder cannot list its items"));
        EXPECT_EQ(rig->profile->GetStatus(), ProfileReady);
        EXPECT_EQ(rig->profile->GetLastSyncStatus().status, SyncFailed);
        EXPECT_NE(rig->profile->GetFlags() & ProfileBackupRan, 0u);
        rig->threads.DrainNotificationThread();
        EXPECT_EQ(notes.Ends(), std::vector<uint16_t> {SyncFailed});
        inbox->throwOnIterator = false;
        // Only the backup kind is run again. An import profile that has run is refused by its
        // flag, whether the run went well or not.
        if (kind == ProfileKindBackup) {
            EXPECT_EQ(rig->profile->SyncWithSource(true), 0);
            EXPECT_EQ(rig->backup->Folder("inbox")->copied, std::vector<std::string> {"a"});
        }
    }
}

TEST_F(BackupRun, CleanupCriteriaMakeOneTaskThatARunRestarts)
{
    TaskManagerSlot slot;
    // No criteria and no task: nothing.
    EXPECT_EQ(rig->profile->SetSourceCleanupCriteria({}), 0);
    EXPECT_TRUE(slot.manager->added.empty());

    EXPECT_EQ(rig->profile->SetSourceCleanupCriteria({{"before", "2024-01-01"}}), 0);
    // An ASSERT, because the steps below look up "task-1" and use it without a null check.
    ASSERT_EQ(slot.manager->added, std::vector<std::string> {"com.orvane.apptask.delete|1|1|8"});
    EXPECT_EQ(Text(kSourceCleanupTaskPreference), "task-1");
    auto task = slot.manager->Task("task-1");
    EXPECT_EQ(task->title, L"Cleaning up source for profile: Run profile");
    // Flag 0x200 marks a task whose criteria were emptied; it must be off while there are
    // criteria.
    EXPECT_EQ(task->GetFlags() & 0x200, 0u);

    // Again: the same task, stopped first and waited for.
    EXPECT_EQ(rig->profile->SetSourceCleanupCriteria({{"before", "2024-02-01"}}), 0);
    EXPECT_EQ(slot.manager->added.size(), 1u);
    // One entry only: making the task did not cancel it, and the second call cancelled it with
    // waiting.
    EXPECT_EQ(task->cancels, std::vector<bool> {true});
    // Empty criteria keep the task, empty its filter and mark it.
    EXPECT_EQ(rig->profile->SetSourceCleanupCriteria({}), 0);
    // Starts with a stale entry, so the check for an empty list fails if the task's filter does
    // not overwrite it.
    KeyValueList filter {{"stale", "1"}};
    task->GetAssetQueryFilter(filter);
    EXPECT_TRUE(filter.empty());
    EXPECT_NE(task->GetFlags() & 0x200, 0u);
    // Making, replacing and emptying the criteria come to three updates of the one task.
    EXPECT_EQ(slot.manager->updated.size(), 3u);

    // A backup run hands a task with criteria its folders and starts it.
    rig->profile->SetSourceCleanupCriteria({{"before", "2024-03-01"}});
    // Set by hand so that the check after the run can tell that the run cleared this bit.
    task->SetFlag(0x4, true);
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
    EXPECT_EQ(rig->profile->SyncWithSource(true), 0);
    // The folder is named by agent id, profile id and source folder id, the first two as
    // RunProfile sets them.
    EXPECT_EQ(task->folders, (std::vector<AppTaskFolder> {{"agent-1", "profile-run", "inbox"}}));
    EXPECT_EQ(task->GetFlags() & 0x4, 0u);
    // Exactly one start, although the criteria were set four times after the first empty call:
    // only the run schedules the task.
    EXPECT_EQ(slot.manager->scheduled, std::vector<std::string> {"task-1"});
}

TEST_F(BackupRun, CleanupCriteriaWaitForTheTaskWithoutHoldingTheProfile)
{
    TaskManagerSlot slot;
    ASSERT_EQ(rig->profile->SetSourceCleanupCriteria({{"before", "2024-01-01"}}), 0);
    auto task = slot.manager->Task("task-1");
    // The stopping task still opens the profile's stores, which takes the profile's state lock on
    // another thread.
    task->whileStopping = [&] {
        // Joining makes the cancel last until the other thread has had the profile's lock. Were
        // SetSourceCleanupCriteria to hold that lock while it waits, neither side could go on and
        // the test would hang. It has to be another thread, since a recursive lock would let the
        // calling one in again.
        std::thread stopping([&] { rig->profile->GetFlags(); });
        stopping.join();
    };
    EXPECT_EQ(rig->profile->SetSourceCleanupCriteria({{"before", "2024-05-01"}}), 0);
    KeyValueList filter;
    task->GetAssetQueryFilter(filter);
    // The new criteria are in place after the wait, so letting go of the lock did not lose them.
    EXPECT_EQ(filter, (KeyValueList {{"before", "2024-05-01"}}));
}

TEST_F(BackupRun, TheRetryRunsOnTheTimerOnceItsDelayHasPassed)
{
    // The running scheduler has to end before one with the fake clock can take its place.
    ShutdownTimerScheduler();
    const int64_t start = 1'800'000'000;
    auto clock = std::make_shared<VelmoorTest::FakeTimerClock>(start);
    StartTimerScheduler(clock, 15);
    auto keeper = std::make_shared<DVFuncInvocation>([] {});
    ScheduleSpec keep;
    keep.kind = ScheduleInterval;
    // A million seconds is far beyond the 75 that pass here, so this entry never fires; it gives
    // the timer something to wait for before a retry is registered.
    keep.seconds = 1'000'000;
    keep.id = "keeper";
    TimerScheduleRegister(keep, keeper);
    ASSERT_TRUE(clock->WaitUntilParked());

    rig->profile->SetSource(19);
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
    rig->backup->statuses["a"] = 6;
    const std::string retryLine = "Server Timeout or Connection Lost. Attempting to Backup Again In ";
    ASSERT_EQ(rig->profile->SyncWithSource(true), 4);
    EXPECT_EQ(rig->profile->log->CountContaining(retryLine), 1u);
    // Not yet due.
    ASSERT_TRUE(clock->PassAt(start + 30));
    EXPECT_TRUE(ProfileEngineTest::WaitUntil([] { return ProfileSyncQueue().PendingCount() == 0; }));
    EXPECT_EQ(rig->profile->log->CountContaining(retryLine), 1u);
    // Due: the timer queues the run, which fails again and waits two minutes.
    ASSERT_TRUE(clock->PassAt(start + 75));
    EXPECT_TRUE(ProfileEngineTest::WaitUntil([&] { return rig->profile->log->CountContaining(retryLine) == 2u; }));
    // The retry line is written while the run is still going. Waiting for the queue to empty lets
    // that run finish before the rig is taken down.
    EXPECT_TRUE(ProfileEngineTest::WaitUntil([] { return ProfileSyncQueue().PendingCount() == 0; }));
    EXPECT_TRUE(rig->profile->log->Has("******** " + retryLine + "2 Minutes ! ********\n"));

    // The profile goes first, while the scheduler it registered its retry with still runs. Then
    // the system clock is put back, so later tests do not depend on a clock that stands still.
    rig.reset();
    ShutdownTimerScheduler();
    StartTimerScheduler(SystemTimerClock(), 15);
}
