#include "streams/transfer/TransferSettings.h"

#include <mutex>

namespace DVTransfer {

namespace {

std::mutex& SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& ExtraCABundle()
{
    static std::string path;
    return path;
}

}  // namespace

void SetExtraCABundle(std::string path)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    ExtraCABundle() = std::move(path);
}

std::string GetExtraCABundle()
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return ExtraCABundle();
}

}  // namespace DVTransfer
