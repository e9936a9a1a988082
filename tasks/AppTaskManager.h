// The process-wide persisted queue of app tasks: one row per task in the table `AppTasks`, the
// task objects in memory, a data folder per task, runs on worker threads or timer schedules, each
// run framed in the task's log, and removal on request. Subclasses make the task objects.
//
// Lock order: a task's run lock before the manager lock; the manager never waits for a run while
// holding its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/timer/IDVInvocation.h"
#include "tasks/AppTaskBase.h"

struct sqlite3;
struct sqlite3_stmt;

namespace VMRAppCommon {

extern const char* const kRestoreTaskClassId;
extern const char* const kDeleteTaskClassId;

// What one row of `AppTasks` holds once read; a NULL column keeps its default.
struct AppTaskRow {
    std::string classId;
    std::string taskId;
    std::wstring title;
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule;
    uint64_t flags = 0;
};

// Reads the named columns of one row (an absent value is a NULL). Empty when the row must not be
// loaded: a task id that is not a UUID text (it names a folder that clearing would remove) or a
// FLAGS value that is not a decimal integer; `reason` then says why.
std::optional<AppTaskRow> ParseAppTaskRow(const std::vector<std::pair<std::string, std::optional<std::string>>>& columns,
                                          std::string& reason);

class AppTaskManager : public IAppTaskManager, public std::enable_shared_from_this<AppTaskManager> {
public:
    AppTaskManager();
    ~AppTaskManager() override;
    AppTaskManager(const AppTaskManager&) = delete;
    AppTaskManager& operator=(const AppTaskManager&) = delete;

    // The database file and the tasks folder, in the system's path form. 2 when a database is
    // bound already or the file does not open.
    OperationResultCode OpenFile(const std::u16string& path, const std::u16string& tasksFolder);
    // Binds an open handle (not owned) and loads the tasks.
    OperationResultCode Open(sqlite3* db, const std::u16string& tasksFolder);
    OperationResultCode AddTask(const std::string& classId, const std::wstring& title,
                                std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                                std::shared_ptr<AppTaskBase>& task);
    OperationResultCode AddTask(const std::string& classId, const std::wstring& title,
                                std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                                std::shared_ptr<IAppTask>& task) override;
    OperationResultCode ScheduleTask(const std::string& taskId) override;
    OperationResultCode ScheduleAllTasks(bool force);
    std::shared_ptr<IAppTask> GetTask(const std::string& taskId) override;
    std::vector<std::shared_ptr<IAppTask>> GetTasks() override;
    std::shared_ptr<AppTaskBase> GetAppTask(const std::string& taskId);
    std::vector<std::shared_ptr<AppTaskBase>> GetAppTasks();
    OperationResultCode UpdateTask(std::shared_ptr<IAppTask> task) override;
    OperationResultCode UpdateTaskRecord(const std::string& taskId, const std::wstring& title, uint64_t flags,
                                         std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule);
    OperationResultCode ClearTask(const std::string& taskId) override;
    OperationResultCode Close();

    virtual std::shared_ptr<AppTaskBase> CreateTask(const std::string& classId, const std::string& taskId,
                                                    const std::wstring& title,
                                                    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                                    uint64_t flags, const std::u16string& dataFolder) = 0;

protected:
    // Queues one run of the task.
    OperationResultCode PerformTask(std::shared_ptr<AppTaskBase> task);

private:
    struct Entry {
        std::shared_ptr<AppTaskBase> task;
        bool rerun = false;
        std::shared_ptr<DraveneMIMEEngineCommon::IDVInvocation> timerJob;
    };

    void LoadTaskRow(sqlite3_stmt* row);
    // Makes the task and stores its row; the caller opens it.
    OperationResultCode StoreNewTask(const std::string& classId, const std::wstring& title,
                                     std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                                     std::shared_ptr<AppTaskBase>& task);
    void RunTask(const std::string& taskId);
    // The run itself, framed in the task log; catches whatever the task throws.
    OperationResultCode RunFramed(const std::shared_ptr<AppTaskBase>& task);
    std::u16string TaskFolder(const std::string& taskId) const;
    void CloseDatabaseLocked();

    std::recursive_mutex lock_;
    std::map<std::string, Entry> tasks_;
    sqlite3* db_ = nullptr;
    bool ownsDatabase_ = false;
    std::u16string tasksFolder_;
    // Raised by Close: nothing is queued or scheduled any more.
    std::atomic<bool> closing_ {false};
};

}  // namespace VMRAppCommon
