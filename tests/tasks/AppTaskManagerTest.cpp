/*
 * Drives a task manager against a real task folder and its SQLite table, and checks run states,
 * flag words, log entries and stored rows. Most tests open a manager on the fixture's folder, set
 * a script that decides what a run does and returns, add a task and start it through ScheduleTask.
 * Runs happen off the test thread, so a test waits on the run count before it reads results.
 * Reopening a manager on the same folder stands for a restart. Manager calls answer 0 when
 * accepted and 2 when refused, and a held task does not start until its hold flag is cleared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "core/timer/TimerScheduler.h"
#include "tests/core/timer/FakeTimerClock.h"
#include "tests/support/LogCapture.h"
#include "tests/tasks/TaskTestSupport.h"

namespace {

using namespace VelmoorTaskTest;
using DraveneMIMEEngineCommon::ScheduleSpec;
using VMRAppCommon::AppTaskBase;

// Rows of 80 characters that frame a run in the task log: equals signs around the title, stars
// ahead of the result line.
const std::string kEquals(80, '=');
const std::string kStars(80, '*');

// Gives null when the task is null or of another class, so callers that can't be sure assert the
// result before using it.
std::shared_ptr<ScriptedAppTask> AsScripted(const std::shared_ptr<AppTaskBase>& task)
{
    return std::dynamic_pointer_cast<ScriptedAppTask>(task);
}

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions need a function returning
// void. A failed add is therefore reported here, but the test goes on with whatever came back.
std::shared_ptr<ScriptedAppTask> Add(TestTaskManager& manager, std::shared_ptr<ScheduleSpec> schedule = nullptr,
                                     uint64_t flags = 0, const std::wstring& title = L"Job")
{
    std::shared_ptr<AppTaskBase> task;
    EXPECT_EQ(manager.AddTask(kScriptedTaskClassId, title, std::move(schedule), flags, task), 0);
    return AsScripted(task);
}

// Clears the hold first, since most results set it again and a held task would ignore
// ScheduleTask. The count is read before scheduling, so that a run which ends at once still counts
// as new.
bool RunOnce(TestTaskManager& manager, const std::shared_ptr<ScriptedAppTask>& task)
{
    const int before = task->RunCount();
    task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
    manager.ScheduleTask(task->GetTaskId());
    return WaitForRuns(task, [&] { return task->RunCount() > before; });
}

// Sets just the kind and the seconds. The id is left alone here; the manager ties the schedule to
// its task, as the restart test sees when the loaded schedule carries the task's id.
std::shared_ptr<ScheduleSpec> Schedule(uint8_t kind, int32_t seconds)
{
    auto spec = std::make_shared<ScheduleSpec>();
    spec->kind = kind;
    spec->seconds = seconds;
    return spec;
}

// The result is kept in the flag word as its value plus one, shifted left by four bits, next to
// the hold bit 0x4. An empty field means no finished run and reads as state 4.
TEST(AppTaskBaseTest, TheResultFieldFoldsIntoTheFlagWordAndReadsAsState)
{
    auto task = std::make_shared<ScriptedAppTask>(kScriptedTaskClassId, "id", L"t", nullptr, 0x4, u"", nullptr);
    EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskClosed);
    EXPECT_EQ(task->GetProgress(), 0);
    EXPECT_EQ(task->GetState(), 4);  // never finished a run

    struct Case {
        DraveneCommon::OperationResultCode result;
        uint64_t flags;
        int state;
    };
    // Warnings have value 3, so the field is 4 and the word 0x40 | 0x4 = 0x44. Success follows
    // with a smaller field, 0x14: had SetResult merely OR-ed the new field in, the word would read
    // 0x54. The hold bit given at construction must survive each change.
    const Case cases[] = {
        {DraveneCommon::OperationDoneWithWarnings, 0x44, 3},
        {DraveneCommon::OperationSuccess, 0x14, 0},
        {DraveneCommon::OperationInterrupted, 0x54, 4},  // paused reads like never run
        {DraveneCommon::OperationSecurityError, 0x64, 5},
    };
    for (const auto& c : cases) {
        task->SetResult(c.result);
        EXPECT_EQ(task->GetFlags(), c.flags) << c.result;
        EXPECT_EQ(task->GetState(), c.state) << c.result;
    }
    // Pause and stop of an idle task return at once, without a hook.
    task->Pause(true);
    task->Stop(true);
}

// GoogleTest builds a new fixture for each test. The folder is a member, so it outlives the
// managers a test body creates and can be opened by several in turn.
class AppTaskManagerTest : public ::testing::Test {
protected:
    TaskFolder folder;
};

TEST_F(AppTaskManagerTest, ARunIsFramedInTheTaskLogAndHoldsTheTask)
{
    auto manager = folder.OpenManager();
    ASSERT_TRUE(manager);
    manager->SetScript([](ScriptedAppTask& task) {
        task.LogLine(std::string("working"));
        return DraveneCommon::OperationSuccess;
    });
    // The letter t ends the first hex escape, so the title holds two accented letters around it.
    // The log must hold them as UTF-8, two bytes each.
    auto task = Add(*manager, nullptr, 0, L"Restoring data to \x00e9t\x00e9");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskIdle);
    ASSERT_TRUE(RunOnce(*manager, task));

    const std::vector<std::string> golden {kEquals, "Task began: Restoring data to \xC3\xA9t\xC3\xA9", kEquals + "\r\n",
                                           "working", kStars, "Task completed successfully.\r\n\r\n"};
    EXPECT_EQ(TaskLogEntries(folder.LogOf(task->GetTaskId())), golden);
    EXPECT_EQ(task->GetFlags(), 0x14u);
    EXPECT_EQ(task->GetState(), 0);
    EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskIdle);
    // 20 is 0x14, success plus hold: the finished run must reach the row as well as the object, or
    // a restart would run the task again.
    EXPECT_EQ(folder.Query("SELECT FLAGS FROM AppTasks;"), std::vector<std::string> {"20"});
    EXPECT_EQ(folder.Query("SELECT SCHEDULE FROM AppTasks;"), std::vector<std::string> {"NULL"});
    // Held: a further schedule starts nothing.
    EXPECT_EQ(manager->ScheduleTask(task->GetTaskId()), 0);
    EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskIdle);
    EXPECT_EQ(task->RunCount(), 1);
}

TEST_F(AppTaskManagerTest, EachResultEndsTheLogWithItsLine)
{
    auto manager = folder.OpenManager();
    // Atomic because the script reads these on the thread of the run while the test thread sets
    // them between runs.
    std::atomic<int> next {0};
    std::atomic<bool> prompt {false};
    manager->SetScript([&](ScriptedAppTask& task) {
        if (prompt)
            task.AddUserPrompt("AssetCopyError.1", "question", {"Retry"}, nullptr);
        return static_cast<DraveneCommon::OperationResultCode>(next.load());
    });
    auto task = Add(*manager);
    struct Case {
        int result;
        bool prompt;
        const char* line;
        bool held;
    };
    // Result 1 has two endings: with a user prompt pending the task is interrupted and needs an
    // answer, without one it was canceled. Results 4 and 5 leave the task unheld so that it can
    // start again later. 9 is none of the results listed above it and must end like a failure,
    // held.
    const Case cases[] = {
        {0, false, "Task completed successfully.\r\n\r\n", true},
        {1, false, "Task canceled by user.\r\n\r\n", true},
        {1, true, "Task interrupted, it requires user intervention to continue.\r\n\r\n", true},
        {2, false, "Task failed.\r\n\r\n", true},
        {3, false, "Task completed but there are some warnings. Please see log for details.\r\n\r\n", true},
        {4, false, "Task paused. Will resume automatically.\r\n\r\n", false},
        {5, false, "Task suspended due to security error.\r\n\r\n", false},
        {9, false, "Task failed.\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        next = c.result;
        prompt = c.prompt;
        ASSERT_TRUE(RunOnce(*manager, task));
        // One task serves all the cases, so the last entry is the one that belongs to the run just
        // made.
        EXPECT_EQ(TaskLogEntries(folder.LogOf(task->GetTaskId())).back(), c.line) << c.result;
        EXPECT_EQ((task->GetFlags() & VMRAppCommon::AppTaskFlagHold) != 0, c.held) << c.result;
    }
}

TEST_F(AppTaskManagerTest, AfterARestartOnlyTheUnheldUnscheduledTaskStarts)
{
    // Ids are carried over instead of task objects, because the second manager builds new objects
    // from the rows and their run counts start at 0.
    std::string finishedId, neverRunId, manualId, pausedId, suspendedId;
    {
        auto manager = folder.OpenManager();
        auto finished = Add(*manager);
        auto paused = Add(*manager);
        auto suspended = Add(*manager);
        manager->SetScript([](ScriptedAppTask&) { return DraveneCommon::OperationSuccess; });
        ASSERT_TRUE(RunOnce(*manager, finished));
        finishedId = finished->GetTaskId();
        // Its sign-in refused and the prompt closed: it tries again at the next start, as a backup does.
        manager->SetScript([](ScriptedAppTask&) { return DraveneCommon::OperationSecurityError; });
        ASSERT_TRUE(RunOnce(*manager, suspended));
        suspendedId = suspended->GetTaskId();
        neverRunId = Add(*manager)->GetTaskId();
        // The manual task is unheld and has never run, so its schedule is what must keep it from
        // starting below.
        manualId = Add(*manager, Schedule(DraveneMIMEEngineCommon::ScheduleManual, 0))->GetTaskId();
        pausedId = paused->GetTaskId();
        EXPECT_EQ(manager->Close(), 0);
    }
    // A run paused by the last shutdown is stored unheld, like one that never ran.
    folder.Exec("UPDATE AppTasks SET FLAGS=80 WHERE TASKID='" + pausedId + "';");

    // The lock and the list are declared before the manager and so are destroyed after it, which
    // keeps them valid for runs still using them. The lock is needed because several tasks may run
    // the script at the same time.
    std::mutex lock;
    std::vector<std::string> started;
    auto manager = folder.OpenManager();
    ASSERT_TRUE(manager);
    manager->SetScript([&](ScriptedAppTask& task) {
        std::lock_guard<std::mutex> hold(lock);
        started.push_back(task.GetTaskId());
        return DraveneCommon::OperationSuccess;
    });
    ASSERT_EQ(manager->GetTasks().size(), 5u);
    auto manual = manager->GetAppTask(manualId);
    ASSERT_TRUE(manual && manual->GetSchedule());
    EXPECT_EQ(manual->GetSchedule()->id, manualId);
    EXPECT_EQ(manager->ScheduleAllTasks(false), 0);
    auto neverRun = manager->GetAppTask(neverRunId);
    auto paused = manager->GetAppTask(pausedId);
    auto suspended = manager->GetAppTask(suspendedId);
    // Waiting for the three expected runs makes the list complete before it is compared. The order
    // in which tasks start is not fixed, so both lists are sorted.
    ASSERT_TRUE(WaitForRuns(neverRun, [&] { return AsScripted(neverRun)->RunCount() == 1; }));
    ASSERT_TRUE(WaitForRuns(paused, [&] { return AsScripted(paused)->RunCount() == 1; }));
    ASSERT_TRUE(WaitForRuns(suspended, [&] { return AsScripted(suspended)->RunCount() == 1; }));
    std::lock_guard<std::mutex> hold(lock);
    std::sort(started.begin(), started.end());
    std::vector<std::string> expected {neverRunId, pausedId, suspendedId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(started, expected);
    EXPECT_EQ(AsScripted(manager->GetAppTask(finishedId))->RunCount(), 0);
    EXPECT_EQ(AsScripted(manual)->RunCount(), 0);
}

TEST_F(AppTaskManagerTest, ATimerTaskRunsOncePerRegistration)
{
    auto clock = std::make_shared<VelmoorTest::FakeTimerClock>(1'700'000'000);
    DraveneMIMEEngineCommon::StartTimerScheduler(clock, 15);
    // With an interval of 1,000,000 seconds this registration can't come due in the few minutes of
    // fake time that pass here, so the task's own is the one being observed.
    auto keeper = std::make_shared<DraveneMIMEEngineCommon::DVFuncInvocation>([] {});
    DraveneMIMEEngineCommon::TimerScheduleRegister(*Schedule(DraveneMIMEEngineCommon::ScheduleInterval, 1'000'000),
                                                   keeper);
    ASSERT_TRUE(clock->WaitUntilParked());
    // Declared before the manager, so the scheduler is shut down after the manager is destroyed,
    // also when an ASSERT leaves the test early.
    struct Shutdown {
        ~Shutdown() { DraveneMIMEEngineCommon::ShutdownTimerScheduler(); }
    } shutdown;

    auto manager = folder.OpenManager();
    manager->SetScript([](ScriptedAppTask&) { return DraveneCommon::OperationSuccess; });
    // Added held, yet ScheduleTask below still registers it with the timer and the timer still
    // runs it: for an interval task the hold does not block the registration.
    auto task = Add(*manager, Schedule(DraveneMIMEEngineCommon::ScheduleInterval, 60), VMRAppCommon::AppTaskFlagHold);
    EXPECT_EQ(folder.Query("SELECT SCHEDULE FROM AppTasks;"),
              std::vector<std::string> {task->GetTaskId() + "|01020000003C00"});
    EXPECT_EQ(manager->ScheduleTask(task->GetTaskId()), 0);
    EXPECT_TRUE(DraveneMIMEEngineCommon::IsTimerScheduleRegistered(task->GetTaskId()));
    // Moves the fake clock in steps of 15 seconds, at most 45, and stops once a run is seen. The
    // run may still be under way when the loop ends, hence the wait after it.
    for (int pass = 0; pass < 3 && task->RunCount() == 0; ++pass)
        ASSERT_TRUE(clock->PassAt(clock->Current() + 15));
    ASSERT_TRUE(WaitForRuns(task, [&] { return task->RunCount() == 1; }));
    // The run's row update dropped the registration: more time passes without a second run.
    EXPECT_FALSE(DraveneMIMEEngineCommon::IsTimerScheduleRegistered(task->GetTaskId()));
    // Ten passes are 150 seconds, more than two intervals of 60, so a registration left behind
    // would have come due again.
    for (int pass = 0; pass < 10; ++pass)
        ASSERT_TRUE(clock->PassAt(clock->Current() + 15));
    EXPECT_EQ(task->RunCount(), 1);
    manager->Close();
}

TEST_F(AppTaskManagerTest, ClearingARunningTaskWaitsForItsResultLineThenRemovesEverything)
{
    auto manager = folder.OpenManager();
    manager->SetScript([](ScriptedAppTask& task) { return task.WaitForStopRequest(); });
    auto task = Add(*manager);
    const std::string id = task->GetTaskId();
    manager->ScheduleTask(id);
    // Without this wait the clear could overtake the start, and there would be no run whose result
    // line it has to wait for.
    task->WaitUntilRunning();
    // A second link to the log keeps its text once the task's folder is gone.
    std::filesystem::create_hard_link(folder.LogOf(id), folder.temp / "kept.log");
    EXPECT_EQ(manager->ClearTask(id), 0);

    const auto entries = TaskLogEntries(folder.temp / "kept.log");
    // The end of the log is the clearing notice, the row of stars and the result line, which puts
    // the notice third from last.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 3], "Clearing task. Please wait for a moment.");
    EXPECT_EQ(entries.back(), "Task paused. Will resume automatically.\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.tasks / id));
    EXPECT_TRUE(folder.Query("SELECT TASKID FROM AppTasks;").empty());
    EXPECT_FALSE(manager->GetAppTask(id));
    EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskClosed);
    EXPECT_EQ(manager->ClearTask(id), 2);
}

// A rerun asked for during a run must not start a run of a task that is being torn down.
TEST_F(AppTaskManagerTest, ClearAndShutdownWithAPendingRerunStartNothing)
{
    for (const bool shutdown : {false, true}) {
        auto manager = folder.OpenManager();
        // The result matters: one that holds the task would itself block the rerun, and the test
        // would pass without proving that the teardown drops it.
        manager->SetScript([](ScriptedAppTask& task) {
            task.WaitForStopRequest();
            return DraveneCommon::OperationInterrupted;  // paused: the task stays unheld
        });
        auto task = Add(*manager);
        manager->ScheduleTask(task->GetTaskId());
        task->WaitUntilRunning();
        manager->PerformTask(task);  // running: sets the rerun flag
        if (shutdown)
            EXPECT_EQ(manager->Close(), 0);
        else
            EXPECT_EQ(manager->ClearTask(task->GetTaskId()), 0);
        EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskClosed) << shutdown;
        EXPECT_FALSE(task->GetTaskLog()) << shutdown;
        // After a clear the manager is still open and accepts the call, but the closed task does
        // not run. After Close the manager itself refuses with 2.
        EXPECT_EQ(manager->PerformTask(task), shutdown ? 2 : 0) << shutdown;
        EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskClosed) << shutdown;
        EXPECT_EQ(task->RunCount(), 1) << shutdown;
        manager->Close();
    }
}

TEST_F(AppTaskManagerTest, AThrowingTaskFailsAndIsHeld)
{
    VelmoorTest::LogCapture log(500);
    auto manager = folder.OpenManager();
    // The return type is spelled out because a body that just throws would be deduced as void and
    // would not fit the script's signature.
    manager->SetScript([](ScriptedAppTask&) -> DraveneCommon::OperationResultCode {
        throw std::runtime_error("disk on fire");
    });
    auto task = Add(*manager);
    ASSERT_TRUE(RunOnce(*manager, task));
    const auto entries = TaskLogEntries(folder.LogOf(task->GetTaskId()));
    EXPECT_EQ(entries.back(), "Task failed.\r\n\r\n");
    // The exception text must show up twice: as an error entry in the task's own log, and in the
    // captured program log checked at the end.
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "[Error] The task ended with an unexpected error: disk on fire"),
              entries.end());
    EXPECT_EQ(task->GetState(), 2);
    EXPECT_EQ(task->GetRunState(), VMRAppCommon::AppTaskIdle);
    EXPECT_NE(task->GetFlags() & VMRAppCommon::AppTaskFlagHold, 0u);
    EXPECT_NE(log.Text().find("disk on fire"), std::string::npos);
}

TEST_F(AppTaskManagerTest, AReadOnlyDatabaseAddsNoTaskAndKeepsNoFolder)
{
    // The table has to exist beforehand, since the read-only connection opened below can't create
    // it.
    folder.OpenManager()->Close();  // creates the table
    VelmoorTest::LogCapture log(500);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder.tasks / "orvane.tasks").string().c_str(), &db,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    auto manager = std::make_shared<TestTaskManager>();
    // Opening succeeds because loading needs no write; the failure comes when AddTask stores the
    // row. The connection stays the test's own, which closes it after the manager.
    ASSERT_EQ(manager->Open(db, folder.TasksFolder()), 0);
    std::shared_ptr<AppTaskBase> task;
    EXPECT_EQ(manager->AddTask(kScriptedTaskClassId, L"t", nullptr, 0, task), 2);
    EXPECT_FALSE(task);
    EXPECT_TRUE(manager->GetTasks().empty());
    // Counts what is left in the tasks folder, since a refused add must not leave a folder for a
    // task that has no row.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.tasks))
        ++entries;
    EXPECT_EQ(entries, 1u);  // only the database
    EXPECT_NE(log.Text().find("Unable to store the task"), std::string::npos);
    manager->Close();
    sqlite3_close(db);
}

TEST_F(AppTaskManagerTest, RowsWrittenByOthersNeverReachOutsideTheTasksFolder)
{
    folder.OpenManager()->Close();
    const std::string good = "00000000-0000-4000-8000-000000000001";
    const std::string unknown = "00000000-0000-4000-8000-000000000002";
    const std::string abc = "00000000-0000-4000-8000-000000000003";
    // Five rows: one good, one of an unknown class, one whose flags are text, and two whose ids
    // are relative paths. The last three are the ones logged as skipped. 281474976710660 is 2^48 +
    // 4, and the good task must load with just the 4.
    folder.Exec("INSERT INTO AppTasks VALUES(NULL,'" + std::string(kScriptedTaskClassId) + "','" + good +
                "','t',NULL,281474976710660);"  // bit 48 and the hold bit
                "INSERT INTO AppTasks VALUES(NULL,'com.example.unknown','" + unknown + "','u',NULL,0);"
                "INSERT INTO AppTasks VALUES(NULL,'" + std::string(kScriptedTaskClassId) + "','" + abc + "','a',NULL,'abc');"
                "INSERT INTO AppTasks VALUES(NULL,'" + std::string(kScriptedTaskClassId) + "','..\\x','x',NULL,0);"
                "INSERT INTO AppTasks VALUES(NULL,'" + std::string(kScriptedTaskClassId) + "','../../x','y',NULL,0);");
    folder.temp.WriteFile("x", "outside");
    VelmoorTest::LogCapture log(500);
    auto manager = folder.OpenManager();
    ASSERT_TRUE(manager);
    auto tasks = manager->GetAppTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->GetTaskId(), good);
    EXPECT_FALSE(tasks[0]->GetSchedule());
    EXPECT_EQ(tasks[0]->GetFlags(), 0x4u);
    EXPECT_EQ(log.Count("Skipped a task row"), 3u);
    EXPECT_TRUE(std::filesystem::is_directory(folder.tasks / unknown));  // made, but nothing loaded
    // An id without a loaded task is refused before a row or file is touched: the planted file
    // keeps its text and the count stays at 5. Clearing the good task then brings it to 4.
    for (const std::string& id : std::vector<std::string> {"..\\x", "../../x", abc})
        EXPECT_EQ(manager->ClearTask(id), 2) << id;
    EXPECT_EQ(VelmoorTest::ReadFile(folder.temp / "x"), "outside");
    EXPECT_EQ(folder.Query("SELECT COUNT(*) FROM AppTasks;"), std::vector<std::string> {"5"});
    EXPECT_EQ(manager->ClearTask(good), 0);
    EXPECT_EQ(folder.Query("SELECT COUNT(*) FROM AppTasks;"), std::vector<std::string> {"4"});
}

// Refusal covers a second open on a manager in use, each call after Close, and a manager whose
// open failed because the database's directory does not exist.
TEST_F(AppTaskManagerTest, AClosedOrTwiceOpenedManagerRefuses)
{
    auto manager = folder.OpenManager();
    EXPECT_EQ(manager->OpenFile(folder.DatabasePath(), folder.TasksFolder()), 2);
    manager->Close();
    std::shared_ptr<AppTaskBase> task;
    EXPECT_EQ(manager->AddTask(kScriptedTaskClassId, L"t", nullptr, 0, task), 2);
    EXPECT_EQ(manager->ScheduleTask("x"), 2);
    EXPECT_EQ(manager->ScheduleAllTasks(true), 2);
    EXPECT_EQ(manager->ClearTask("x"), 2);
    EXPECT_EQ(manager->UpdateTask(nullptr), 2);
    auto broken = std::make_shared<TestTaskManager>();
    EXPECT_EQ(broken->OpenFile(DVPlatform::FromHostPath((folder.temp / "no" / "such" / "db").string()),
                               folder.TasksFolder()),
              2);
    EXPECT_EQ(broken->AddTask(kScriptedTaskClassId, L"t", nullptr, 0, task), 2);
}

}  // namespace
