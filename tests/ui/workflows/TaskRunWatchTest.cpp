// Following an app task's run from a workflow's supervising thread: the end of a run is never
// missed, "Continue Working" wakes the supervisor at once, and a cancel never makes the GUI
// thread wait for the run.
#include "ui/workflows/TaskRunWatch.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "tests/tasks/TaskTestSupport.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

using namespace std::chrono_literals;
using VMRAppCommon::AppTaskBase;
using VMRAppCommon::TaskRunWatch;

class TaskRunWatchTest : public VelmoorUiTest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        manager_ = folder_.OpenManager();
        ASSERT_TRUE(manager_);
    }
    void TearDown() override
    {
        manager_->Close();
        UiTest::TearDown();
    }
    std::shared_ptr<AppTaskBase> NewTask()
    {
        std::shared_ptr<AppTaskBase> task;
        EXPECT_EQ(manager_->AddTask(VelmoorTaskTest::kScriptedTaskClassId, L"Follow me", nullptr, 0, task), 0);
        return task;
    }
    // The wait on a thread of its own: true when it returned within the bound.
    static bool WaitReturns(const std::shared_ptr<TaskRunWatch>& watch, std::chrono::milliseconds bound = 60000ms)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto returned = done->get_future();
        std::thread([watch, done] {
            watch->WaitForRunEnd();
            done->set_value();
        }).detach();
        return returned.wait_for(bound) == std::future_status::ready;
    }

    VelmoorTaskTest::TaskFolder folder_;
    std::shared_ptr<VelmoorTaskTest::TestTaskManager> manager_;
};

// The supervisor takes an idle task after ScheduleTask for a run that is over: the manager must
// have moved it out of idle before ScheduleTask returns.
TEST_F(TaskRunWatchTest, ScheduleTaskLeavesIdleBeforeItReturns)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    manager_->SetScript([released](VelmoorTaskTest::ScriptedAppTask&) {
        released.wait_for(5s);
        return DraveneCommon::OperationSuccess;
    });
    auto task = NewTask();
    ASSERT_TRUE(task);
    ASSERT_EQ(task->GetRunState(), VMRAppCommon::AppTaskIdle);
    ASSERT_EQ(manager_->ScheduleTask(task->GetTaskId()), 0);
    const int state = task->GetRunState();
    EXPECT_TRUE(state == VMRAppCommon::AppTaskQueued || state == VMRAppCommon::AppTaskRunning) << state;
    release.set_value();
    ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(task, [&] { return task->GetState() == 0; }));
}

TEST_F(TaskRunWatchTest, ARunThatEndsBeforeTheWaitIsNotMissed)
{
    manager_->SetScript([](VelmoorTaskTest::ScriptedAppTask&) { return DraveneCommon::OperationSuccess; });
    auto task = NewTask();
    ASSERT_TRUE(task);
    auto watch = std::make_shared<TaskRunWatch>(task);
    watch->Follow({});
    ASSERT_EQ(manager_->ScheduleTask(task->GetTaskId()), 0);
    // The run and its last notification are over before the supervisor begins to wait.
    ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(task, [&] { return task->GetState() == 0; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(WaitReturns(watch));
    watch->Unfollow();
}

TEST_F(TaskRunWatchTest, AWakeUpBeforeTheWaitAndTheEndOfALongRunBothEndIt)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    manager_->SetScript([released](VelmoorTaskTest::ScriptedAppTask&) {
        released.wait_for(10s);
        return DraveneCommon::OperationSuccess;
    });
    auto task = NewTask();
    ASSERT_TRUE(task);

    // "Continue Working" pressed before the supervisor waits: it returns at once, the run goes on.
    auto early = std::make_shared<TaskRunWatch>(task);
    early->Follow({});
    ASSERT_EQ(manager_->ScheduleTask(task->GetTaskId()), 0);
    early->MarkUnattended();
    early->Wake();
    EXPECT_TRUE(WaitReturns(early));
    EXPECT_TRUE(early->IsUnattended());
    EXPECT_NE(task->GetRunState(), VMRAppCommon::AppTaskIdle);
    early->Unfollow();

    // Another follower of the same run is woken by its end only.
    auto late = std::make_shared<TaskRunWatch>(task);
    std::atomic<int> lastPercent {-1};
    late->Follow([&lastPercent](int percent) { lastPercent = percent; });
    EXPECT_FALSE(WaitReturns(late, 300ms));
    release.set_value();
    ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(task, [&] { return task->GetState() == 0; }));
    EXPECT_TRUE(WaitReturns(late));
    late->Unfollow();
}

// A run that needs a while to notice a stop (a blocked server read): pressing Cancel on the
// progress page must leave the GUI thread free; the supervisor wakes when the run has ended. The
// run here ends only once the GUI thread has come back to its event loop after the press, so a
// cancel that made the GUI thread wait for the run would leave the run waiting too, however fast
// or slow the machine.
TEST_F(TaskRunWatchTest, CancelDuringASlowRunKeepsTheGuiAnswering)
{
    auto guiFree = std::make_shared<std::promise<void>>();
    std::shared_future<void> freed = guiFree->get_future().share();
    auto releasedByTheGui = std::make_shared<std::atomic<bool>>(false);
    manager_->SetScript([freed, releasedByTheGui](VelmoorTaskTest::ScriptedAppTask& task) {
        task.WaitForStopRequest();
        // Bounded, so that a GUI thread that never comes back fails the test instead of hanging it.
        *releasedByTheGui = freed.wait_for(60s) == std::future_status::ready;
        return DraveneCommon::OperationCancelled;
    });
    auto task = NewTask();
    ASSERT_TRUE(task);
    auto watch = std::make_shared<TaskRunWatch>(task);
    watch->Follow({});
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->OnCancelChanged([watch] { watch->StopTask(); });
    ASSERT_EQ(manager_->ScheduleTask(task->GetTaskId()), 0);
    std::static_pointer_cast<VelmoorTaskTest::ScriptedAppTask>(task)->WaitUntilRunning();

    std::atomic<bool> supervisorDone {false};
    std::thread supervisor([&] {
        watch->WaitForRunEnd();
        supervisorDone = true;
    });
    // The user's press: the page's cancel reaches the handler on the GUI thread.
    QMetaObject::invokeMethod(progress.get(), "handleCancelClicked");
    // Back in the event loop while the run still waits for it.
    QTimer::singleShot(0, [guiFree] { guiFree->set_value(); });
    EXPECT_TRUE(Until([&] { return supervisorDone.load(); }));
    supervisor.join();
    EXPECT_TRUE(releasedByTheGui->load()) << "the GUI thread stood still while the run ended";
    EXPECT_EQ(task->GetState(), 1);
    watch->Unfollow();
}

}  // namespace
