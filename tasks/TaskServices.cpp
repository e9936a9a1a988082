/*
 * Holds one process-wide agent manager behind a mutex. The getter hands out a shared copy, so a
 * caller's manager stays alive after the setter replaces it; the slot is null until first set.
 */
#include "tasks/TaskServices.h"

#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex& TaskAgentManagerLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ITaskAgentManager>& TaskAgentManagerSlot()
{
    static std::shared_ptr<ITaskAgentManager> slot;
    return slot;
}

}  // namespace

std::shared_ptr<ITaskAgentManager> GetTaskAgentManager()
{
    std::lock_guard<std::mutex> hold(TaskAgentManagerLock());
    return TaskAgentManagerSlot();
}

void SetTaskAgentManager(std::shared_ptr<ITaskAgentManager> manager)
{
    std::lock_guard<std::mutex> hold(TaskAgentManagerLock());
    TaskAgentManagerSlot() = std::move(manager);
}

}  // namespace VMRAppCommon
