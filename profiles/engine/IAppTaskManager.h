// What profiles need of the application's task manager: finding, adding, updating, scheduling
// and clearing persisted tasks (restore, delete from source). The manager and its task kinds
// live above the profiles and are published here at start-up; profiles see them only through
// these interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/timer/ScheduleSpec.h"
#include "core/types/OperationResultCode.h"

namespace VMRAppCommon {

// One folder of a task's folder list.
struct AppTaskFolder {
    std::string agentUID;
    std::string profileUID;
    std::string folderUID;
    bool operator==(const AppTaskFolder&) const = default;
};

class IAppTask {
public:
    virtual ~IAppTask() = default;
    virtual std::string GetClassId() const = 0;
    virtual std::string GetTaskId() const = 0;
    virtual std::wstring GetTitle() const = 0;
    virtual uint64_t GetFlags() const = 0;
    // Sets (on) or clears the given bits and tells listeners, also when nothing changed.
    virtual void SetFlag(uint64_t bits, bool on) = 0;
    // Last run's result, or 4 when the task never finished a run.
    virtual int GetState() const = 0;
    // Tells a task whose lists derive from the profile's settings that they changed.
    virtual void NotifyTaskChanged(bool changed) = 0;
    // The item filter of a source clean-up task (its "ASSETQUERYFILTER" preference): 0 with the
    // pairs, 2 when the task has finished. Task kinds without a filter leave the pairs alone.
    virtual DraveneCommon::OperationResultCode GetAssetQueryFilter(
        std::vector<std::pair<std::string, std::string>>& filter)
    {
        (void)filter;
        return DraveneCommon::OperationSuccess;
    }
    // Asks a running task to stop; with wait, returns once it has stopped.
    virtual void Cancel(bool wait) { (void)wait; }
    // Replaces a source clean-up task's item filter; 2 when the task has finished.
    virtual DraveneCommon::OperationResultCode SetAssetQueryFilter(
        const std::vector<std::pair<std::string, std::string>>& filter)
    {
        (void)filter;
        return DraveneCommon::OperationSuccess;
    }
    // Replaces the task's folder list with these folders, each (agent uid, profile uid, folder uid).
    virtual DraveneCommon::OperationResultCode SetFolderList(const std::vector<AppTaskFolder>& folders)
    {
        (void)folders;
        return DraveneCommon::OperationSuccess;
    }
};

class IAppTaskManager {
public:
    virtual ~IAppTaskManager() = default;
    // Makes, stores and opens a new task; does not start it.
    virtual DraveneCommon::OperationResultCode AddTask(
        const std::string& classId, const std::wstring& title,
        std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
        std::shared_ptr<IAppTask>& task) = 0;
    virtual DraveneCommon::OperationResultCode UpdateTask(std::shared_ptr<IAppTask> task) = 0;
    virtual DraveneCommon::OperationResultCode ScheduleTask(const std::string& taskId) = 0;
    // Empty when the id is unknown.
    virtual std::shared_ptr<IAppTask> GetTask(const std::string& taskId) = 0;
    // All tasks in task-id order.
    virtual std::vector<std::shared_ptr<IAppTask>> GetTasks() = 0;
    virtual DraveneCommon::OperationResultCode ClearTask(const std::string& taskId) = 0;
};

// The process-wide manager; empty until start-up sets it.
std::shared_ptr<IAppTaskManager> GetAppTaskManager();
void SetAppTaskManager(std::shared_ptr<IAppTaskManager> manager);

}  // namespace VMRAppCommon
