// The application's task manager: makes restore and delete tasks from their class ids.
#pragma once

#include "tasks/AppTaskManager.h"

namespace VMRAppCommon {

class VMRAppTaskManager : public AppTaskManager {
public:
    VMRAppTaskManager() = default;
    // Empty for any class id but the restore and delete tasks'.
    std::shared_ptr<AppTaskBase> CreateTask(const std::string& classId, const std::string& taskId,
                                            const std::wstring& title,
                                            std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                            uint64_t flags, const std::u16string& dataFolder) override;
};

}  // namespace VMRAppCommon
