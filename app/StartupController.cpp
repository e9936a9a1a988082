/*
 * Keeps the process's one start-up controller in a mutex-guarded slot, which two free functions
 * read and replace.
 */
#include "app/StartupController.h"

#include "app/VMRSoloApp.h"

#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex& ControllerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IStartupController>& ControllerSlot()
{
    // Built on first use with the mutex held, so the VMRSoloApp constructor must not call either
    // function below.
    static std::shared_ptr<IStartupController> slot = std::make_shared<VMRSoloApp>();
    return slot;
}

}  // namespace

std::shared_ptr<IStartupController> GetStartupController()
{
    std::lock_guard<std::mutex> guard(ControllerMutex());
    return ControllerSlot();
}

void SetStartupController(std::shared_ptr<IStartupController> controller)
{
    std::lock_guard<std::mutex> guard(ControllerMutex());
    ControllerSlot() = std::move(controller);
}

}  // namespace VMRAppCommon
