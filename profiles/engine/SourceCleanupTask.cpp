#include "profiles/engine/SourceCleanupTask.h"

#include "profiles/engine/VMRProfileBase.h"

namespace VMRAppCommon {

const char* const kAssetDeleteTaskClass = "com.orvane.apptask.delete";

std::shared_ptr<IAppTask> FindSourceCleanupTask(DraveneCommon::AppPreferences& preferences)
{
    std::string taskId;
    if (!preferences.IsBound() || preferences.GetString(kSourceCleanupTaskPreference, taskId) != 0 ||
        taskId.empty())
        return nullptr;
    auto manager = GetAppTaskManager();
    if (!manager)
        return nullptr;
    auto task = manager->GetTask(taskId);
    if (!task || task->GetClassId() != kAssetDeleteTaskClass)
        return nullptr;
    return task;
}

}  // namespace VMRAppCommon
