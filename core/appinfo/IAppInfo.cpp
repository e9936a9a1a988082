/*
 * Keeps one shared IAppInfo pointer behind a mutex. Readers receive their own shared_ptr copy, so
 * an instance they hold stays alive after SetAppInfo installs another.
 */
#include "core/appinfo/IAppInfo.h"

#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex& AppInfoMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IAppInfo>& AppInfoSlot()
{
    static std::shared_ptr<IAppInfo> slot;
    return slot;
}

}  // namespace

std::shared_ptr<IAppInfo> GetAppInfo()
{
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    return AppInfoSlot();
}

void SetAppInfo(std::shared_ptr<IAppInfo> info)
{
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    AppInfoSlot() = std::move(info);
}

}  // namespace VMRAppCommon
