#include "profiles/engine/IAppTaskManager.h"

#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex& AppTaskManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IAppTaskManager>& AppTaskManagerSlot()
{
    static std::shared_ptr<IAppTaskManager> slot;
    return slot;
}

}  // namespace

std::shared_ptr<IAppTaskManager> GetAppTaskManager()
{
    std::lock_guard<std::mutex> lock(AppTaskManagerMutex());
    return AppTaskManagerSlot();
}

void SetAppTaskManager(std::shared_ptr<IAppTaskManager> manager)
{
    std::lock_guard<std::mutex> lock(AppTaskManagerMutex());
    AppTaskManagerSlot() = std::move(manager);
}

}  // namespace VMRAppCommon
