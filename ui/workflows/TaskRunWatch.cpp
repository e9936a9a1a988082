/*
 * Lets a thread wait for the end of a task's run by turning the task's update notifications into
 * wake-ups of a condition variable. Follow registers a handler that passes progress on while the
 * task runs and signals in any other state; WaitForRunEnd then reads the run state itself. Handler
 * and watch share the signal, so a handler call never touches the watch.
 */
#include "ui/workflows/TaskRunWatch.h"

#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "tasks/AppTaskBase.h"
#include "tasks/AppTaskUpdatedNotification.h"

namespace VMRAppCommon {

TaskRunWatch::TaskRunWatch(std::shared_ptr<AppTaskBase> task) : task_(std::move(task)) {}

TaskRunWatch::~TaskRunWatch()
{
    Unfollow();
}

void TaskRunWatch::Follow(ProgressSink progress)
{
    // A second Follow is ignored while a handler is registered; after Unfollow the watch can
    // follow again.
    if (!task_ || handler_)
        return;
    const std::string taskId = task_->GetTaskId();
    handler_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
        [signal = signal_, taskId, progress](std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) {
            auto task = notification ? std::dynamic_pointer_cast<AppTaskBase>(notification->GetSender()) : nullptr;
            if (!task || task->GetTaskId() != taskId)
                return;
            const int runState = task->GetRunState();
            if (runState == AppTaskRunning) {
                if (progress)
                    progress(static_cast<int>(task->GetProgress()));
                return;
            }
            // The waiter reads the task's state itself; taking the lock before the wake-up means
            // it is either still before its check or already waiting, never in between.
            std::lock_guard<std::mutex> hold(signal->lock);
            signal->changed.notify_all();
        });
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
        {AppTaskUpdatedNotification::GetNotificationTypeId()}, handler_);
}

void TaskRunWatch::Unfollow()
{
    if (!handler_)
        return;
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(handler_);
    handler_.reset();
}

bool TaskRunWatch::RunIsOver() const
{
    // A watch without a task counts as over, so WaitForRunEnd returns at once.
    if (!task_)
        return true;
    const int state = task_->GetRunState();
    return state == AppTaskIdle || state == AppTaskClosed;
}

void TaskRunWatch::WaitForRunEnd()
{
    std::unique_lock<std::mutex> hold(signal_->lock);
    // The condition is checked before the first wait, so a run that has already ended does not
    // block. Nothing clears woken: after one Wake, later waits return immediately.
    signal_->changed.wait(hold, [this] { return signal_->woken || RunIsOver(); });
}

void TaskRunWatch::Wake()
{
    std::lock_guard<std::mutex> hold(signal_->lock);
    signal_->woken = true;
    signal_->changed.notify_all();
}

void TaskRunWatch::StopTask()
{
    if (task_)
        task_->Stop(false);
}

}  // namespace VMRAppCommon
