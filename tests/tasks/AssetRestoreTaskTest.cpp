/*
 * Runs restore tasks through a task manager, from view cache folders filled by each test into disk
 * files or a scripted target store, and checks the copies, the task log and the status of the
 * asset rows. Runs are not synchronous: a test schedules a task and then polls until the task has
 * stored a new state and its run has ended. What the target or a fetch will answer is therefore
 * scripted before the step that starts the run. States are compared as numbers: 0 for a completed
 * restore, 1 waiting for an answer, 2 failed or stopped, 3 finished with skipped items, 4 broken
 * off and resumable.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "assets/PropertyData.h"
#include "assets/StorageLocation.h"
#include "core/types/StoreType.h"
#include "profiles/engine/IAppTaskManager.h"
#include "stores/localmail/LocalMailStores.h"
#include "tasks/CopyAssetErrorData.h"
#include "tests/tasks/AssetTaskFixture.h"
#include "tests/tasks/TaskTestSupport.h"

namespace {

using namespace VelmoorTaskTest;
using DraveneMIMEEngineCommon::AssetCopyResult;
using VMRAppCommon::AssetRestoreTask;

// Returns the script's standard output, or a text that names the failure. Callers compare the
// result with an expected text, so a failing script shows up as an ordinary mismatch with its
// output in the message. The arguments reach the shell unquoted, so a space in them separates two
// arguments.
std::string RunPython(const std::string& arguments)
{
    const std::string command =
        "/usr/bin/python3 " + std::string(VELMOOR_TASK_TEST_DIR) + "/restored_messages.py " + arguments;
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    // The exit status is known only once the pipe is closed, so output already read is kept and
    // prefixed when the script ends with anything but 0.
    const int status = ::pclose(pipe);
    return status == 0 ? output : "python failed: " + output;
}

class RestoreTaskTest : public AssetTaskFixture {
protected:
    // The manager must exist before any task is added, and it is also set as the application's
    // task manager. Folder F2 lies under F1, which gives the tests a nested path, Inbox/Sub, as
    // well as two separate folders to restore from.
    void SetUp() override
    {
        DraveneMIMEEngineCommon::RegisterLocalMailStoreCreators();
        manager = tasks.OpenManager();
        ASSERT_TRUE(manager);
        VMRAppCommon::SetAppTaskManager(manager);
        backup = AddProfile("profile-1", u"Mail backup");
        inbox = FakeViewCacheFolder::Under(backup.viewCache->Root(), u"Inbox", "F1");
        sub = FakeViewCacheFolder::Under(inbox, u"Sub", "F2");
    }
    void TearDown() override
    {
        // The global reference is dropped before the manager closes, so nothing can obtain a
        // closing manager through it. The restart test keeps the same order.
        VMRAppCommon::SetAppTaskManager(nullptr);
        manager->Close();
    }

    // Creates the task by its class id through the manager, so it is registered there and can be
    // scheduled by id. The result is null if the manager made a task of another class.
    std::shared_ptr<AssetRestoreTask> AddRestore()
    {
        std::shared_ptr<VMRAppCommon::AppTaskBase> task;
        EXPECT_EQ(manager->AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data to target", nullptr, 0, task), 0);
        return std::dynamic_pointer_cast<AssetRestoreTask>(task);
    }

    // Starts a run and waits until it has stored a result other than `before`.
    int Run(const std::shared_ptr<AssetRestoreTask>& task, int before = -1)
    {
        task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
        manager->ScheduleTask(task->GetTaskId());
        return WaitRun(task, before);
    }
    // Both conditions are needed. A changed state alone could be seen while the run is still
    // going, and an ended run alone could be the previous one. `before` must be the state the last
    // run left: after a prompt it is 1, so the finished first run cannot satisfy the wait. A new
    // run that ends in the same state as `before` makes the wait fail.
    int WaitRun(const std::shared_ptr<AssetRestoreTask>& task, int before)
    {
        EXPECT_TRUE(WaitForRuns(task, [&] {
            return task->GetState() != before && RunHasEnded(task);
        }));
        return task->GetState();
    }

    std::vector<std::string> Log(const std::shared_ptr<AssetRestoreTask>& task)
    {
        return TaskLogEntries(tasks.LogOf(task->GetTaskId()));
    }
    // Matches on the end of an entry, so whatever the log puts in front of the text does not
    // matter, but anything after it, line breaks included, must be part of `line`.
    bool Logged(const std::shared_ptr<AssetRestoreTask>& task, const std::string& line)
    {
        const auto entries = Log(task);
        return FindEntryEndingWith(entries, line) != entries.end();
    }

    // A restore into a store of the profile "target-profile", whose copies follow a script.
    std::shared_ptr<ScriptedTargetStore> ProfileTarget(const std::shared_ptr<AssetRestoreTask>& task)
    {
        // The store is found through three task properties: agent, profile and store uid. They
        // must match the uids used to register the fakes here. The prompt test calls this once per
        // case with the same profile uid, and so relies on the newest store being the one the task
        // resolves.
        auto store = ScriptedTargetStore::Make();
        auto profile = std::make_shared<FakeProfile>("target-profile", u"Target");
        profile->AddStore(0, store, "target-store");
        agent->AddProfile(profile);
        // Kept so that a test can ask afterwards how the run opened the target profile.
        targetProfile = profile;
        auto& properties = task->GetTaskProperties();
        properties.SetString("TARGETAGENTUID", "agent-1");
        properties.SetString("TARGETPROFILEUID", "target-profile");
        properties.SetString("TARGETSTOREUID", "target-store");
        return store;
    }

    // Declared before the manager and therefore destroyed after it, so the folder object outlives
    // the fixture's reference to the manager working in it.
    TaskFolder tasks;
    std::shared_ptr<TestTaskManager> manager;
    std::shared_ptr<FakeProfile> targetProfile;
    BackupProfile backup;
    std::shared_ptr<FakeViewCacheFolder> inbox;
    std::shared_ptr<FakeViewCacheFolder> sub;
};

// Restores the same three messages in four ways, two file formats with and without the folder
// structure, and compares the digests of what was written with those of the source files. A single
// changed byte, such as a converted line ending, would alter a digest.
TEST_F(RestoreTaskTest, FoldersAreRestoredIntoEMLAndMBOXFilesByteForByte)
{
    const auto m1 = Message("one"), m2 = Message("two", "X-Note: From the start\r\n"), m3 = Message("three");
    inbox->AddItem("t1", m1, "");
    inbox->AddItem("t2", m2, "");
    sub->AddItem("t3", m3, "");
    const auto digests = RunPython("files " + m1.string() + " " + m2.string() + " " + m3.string());
    auto digestOf = [&](int line) { return digests.substr(static_cast<size_t>(line) * 67 + 2, 64); };

    struct Case {
        int storeType;
        const char* kind;
        bool preserve;
        std::vector<std::string> folders;  // per message one..three
    };
    // An EML restore makes a directory per folder, an MBOX restore one file per folder. Without
    // preserving, F1 and F2 merge into one; with it, MBOX puts Inbox.mbox beside a directory Inbox
    // that holds Sub.mbox.
    const Case cases[] = {
        {DraveneMIMEEngineCommon::StoreTypeEML, "eml", false,
         {"Velmoor-Restored", "Velmoor-Restored", "Velmoor-Restored"}},
        {DraveneMIMEEngineCommon::StoreTypeEML, "eml", true,
         {"Velmoor-Restored/Inbox", "Velmoor-Restored/Inbox", "Velmoor-Restored/Inbox/Sub"}},
        {DraveneMIMEEngineCommon::StoreTypeMBOX, "mbox", false,
         {"Velmoor-Restored.mbox", "Velmoor-Restored.mbox", "Velmoor-Restored.mbox"}},
        {DraveneMIMEEngineCommon::StoreTypeMBOX, "mbox", true,
         {"Velmoor-Restored/Inbox.mbox", "Velmoor-Restored/Inbox.mbox", "Velmoor-Restored/Inbox/Sub.mbox"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every case gets a directory of its own, because the script reports on the whole
        // directory and would otherwise count the files of earlier cases.
        const auto target = temp / ("target-" + std::to_string(++n));
        std::filesystem::create_directories(target);
        auto task = AddRestore();
        ASSERT_TRUE(task);
        ASSERT_EQ(task->SetRestoreTarget(c.storeType,
                                         {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
                                             DVPlatform::FromHostPath(target.string()), 0, 0, 0, "", 0)},
                                         "", c.preserve),
                  0);
        // Both folders are listed by uid with an empty track id, so the three messages have to be
        // found by the task itself from two rows.
        ASSERT_EQ(task->SetFolderList({{"agent-1", "profile-1", "F1", ""}, {"agent-1", "profile-1", "F2", ""}}, true), 0);
        EXPECT_EQ(Run(task), 0) << c.kind << c.preserve;
        std::vector<std::string> expected;
        for (int i = 0; i < 3; ++i)
            expected.push_back(c.folders[static_cast<size_t>(i)] + "\t" + digestOf(i));
        // The script's report is compared as one text, so the expected lines need a fixed order.
        // Where messages share a folder, the digest decides the order and not the sequence one,
        // two, three.
        std::sort(expected.begin(), expected.end());
        std::string joined;
        for (const auto& line : expected)
            joined += line + "\n";
        EXPECT_EQ(RunPython(std::string(c.kind) + " " + target.string()), joined) << c.kind << c.preserve;
        // The first failing case prints its task log and ends the test, since HasFailure would
        // stay true and make the later cases print theirs too.
        if (HasFailure()) {
            for (const auto& line : Log(task))
                std::printf("%s\n", line.c_str());
            return;
        }
        EXPECT_TRUE(Logged(task, "Number of items successfully processed: 3")) << c.kind << c.preserve;
        EXPECT_EQ(backup.profile->Balance(), 0);
    }
}

// The first copy is refused, which ends the run with a prompt. Each case then gives one of the
// four answers, whose number is the option's index in the prompt, and checks how the next run
// treats the refused item.
TEST_F(RestoreTaskTest, CopyErrorPromptAnswersDecideTheNextRun)
{
    inbox->AddItem("t1", Message("one"), "");
    inbox->AddItem("t2", Message("two"), "");
    // The detail text matters beyond display: it forms the last line of the prompt, and Skip All
    // applies to later refusals with the same text.
    const AssetCopyResult diskFull = [] {
        AssetCopyResult result(3, {});
        result.detail = "Disk full";
        return result;
    }();
    // `attempts` adds up both runs. The first run makes one, as the refusal of t1 stops it before
    // t2. Retry then tries t1 and t2, making 3; Skip Once tries only t2, making 2; Skip All tries
    // both and is refused twice, making 3 with nothing copied.
    struct Case {
        uint64_t answer;
        std::deque<AssetCopyResult> secondRun;
        int state;
        std::vector<std::string> copied;
        int attempts;
    };
    const std::vector<Case> cases {
        {0, {}, 0, {"\\Velmoor-Restored|one", "\\Velmoor-Restored|two"}, 3},  // Retry: t1 again
        {1, {}, 2, {}, 1},                                                     // Stop: no further run
        {2, {}, 3, {"\\Velmoor-Restored|two"}, 2},                              // Skip Once: t1 not tried
        {3, {diskFull, diskFull}, 3, {}, 3},                                    // Skip All: same text skipped
    };
    for (const auto& c : cases) {
        auto task = AddRestore();
        auto store = ProfileTarget(task);
        ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}, {"agent-1", "profile-1", "F1", "t2"}}, true),
                  0);
        store->ScriptCopies({diskFull});
        ASSERT_EQ(Run(task), 1) << c.answer;
        EXPECT_TRUE(Log(task).back() == "Task interrupted, it requires user intervention to continue.\r\n\r\n");
        auto prompts = task->GetUserPrompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0]->GetPromptId().rfind("AssetCopyError.", 0), 0u);
        EXPECT_EQ(prompts[0]->GetMessage(),
                  "The following error occured while restoring an item, how do you want to proceed?\n\nDisk full");
        EXPECT_EQ(prompts[0]->GetOptions(), (std::vector<std::string> {"Retry", "Stop", "Skip Once", "Skip All"}));
        // The prompt carries the refused item's track id in its data, which ties the answer to t1
        // rather than to the whole list.
        EXPECT_EQ(AssetTaskLocal::CopyAssetErrorData(prompts[0]->GetData()).GetTrackId(), "t1");

        // The script has to be in place before the answer, because answering starts the next run
        // by itself; nothing here schedules it. An empty script lets every copy succeed.
        store->ScriptCopies(c.secondRun);
        EXPECT_EQ(task->AnswerUserPrompt(prompts[0]->GetPromptId(), c.answer), 0);
        // Stop starts no run, so its state, 2, must already be there when the answer call returns.
        if (c.answer != 1)
            WaitRun(task, 1);
        EXPECT_EQ(task->GetState(), c.state) << c.answer;
        EXPECT_TRUE(task->GetUserPrompts().empty()) << c.answer;
        std::vector<std::string> copied;
        // Keeps the target folder with its bar and the text after the last colon and space,
        // dropping what stands between, so that an entry shrinks to \Velmoor-Restored|one.
        for (const auto& entry : store->Copied())
            copied.push_back(entry.substr(0, entry.find('|') + 1) + entry.substr(entry.rfind(": ") + 2));
        EXPECT_EQ(copied, c.copied) << c.answer;
        EXPECT_EQ(store->CopyAttempts(), c.attempts) << c.answer;
        if (c.answer >= 2) {
            // The display name spans lines of its own.
            EXPECT_TRUE(Logged(task, "Subject : one\r\n[Skipped]\r\n")) << c.answer;
            // Skip Once counts only t1, since t2 is copied; Skip All counts both items.
            EXPECT_TRUE(Logged(task, "Number of items skipped (Warnings inplace): " + std::string(c.answer == 2 ? "1" : "2")));
        }
        if (c.answer == 1)
            EXPECT_TRUE(Logged(task, "Task Failed : User stopped the task on copy item failure."));
    }
}

// Uses 261 items, just enough to exceed one batch in the first folder and to leave a single item
// in the second, so that both the size limit and the folder boundary split the work.
TEST_F(RestoreTaskTest, ItemsOfOneFolderGoToTheTargetTogetherAndResultsAreRecordedInOrder)
{
    std::vector<VMRAppCommon::AssetListEntry> rows;
    std::vector<std::string> expected;
    char track[8];
    for (int i = 0; i < 260; ++i) {
        // Padding to three digits gives every name four characters, from t000 to t259, which the
        // log check below depends on, and makes text order equal to numeric order.
        std::snprintf(track, sizeof track, "t%03d", i);
        inbox->AddItem(track, Message(track), "");
        rows.push_back({"agent-1", "profile-1", "F1", track});
        expected.push_back(std::string("\\Velmoor-Restored|") + track);
    }
    sub->AddItem("s1", Message("sub one"), "");
    rows.push_back({"agent-1", "profile-1", "F2", "s1"});
    expected.push_back("\\Velmoor-Restored|sub one");
    auto task = AddRestore();
    auto store = ProfileTarget(task);
    ASSERT_EQ(task->SetAssetList(rows, true), 0);
    EXPECT_EQ(Run(task), 0);
    std::vector<std::string> copied;
    for (const auto& entry : store->Copied())
        copied.push_back(entry.substr(0, entry.find('|') + 1) + entry.substr(entry.rfind(": ") + 2));
    EXPECT_EQ(copied, expected);
    // At most 256 items at once (the next ones read from the backup meanwhile), and never across
    // folders.
    EXPECT_EQ(store->BatchSizes(), (std::vector<size_t> {256, 4, 1}));
    EXPECT_TRUE(Logged(task, "Number of items successfully processed: 261"));
    const auto log = Log(task);
    std::vector<std::string> outcomes;
    for (const auto& line : log) {
        // Skips the ten characters of the label and takes the next four, a whole name for t000 to
        // t259. The item from F2 yields only the start of its subject, so it is counted below but
        // not compared.
        if (line.find("[Success]") != std::string::npos && line.find("Subject : ") != std::string::npos)
            outcomes.push_back(line.substr(line.find("Subject : ") + 10, 4));
    }
    ASSERT_EQ(outcomes.size(), 261u);
    for (size_t i = 0; i < 260; ++i) {
        std::snprintf(track, sizeof track, "t%03zu", i);
        EXPECT_EQ(outcomes[i], track);
    }
}

// The target is the source account of a backup profile: its refused password is asked for, as
// for an account of its own; the backup the items are read from asks nothing.
TEST_F(RestoreTaskTest, AProfileStoreTargetMayAskForItsSignIn)
{
    inbox->AddItem("t1", Message("one"), "");
    auto task = AddRestore();
    auto store = ProfileTarget(task);
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}}, true), 0);
    EXPECT_EQ(Run(task), 0);
    // One run opens two profiles in different ways. Only the target is opened as user initiated,
    // which is what lets it ask for a password; the backup is opened for its backup stores alone.
    EXPECT_EQ(targetProfile->LastOpenMode(), VMRAppCommon::TaskOpenAllStores);
    EXPECT_TRUE(targetProfile->LastOpenUserInitiated());
    EXPECT_EQ(backup.profile->LastOpenMode(), VMRAppCommon::TaskOpenBackupStores);
    EXPECT_FALSE(backup.profile->LastOpenUserInitiated());
    EXPECT_EQ(store->Copied().size(), 1u);
}

// Covers a target that goes on after a refusal: of three items handed over together, the second is
// refused and the third still taken. Recording the third as pending would copy it twice on the
// next run.
TEST_F(RestoreTaskTest, ATargetThatTookLaterItemsBeforeARefusalHasThemRecordedAsCopied)
{
    inbox->AddItem("t1", Message("one"), "");
    inbox->AddItem("t2", Message("two"), "");
    inbox->AddItem("t3", Message("three"), "");
    AssetCopyResult diskFull(3, {});
    diskFull.detail = "Disk full";
    auto task = AddRestore();
    auto store = ProfileTarget(task);
    // Without this the store stops at the first refusal, as in the prompt test, and t3 would never
    // be tried.
    store->takesBatches = true;
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"},
                                  {"agent-1", "profile-1", "F1", "t2"},
                                  {"agent-1", "profile-1", "F1", "t3"}},
                                 true),
              0);
    // The results apply in item order: t1 is taken, t2 refused, t3 taken. That makes three
    // attempts in the first run.
    store->ScriptCopies({AssetCopyResult(0, {}), diskFull, AssetCopyResult(0, {})});
    ASSERT_EQ(Run(task), 1);
    ASSERT_EQ(task->GetUserPrompts().size(), 1u);
    EXPECT_EQ(AssetTaskLocal::CopyAssetErrorData(task->GetUserPrompts()[0]->GetData()).GetTrackId(), "t2");
    // The refused item stays pending; the one the target took after it is not copied again.
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), (std::vector<std::string> {"F1/t1=1", "F1/t2=0", "F1/t3=1"}));
    EXPECT_TRUE(Logged(task, "Number of items successfully processed: 2"));
    const auto first = Log(task);
    const auto interrupted = FindEntryEndingWith(first, "Subject : two\r\n[Interrupted]\r\n");
    const auto later = FindEntryEndingWith(first, "Subject : three\r\n[Success]\r\n");
    ASSERT_NE(interrupted, first.end());
    ASSERT_NE(later, first.end());
    // The outcome of t3 is already known when the run stops for t2, but it must still be logged
    // after it, as the items were listed.
    EXPECT_LT(interrupted - first.begin(), later - first.begin()) << "outcomes in the items' order";

    EXPECT_EQ(task->AnswerUserPrompt(task->GetUserPrompts()[0]->GetPromptId(), 0), 0);
    EXPECT_EQ(WaitRun(task, 1), 0);
    // Three attempts from the first run plus one for t2, which shows that the retry left t1 and t3
    // alone.
    EXPECT_EQ(store->CopyAttempts(), 4);
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), (std::vector<std::string> {"F1/t1=1", "F1/t2=1", "F1/t3=1"}));
}

// A pause while the backup cannot be reached must leave the item at status 0 and the task in state
// 4, neither failed nor skipped, so that a later run can pick it up.
TEST_F(RestoreTaskTest, APauseDuringAnUnreachableFetchKeepsTheItemPending)
{
    inbox->AddItem("t1", Message("one"), "");
    inbox->ScriptFetch("t1", {4, 4});
    auto task = AddRestore();
    auto store = ProfileTarget(task);
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}}, true), 0);
    task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
    manager->ScheduleTask(task->GetTaskId());
    // Waits until the first fetch has happened, so that the pause lands inside the run and not
    // before it. The loop gives up after 20000 sleeps of a millisecond, and the assertion after it
    // then fails.
    for (int i = 0; i < 20000 && inbox->FetchCount("t1") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(inbox->FetchCount("t1"), 1);
    task->Pause(true);
    ASSERT_TRUE(WaitForRuns(task, [&] { return task->GetRunState() == VMRAppCommon::AppTaskIdle; }));
    EXPECT_EQ(task->GetState(), 4);
    // The pause does not set the hold flag, so the task stays eligible when all tasks are
    // scheduled.
    EXPECT_EQ(task->GetFlags() & VMRAppCommon::AppTaskFlagHold, 0u);
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), std::vector<std::string> {"F1/t1=0"});
    EXPECT_TRUE(store->Copied().empty());
}

// The application's quit closes the task manager while a restore runs; the next start opens the
// task database again and schedules every task that is not held.
TEST_F(RestoreTaskTest, ARestoreRunningAtTheQuitIsResumedAtTheNextStart)
{
    inbox->AddItem("t1", Message("one"), "");
    inbox->AddItem("t2", Message("two"), "");
    // Only the first fetch answers 4; the run after the restart reads t1 normally.
    inbox->ScriptFetch("t1", {4});
    auto task = AddRestore();
    auto store = ProfileTarget(task);
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}, {"agent-1", "profile-1", "F1", "t2"}}, true),
              0);
    // Copied because the task object is released before the id is needed to find the task again.
    const std::string taskId = task->GetTaskId();
    task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
    manager->ScheduleTask(taskId);
    for (int i = 0; i < 20000 && inbox->FetchCount("t1") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(inbox->FetchCount("t1"), 1);

    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    // Read without any wait: Close must have ended the run and stored its state by the time it
    // returns.
    EXPECT_EQ(task->GetState(), 4);
    EXPECT_EQ(task->GetFlags() & VMRAppCommon::AppTaskFlagHold, 0u);
    EXPECT_TRUE(store->Copied().empty());
    // Drops the test's reference to the old object, so that the checks that follow use the task
    // the reopened manager returns.
    task.reset();

    manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    auto resumed = std::dynamic_pointer_cast<AssetRestoreTask>(manager->GetAppTask(taskId));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->GetState(), 4);
    ASSERT_EQ(manager->ScheduleAllTasks(false), 0);
    // State 4 was read back from the first session, so only a result of the new run ends this
    // wait.
    EXPECT_EQ(WaitRun(resumed, 4), 0);
    EXPECT_EQ(Statuses(resumed->GetWorkDatabase()), (std::vector<std::string> {"F1/t1=1", "F1/t2=1"}));
    EXPECT_EQ(store->Copied().size(), 2u);
}

// A run cut off between handing items to the target and recording them (the program killed)
// leaves their track ids behind; the next run looks those up in the target and copies only the
// ones it does not hold. A target that cannot tell gets them again: doubled, never lost.
TEST_F(RestoreTaskTest, ItemsACutOffRunHandedOverAreLookedUpBeforeTheyAreCopiedAgain)
{
    const std::string key = "RESTOREUNRECORDEDTRACKIDS";
    // Turns the stored record back into track ids. A null blob, as when the property does not
    // exist, gives an empty list.
    auto listOf = [](const std::shared_ptr<std::vector<uint8_t>>& blob) {
        std::vector<std::string> texts;
        if (blob)
            for (const auto& item : DVPropertyDataArray(blob).GetItems())
                texts.emplace_back(item->begin(), item->end());
        return texts;
    };
    inbox->AddItem("t1", Message("one"), "");
    inbox->AddItem("t2", Message("two"), "");
    inbox->AddItem("t3", Message("three"), "");
    struct Case {
        const char* name;
        std::vector<std::string> unrecorded;  // as the cut-off run left them
        // No value means the target cannot tell what it holds, which is different from an empty
        // set, meaning that it holds none of them.
        std::optional<std::set<std::string>> held;
        std::vector<std::string> lookedFor;
        std::vector<std::string> copied;
    };
    // Only ids left on record are looked up. With t1 and t2 on record and t1 held, t2 and t3 are
    // copied. In the last case the target holds t1 but nothing is on record, so no lookup takes
    // place and all three are copied.
    const std::vector<Case> cases {
        {"both held", {"t1", "t2"}, std::set<std::string> {"t1", "t2"}, {"t1", "t2"}, {"three"}},
        {"one held", {"t1", "t2"}, std::set<std::string> {"t1"}, {"t1", "t2"}, {"two", "three"}},
        {"target cannot tell", {"t1", "t2"}, std::nullopt, {"t1", "t2"}, {"one", "two", "three"}},
        {"nothing left unrecorded", {}, std::set<std::string> {"t1"}, {}, {"one", "two", "three"}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = AddRestore();
        auto store = ScriptedTargetStore::Make();
        // A new profile uid per case keeps each task bound to its own store.
        const std::string profileId = "target-" + std::to_string(++number);
        auto profile = std::make_shared<FakeProfile>(profileId, u"Target");
        profile->AddStore(0, store, "target-store");
        agent->AddProfile(profile);
        auto& properties = task->GetTaskProperties();
        properties.SetString("TARGETAGENTUID", "agent-1");
        properties.SetString("TARGETPROFILEUID", profileId);
        properties.SetString("TARGETSTOREUID", "target-store");
        store->SetHeld(c.held);
        ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"},
                                      {"agent-1", "profile-1", "F1", "t2"},
                                      {"agent-1", "profile-1", "F1", "t3"}},
                                     true),
                  0);
        // Plants the record in the form the task reads, one array item per track id holding the
        // id's bytes. With nothing unrecorded the property is left absent rather than set to an
        // empty array.
        if (!c.unrecorded.empty()) {
            std::vector<std::shared_ptr<std::vector<uint8_t>>> items;
            for (const auto& id : c.unrecorded)
                items.push_back(std::make_shared<std::vector<uint8_t>>(id.begin(), id.end()));
            DVPropertyDataArray array;
            array.SetItems(items);
            ASSERT_EQ(properties.SetValue(key, std::make_shared<std::vector<uint8_t>>(*array.Data())), 0);
        }
        // While the target copies, the items handed to it are on record.
        std::mutex seenLock;
        std::vector<std::string> onRecord;
        // Reads the record from inside the first copy, the moment at which a kill would leave it
        // behind. The lock is there because the copy may run on another thread than the test's
        // checks.
        store->onCopy = [&](int attempt) {
            if (attempt != 1)
                return;
            std::shared_ptr<std::vector<uint8_t>> blob;
            properties.GetValue(key, blob);
            std::lock_guard<std::mutex> hold(seenLock);
            onRecord = listOf(blob);
        };
        EXPECT_EQ(Run(task), 0);
        EXPECT_EQ(store->LookedFor(), c.lookedFor);
        std::vector<std::string> copied;
        for (const auto& entry : store->Copied())
            copied.push_back(entry.substr(entry.rfind(": ") + 2));
        EXPECT_EQ(copied, c.copied);
        std::vector<std::string> handed;
        // Held items always come first in these cases, so the ones handed over are the tail of the
        // list: two copies start at i = 1 and give t2 and t3, three start at 0.
        for (int i = 3 - static_cast<int>(c.copied.size()); i < 3; ++i)
            handed.push_back("t" + std::to_string(i + 1));
        {
            std::lock_guard<std::mutex> hold(seenLock);
            EXPECT_EQ(onRecord, handed);
        }
        // Items found in the target count as done just like copied ones, so every case ends with
        // three processed.
        EXPECT_EQ(Statuses(task->GetWorkDatabase()), (std::vector<std::string> {"F1/t1=1", "F1/t2=1", "F1/t3=1"}));
        EXPECT_TRUE(Logged(task, "Number of items successfully processed: 3"));
        std::shared_ptr<std::vector<uint8_t>> left;
        EXPECT_NE(properties.GetValue(key, left), 0) << "the record is gone once every outcome is recorded";
        // The callback refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        store->onCopy = nullptr;
    }
}

// An empty list is a success that never touches the target, while a missing target location is a
// failure, state 2, even though there is an item to restore.
TEST_F(RestoreTaskTest, EmptyListsAndMissingTargetsEndEarly)
{
    auto empty = AddRestore();
    auto store = ProfileTarget(empty);
    EXPECT_EQ(Run(empty), 0);
    EXPECT_TRUE(Logged(empty, "No items to process."));
    EXPECT_EQ(store->CopyAttempts(), 0);

    inbox->AddItem("t1", Message("one"), "");
    auto noLocation = AddRestore();
    // Sets the type directly instead of through SetRestoreTarget, which leaves the task with a
    // disk type and no location.
    noLocation->GetTaskProperties().SetInt("TARGETSTORETYPE", DraveneMIMEEngineCommon::StoreTypeEML);
    ASSERT_EQ(noLocation->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}}, true), 0);
    EXPECT_EQ(Run(noLocation), 2);
    auto entries = Log(noLocation);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 3], "[Success]");

    // A server type needs a server configuration: a disk location is refused and not stored.
    EXPECT_EQ(noLocation->SetRestoreTarget(DraveneMIMEEngineCommon::StoreTypeIMAP,
                                           {DraveneMIMEEngineCommon::MakeLocalStorageLocation(u"\\tmp", 0, 0, 0, "", 0)},
                                           "", false),
              2);
    std::string location;
    EXPECT_NE(noLocation->GetTaskProperties().GetString("TARGETSTORELOCATIONS", location), 0);
}

}  // namespace
