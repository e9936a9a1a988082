// The base of the persisted long-running application tasks (restore, delete from source): the
// task's identity and flag word with the last result folded into it, its run state and task log,
// the control hook through which a running task is paused or stopped, and the questions it puts
// to the user.
//
// Lock order: the run lock before the manager's lock and before the flag lock; nobody waits for
// a run while holding the flag lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/PropertyData.h"
#include "core/log/Logger.h"
#include "core/notify/IDVNotification.h"
#include "core/timer/ScheduleSpec.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/IAppTaskManager.h"

namespace VMRAppCommon {

using DraveneCommon::OperationResultCode;

// Bits of the flag word.
enum AppTaskFlags : uint64_t {
    AppTaskFlagSharedQueue = 0x2,
    AppTaskFlagHold = 0x4,
    AppTaskFlagCleanupCreated = 0x8,
    AppTaskResultMask = 0xF0,
    AppTaskFlagNoPauseResume = 0x100,
    AppTaskFlagListsFinished = 0x200,
};
// Only these bits outlive a restart.
constexpr uint64_t kStoredAppTaskFlagsMask = 0xFFFFFFFFFFFFull;

enum AppTaskRunState : int {
    AppTaskIdle = 0,
    AppTaskQueued = 1,
    AppTaskRunning = 2,
    AppTaskClosed = 3,
};

class AppTaskBase : public IAppTask,
                    public DraveneMIMEEngineCommon::IDVNotificationSender,
                    public std::enable_shared_from_this<AppTaskBase> {
public:
    // One question to the user: 1 prompt id, 2 message, 3 options (an array of texts; an answer is
    // an option's index), 4 data the task needs to act on the answer.
    class UserPrompt : public DVPropertyData {
    public:
        UserPrompt() = default;
        explicit UserPrompt(std::shared_ptr<Bytes> buffer) : DVPropertyData(std::move(buffer)) {}
        std::string GetPromptId() { return GetStringProperty(1); }
        std::string GetMessage() { return GetStringProperty(2); }
        std::vector<std::string> GetOptions();
        std::shared_ptr<Bytes> GetData();
    };
    using ControlHook = std::function<void(void*)>;
    using Progress = std::function<void(float)>;

    AppTaskBase(std::string classId, std::string taskId, std::wstring title,
                std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                std::u16string dataFolder);
    ~AppTaskBase() override;

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    virtual OperationResultCode Open();
    virtual void Close();
    virtual OperationResultCode ClearLists() = 0;
    // Runs on the manager's worker with the run lock held; lets no exception escape by contract
    // (the manager catches one all the same).
    virtual OperationResultCode PerformTask(Progress progress) = 0;
    virtual void Pause(bool wait);
    virtual void Stop(bool wait);
    virtual OperationResultCode AddUserPrompt(const std::string& promptId, const std::string& message,
                                              const std::vector<std::string>& options,
                                              std::shared_ptr<std::vector<uint8_t>> data) = 0;
    virtual OperationResultCode RemoveUserPrompt(const std::string& promptId) = 0;
    virtual std::vector<std::shared_ptr<UserPrompt>> GetUserPrompts() = 0;
    // 0 tells the caller to refresh its view.
    virtual OperationResultCode AnswerUserPrompt(const std::string& promptId, uint64_t answer) = 0;

    // IAppTask
    std::string GetClassId() const override { return classId_; }
    std::string GetTaskId() const override { return taskId_; }
    std::wstring GetTitle() const override { return title_; }
    uint64_t GetFlags() const override;
    void SetFlag(uint64_t bits, bool on) override;
    int GetState() const override;
    void NotifyTaskChanged(bool changed) override;
    // A profile cancelling its task stops the run (the next schedule runs it again).
    void Cancel(bool wait) override { Stop(wait); }

    void SetResult(OperationResultCode code);
    // Every state but running closes the log file's handle, so readers find it closed.
    void SetRunState(int state);
    // Moves the run state only from `expected`; false (nothing changed) otherwise.
    bool CompareAndSetRunState(int expected, int desired);
    int GetRunState() const { return runState_.load(); }
    float GetProgress() const { return progress_.load(); }
    std::u16string GetDataFolder() const { return dataFolder_; }
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> GetSchedule() const { return schedule_; }
    std::shared_ptr<DraveneCommon::ILogger> GetTaskLog() const;
    std::recursive_mutex& GetRunLock() { return runLock_; }

    // Writes one time-stamped entry to the task log, when the task has one.
    void LogLine(const std::u16string& text);
    void LogLine(const std::string& utf8Text);
    void PostUpdated();
    // Closes the log's file handle (when its stream can be reset); the next line opens it again.
    static void CloseLogFile(const std::shared_ptr<DraveneCommon::ILogger>& log);

protected:
    // Stores the percentage, then tells the callback.
    void ReportProgress(const Progress& progress, float percent);
    // Installs the hook for the length of a run; an empty one removes it, waiting for a call of
    // the old one in progress. A hook only raises flags and wakes the run: it must not call back.
    void SetControlHook(ControlHook hook);
    bool HasControlHook() const;
    mutable std::recursive_mutex flagLock_;
    std::recursive_mutex runLock_;

private:
    void CallControlHook(void* argument);

    const std::string classId_;
    const std::string taskId_;
    const std::wstring title_;
    uint64_t flags_;
    const std::u16string dataFolder_;
    const std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule_;
    std::atomic<int> runState_ {AppTaskClosed};
    std::shared_ptr<DraveneCommon::ILogger> taskLog_;
    mutable std::mutex hookLock_;
    ControlHook controlHook_;
    std::atomic<float> progress_ {0};
};

}  // namespace VMRAppCommon
