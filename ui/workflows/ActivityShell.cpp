/*
 * Keeps the one installed shell behind a lock and hands out shared copies, so a caller's shell
 * outlives its replacement.
 */
#include "ui/workflows/ActivityShell.h"

#include <mutex>

namespace VMRAppCommon {

namespace {
std::mutex gShellLock;
std::shared_ptr<IActivityShell> gShell;
}  // namespace

std::shared_ptr<IActivityShell> GetActivityShell()
{
    std::lock_guard<std::mutex> hold(gShellLock);
    return gShell;
}

void SetActivityShell(std::shared_ptr<IActivityShell> shell)
{
    std::lock_guard<std::mutex> hold(gShellLock);
    gShell = std::move(shell);
}

}  // namespace VMRAppCommon
