#include "agents/usb/USBDriveWatcher.h"

#include <algorithm>

namespace DraveneMIMEEngineCommon {

std::vector<std::string> USBDriveWatcher::GetDrives()
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    return drives;
}

bool USBDriveWatcher::RegisterHandler(std::shared_ptr<IUSBDriveNotificationHandler> handler)
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    if (handler && std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) {
        handlers.push_back(handler);
        handler->DriveStatusUpdated();
    }
    return true;
}

bool USBDriveWatcher::UnregisterHandler(std::shared_ptr<IUSBDriveNotificationHandler> handler)
{
    std::lock_guard<std::recursive_mutex> lock(watcherLock);
    auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found != handlers.end())
        handlers.erase(found);
    return true;
}

void USBDriveWatcher::NotifyDriveStatusUpdated()
{
    // A handler may unregister itself from inside its call: walk a copy.
    auto current = handlers;
    for (auto& handler : current)
        handler->DriveStatusUpdated();
}

void USBDriveWatcher::NotifyPostEject(const std::string& driveName)
{
    auto current = handlers;
    for (auto& handler : current)
        handler->PostEject(driveName);
}

}  // namespace DraveneMIMEEngineCommon
