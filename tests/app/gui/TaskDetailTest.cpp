// The task window's model over a scripted task: its controls by flags, run state and result, its
// prompts and answers, and its updates, which come coalesced and close the window when the task
// has ended.
#include "ui/dashboard/TaskDetailViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "assets/PropertyData.h"
#include "core/notify/DVNotificationCenter.h"
#include "profiles/engine/IAppTaskManager.h"
#include "tasks/AppTaskUpdatedNotification.h"
#include "tests/app/gui/AppGuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/framework/ItemObjectList.h"

namespace {

using namespace std::chrono_literals;
using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::UntilTrue;
using namespace VMRAppCommon;

// Keeps its prompts as the application's tasks record them (a record without options has no
// option property) and answers every prompt but "refused".
class DetailTask : public VelmoorTaskTest::ScriptedAppTask {
public:
    using ScriptedAppTask::ScriptedAppTask;
    // The id goes in as property 1, the text as property 2 and the choices as one array in
    // property 3, each choice as its raw bytes. The fourth argument is ignored, so every test here
    // passes nullptr for it.
    OperationResultCode AddUserPrompt(const std::string& promptId, const std::string& message,
                                      const std::vector<std::string>& options,
                                      std::shared_ptr<std::vector<uint8_t>>) override
    {
        auto prompt = std::make_shared<UserPrompt>();
        prompt->SetPropertyBytes(1, promptId.data(), promptId.size());
        prompt->SetPropertyBytes(2, message.data(), message.size());
        if (!options.empty()) {
            std::vector<std::shared_ptr<std::vector<uint8_t>>> items;
            for (const auto& option : options)
                items.push_back(std::make_shared<std::vector<uint8_t>>(option.begin(), option.end()));
            DVPropertyDataArray array;
            array.SetItems(items);
            prompt->SetDataProperty(3, array.Data());
        }
        // Taken after the record is complete, so the lock covers just the append.
        std::lock_guard<std::mutex> hold(promptLock_);
        prompts_.push_back(prompt);
        return DraveneCommon::OperationSuccess;
    }
    // Takes out every prompt with this id. An unknown id removes nothing and still reports
    // success.
    OperationResultCode RemoveUserPrompt(const std::string& promptId) override
    {
        std::lock_guard<std::mutex> hold(promptLock_);
        std::erase_if(prompts_, [&](const auto& prompt) { return prompt->GetPromptId() == promptId; });
        return DraveneCommon::OperationSuccess;
    }
    // Hands out a copy of the list, so a caller can walk it while prompts come and go. The records
    // themselves are shared, not copied.
    std::vector<std::shared_ptr<UserPrompt>> GetUserPrompts() override
    {
        std::lock_guard<std::mutex> hold(promptLock_);
        return prompts_;
    }
    // Notes the answer as "id=number" and then drops the prompt: answer 1 to "copy" gives
    // "copy=1". A refused prompt returns before either step, so it stays in the list. The lock
    // must not be held here, since RemoveUserPrompt takes it and std::mutex is not recursive.
    OperationResultCode AnswerUserPrompt(const std::string& promptId, uint64_t answer) override
    {
        if (promptId == "refused")
            return DraveneCommon::OperationFailed;
        answers.push_back(promptId + "=" + std::to_string(answer));
        return RemoveUserPrompt(promptId);
    }
    std::vector<std::string> answers;

private:
    std::mutex promptLock_;
    std::vector<std::shared_ptr<UserPrompt>> prompts_;
};

// Records the ids it is asked to schedule or clear and changes no task. Adding and updating fail,
// and lookups come back empty, so the model under test has to work from the task it was given.
class ClearingManager : public IAppTaskManager {
public:
    DraveneCommon::OperationResultCode AddTask(const std::string&, const std::wstring&,
                                               std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec>, uint64_t,
                                               std::shared_ptr<IAppTask>&) override
    {
        return DraveneCommon::OperationFailed;
    }
    DraveneCommon::OperationResultCode UpdateTask(std::shared_ptr<IAppTask>) override
    {
        return DraveneCommon::OperationFailed;
    }
    DraveneCommon::OperationResultCode ScheduleTask(const std::string& id) override
    {
        scheduled.push_back(id);
        return DraveneCommon::OperationSuccess;
    }
    std::shared_ptr<IAppTask> GetTask(const std::string&) override { return nullptr; }
    std::vector<std::shared_ptr<IAppTask>> GetTasks() override { return {}; }
    // Posts no update and leaves the task as it was, so a window that closes after this call did
    // not close because the task ended.
    DraveneCommon::OperationResultCode ClearTask(const std::string& id) override
    {
        cleared.push_back(id);
        return DraveneCommon::OperationSuccess;
    }
    std::vector<std::string> scheduled;
    std::vector<std::string> cleared;
};

class TaskDetail : public ::testing::Test {
protected:
    // The flags go in through the constructor, so they are set before a model first looks at the
    // task. The default id "T1" is the one the manager's records are compared with.
    std::shared_ptr<DetailTask> Task(const std::string& id = "T1", uint64_t flags = 0)
    {
        return std::make_shared<DetailTask>(VelmoorTaskTest::kScriptedTaskClassId, id, L"Restore", nullptr, flags,
                                            folder_.Path().u16string(), nullptr);
    }
    // Goes through the process-wide notification centre, as a real task update does. It is static
    // and touches no fixture state, which lets the poster thread of the last test call it too.
    static void Updated(const std::shared_ptr<AppTaskBase>& task)
    {
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<AppTaskUpdatedNotification>(task));
    }
    // The condition looks at nothing but the clock, so the wait does not end early when something
    // happens. Checks that a signal did not come, or came once, depend on this: a late refresh
    // gets 300 ms to show itself.
    static void Settle() 
    {
        const auto until = std::chrono::steady_clock::now() + 300ms;
        UntilTrue([&] { return std::chrono::steady_clock::now() >= until; });
    }

    VelmoorTest::TempDir folder_;
};

TEST_F(TaskDetail, ControlsFollowFlagsRunStateAndResult)
{
    // One row per task, with the four values the model must show for it.
    struct Case {
        uint64_t flags;
        int runState;
        int result;  // -1: none yet
        bool canResume;
        bool canPause;
        bool canClear;
        bool running;
    };
    // The rows pin these rules: resuming needs an idle task without flag 0x100 whose result is
    // neither 0 nor 3; pausing needs a running task without 0x100; clearing is barred by 0x8
    // alone. The last row has both flags (0x108) and runs, so every control is off while isRunning
    // is true. A queued task can be neither resumed nor paused.
    const Case cases[] = {
        {0, AppTaskIdle, 1, true, false, true, false},
        {0, AppTaskIdle, 0, false, false, true, false},
        {0, AppTaskIdle, 3, false, false, true, false},
        {0, AppTaskIdle, -1, true, false, true, false},
        {0, AppTaskRunning, 1, false, true, true, true},
        {0, AppTaskQueued, 1, false, false, true, false},
        {0x100, AppTaskIdle, 1, false, false, true, false},
        {0x100, AppTaskRunning, 1, false, false, true, true},
        {0x8, AppTaskIdle, 1, true, false, false, false},
        {0x108, AppTaskRunning, 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        auto task = Task("T1", c.flags);
        task->SetRunState(c.runState);
        // With -1 the result stays unset, and the row expects such an idle task to be resumable.
        if (c.result >= 0)
            task->SetResult(static_cast<DraveneCommon::OperationResultCode>(c.result));
        // Made after flags, state and result are in place; no update is posted, so the controls
        // must be right from the start.
        auto model = MakeViewModel<TaskDetailViewModel>(task);
        const std::string what = "flags " + std::to_string(c.flags) + " state " + std::to_string(c.runState) +
                                 " result " + std::to_string(c.result);
        EXPECT_EQ(model->property("canResume").toBool(), c.canResume) << what;
        EXPECT_EQ(model->property("canPause").toBool(), c.canPause) << what;
        EXPECT_EQ(model->property("canClearTask").toBool(), c.canClear) << what;
        EXPECT_EQ(model->property("isRunning").toBool(), c.running) << what;
        EXPECT_EQ(model->property("title").toString().toStdString(), "Restore");
        // Events still queued for this model are run before the next row builds its own.
        model.reset();
        DrainEvents();
    }
}

TEST_F(TaskDetail, PromptsAndAnswers)
{
    auto task = Task();
    task->SetRunState(AppTaskIdle);
    // One prompt with three choices, one with none and one whose answer the task rejects, in the
    // order the list must keep.
    task->AddUserPrompt("copy", "An item could not be copied.", {"Skip", "Retry", "Stop"}, nullptr);
    task->AddUserPrompt("note", "Nothing to choose.", {}, nullptr);
    task->AddUserPrompt("refused", "Answers are refused.", {"Yes"}, nullptr);
    auto model = MakeViewModel<TaskDetailViewModel>(task);
    auto* prompts = qobject_cast<ItemObjectList*>(model->property("prompts").value<QObject*>());
    ASSERT_TRUE(prompts);
    DrainEvents();
    ASSERT_EQ(prompts->GetCount(), 3);
    QObject* first = prompts->getObjectAtIndex(0);
    EXPECT_EQ(first->property("id").toString().toStdString(), "copy");
    EXPECT_EQ(first->property("message").toString().toStdString(), "An item could not be copied.");
    auto* options = qobject_cast<ItemObjectList*>(first->property("options").value<QObject*>());
    ASSERT_TRUE(options && options->GetCount() == 3);
    // An option's label is its position and its value is the text: "Stop" is third, so its label
    // is "2".
    EXPECT_EQ(options->getObjectAtIndex(2)->property("label").toString().toStdString(), "2");
    EXPECT_EQ(options->getObjectAtIndex(2)->property("value").toString().toStdString(), "Stop");
    auto* none = qobject_cast<ItemObjectList*>(prompts->getObjectAtIndex(1)->property("options").value<QObject*>());
    // A prompt without choices still yields a list object, an empty one, and not a null property.
    EXPECT_EQ(none->GetCount(), 0);

    QSignalSpy updated(model.get(), &TaskDetailViewModel::taskUpdated);
    // The task reports failure here, so the model must neither signal an update nor drop the
    // prompt.
    model->saveResponse(QStringLiteral("refused"), 0);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(prompts->GetCount(), 3);
    // 1 is the position of "Retry", the same number its label shows.
    model->saveResponse(QStringLiteral("copy"), 1);
    DrainEvents();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(task->answers, std::vector<std::string>({"copy=1"}));
    // Must hold before the next line reads index 0, where "note" has moved up after "copy" left.
    ASSERT_EQ(prompts->GetCount(), 2);
    EXPECT_EQ(prompts->getObjectAtIndex(0)->property("id").toString().toStdString(), "note");
}

TEST_F(TaskDetail, ABurstOfUpdatesGivesOneRefreshAndOtherTasksNone)
{
    auto task = Task();
    auto other = Task("T2");
    task->SetRunState(AppTaskRunning);
    auto model = MakeViewModel<TaskDetailViewModel>(task);
    // Lets any refresh from the model's construction pass before the baseline is taken.
    Settle();
    const int before = model->GetUpdateCount();
    QSignalSpy updated(model.get(), &TaskDetailViewModel::taskUpdated);
    // Updates for T2 reach the same notification centre, so the model has to tell them apart from
    // its own task's.
    for (int i = 0; i < 5; ++i)
        Updated(other);
    Settle();
    EXPECT_EQ(updated.count(), 0);
    // Posted back to back, with no event handling by the test in between, so the refreshes have to
    // be merged into one.
    for (int i = 0; i < 200; ++i)
        Updated(task);
    ASSERT_TRUE(UntilTrue([&] { return updated.count() == 1; }));
    // The wait above ends at the first signal. A second refresh would be noticed only by waiting
    // on.
    Settle();
    EXPECT_EQ(updated.count(), 1);
    // Counts the refreshes themselves, so one that ran without its signal would show as well.
    EXPECT_EQ(model->GetUpdateCount() - before, 1);
}

TEST_F(TaskDetail, TheWindowClosesWhenTheTaskHasEnded)
{
    struct Case {
        const char* what;
        std::function<void(DetailTask&)> end;
    };
    // Either sign of the end is enough by itself: in the second row the run state is still
    // running.
    const Case cases[] = {
        {"run state 3", [](DetailTask& t) { t.SetRunState(AppTaskClosed); }},
        {"flag 0x200", [](DetailTask& t) { t.SetFlag(AppTaskFlagListsFinished, true); }},
    };
    for (const Case& c : cases) {
        auto task = Task();
        task->SetRunState(AppTaskRunning);
        auto model = MakeViewModel<TaskDetailViewModel>(task);
        int closes = 0;
        model->CloseHandler = [&closes] { ++closes; };
        Settle();
        QSignalSpy updated(model.get(), &TaskDetailViewModel::taskUpdated);
        // The end is set before the update is posted, so the model finds it when it handles that
        // update.
        c.end(*task);
        Updated(task);
        EXPECT_TRUE(UntilTrue([&] { return closes >= 1; })) << c.what;
        // Closing takes the place of the refresh; a taskUpdated signal as well would fail the row.
        EXPECT_EQ(updated.count(), 0) << c.what;
        // The handler holds a reference to closes, so the model is dropped and its events are run
        // while that counter still exists.
        model.reset();
        DrainEvents();
    }
}

TEST_F(TaskDetail, ClearingClosesOnTheGuiThreadAndResumeSchedules)
{
    auto manager = std::make_shared<ClearingManager>();
    SetAppTaskManager(manager);
    auto task = Task();
    task->SetRunState(AppTaskIdle);
    // Resuming must take this flag away as well as schedule the task, so it is set beforehand.
    task->SetFlag(AppTaskFlagHold, true);
    auto model = MakeViewModel<TaskDetailViewModel>(task);
    model->handleResumeTask();
    EXPECT_EQ(manager->scheduled, std::vector<std::string>({"T1"}));
    EXPECT_EQ(task->GetFlags() & AppTaskFlagHold, 0u);
    // Null until the handler runs, so it serves both as the sign to wait for and as the thread to
    // compare.
    QThread* closedOn = nullptr;
    model->CloseHandler = [&closedOn] { closedOn = QThread::currentThread(); };
    model->handleClearTask();
    ASSERT_TRUE(UntilTrue([&] { return closedOn != nullptr; }));
    EXPECT_EQ(closedOn, QThread::currentThread());
    EXPECT_EQ(manager->cleared, std::vector<std::string>({"T1"}));
    // Without a close handler the task is only cleared.
    model->CloseHandler = nullptr;
    model->handleClearTask();
    // The first clear left one entry, so a size of 2 proves that the second one got through
    // without a handler.
    EXPECT_TRUE(UntilTrue([&] { return manager->cleared.size() == 2; }));
    // Also called with no close handler set; it must simply return.
    model->handleBackClicked();
    // The manager is process-wide, so it is taken out again before the next test.
    SetAppTaskManager(nullptr);
    model.reset();
    DrainEvents();
}

TEST_F(TaskDetail, DestroyingTheModelWhileUpdatesArriveDoesNotBlock)
{
    auto task = Task();
    task->SetRunState(AppTaskRunning);
    std::atomic<bool> stop {false};
    // Posts about every 100 µs from a second thread, so models are built and destroyed while
    // updates are on their way.
    std::thread poster([&] {
        while (!stop.load()) {
            Updated(task);
            std::this_thread::sleep_for(100us);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
        auto model = MakeViewModel<TaskDetailViewModel>(task);
        const auto until = std::chrono::steady_clock::now() + 20ms;
        UntilTrue([&] { return std::chrono::steady_clock::now() >= until; });
        model.reset();
        DrainEvents();
    }
    // The thread uses stop and task by reference, so it has to end before they go out of scope.
    // Destroying a thread that was not joined would also terminate the process.
    stop.store(true);
    poster.join();
    // The 30 rounds of 20 ms need about 0.6 s, so 20 s leaves room for a slow machine and still
    // shows destructors that wait on the poster.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

}  // namespace
