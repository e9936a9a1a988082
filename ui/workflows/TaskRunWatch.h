// What a workflow's supervising thread shares with the task it started, the notification thread
// and the "Continue Working" button: the end of the task's run, an early wake-up, and whether
// anyone still follows the run. It outlives whichever of them goes first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace DraveneMIMEEngineCommon {
class DVNotificationHandler;
}

namespace VMRAppCommon {

class AppTaskBase;

class TaskRunWatch {
public:
    // Called on the notification thread with the task's progress while it runs (whole percent).
    using ProgressSink = std::function<void(int percent)>;

    explicit TaskRunWatch(std::shared_ptr<AppTaskBase> task);
    ~TaskRunWatch();

    // Registers the task's notification handler; its only work is to record and wake.
    void Follow(ProgressSink progress);
    // Removes the handler; after it returns no handler call of this watch is running.
    void Unfollow();

    // Blocks until the run that the task manager has taken up has ended, or until Wake. Call it
    // once ScheduleTask has returned: the manager has moved the task out of idle by then, so an
    // idle task means a run that is over (or one that was never started, held by its flags).
    void WaitForRunEnd();
    void Wake();

    void MarkUnattended() { unattended_ = true; }
    bool IsUnattended() const { return unattended_.load(); }

    // Asks the task to stop without waiting: the end of the run wakes the waiter.
    void StopTask();

    std::shared_ptr<AppTaskBase> GetTask() const { return task_; }

private:
    // Shared with the handler, which must not own the watch: the watch's end removes it.
    struct Signal {
        std::mutex lock;
        std::condition_variable changed;
        bool woken = false;
    };

    bool RunIsOver() const;

    const std::shared_ptr<AppTaskBase> task_;
    const std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    std::atomic<bool> unattended_ {false};
    std::shared_ptr<DraveneMIMEEngineCommon::DVNotificationHandler> handler_;
};

}  // namespace VMRAppCommon
