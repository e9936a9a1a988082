/*
 * Chooses the concrete task class by comparing the class id with the two known constants, and
 * passes every argument on unchanged, the class id included. Each matching call builds a new task;
 * this function keeps no reference to it.
 */
#include "tasks/VMRAppTaskManager.h"

#include "tasks/AssetDeleteTask.h"
#include "tasks/AssetRestoreTask.h"

namespace VMRAppCommon {

std::shared_ptr<AppTaskBase> VMRAppTaskManager::CreateTask(const std::string& classId, const std::string& taskId,
                                                           const std::wstring& title,
                                                           std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                                           uint64_t flags, const std::u16string& dataFolder)
{
    if (classId == kRestoreTaskClassId)
        return std::make_shared<AssetRestoreTask>(classId, taskId, title, schedule, flags, dataFolder);
    if (classId == kDeleteTaskClassId)
        return std::make_shared<AssetDeleteTask>(classId, taskId, title, schedule, flags, dataFolder);
    return nullptr;
}

}  // namespace VMRAppCommon
