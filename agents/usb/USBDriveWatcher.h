// The drive list and the handlers of the USB drive watcher. Handlers are called with the watcher
// lock held, so a handler returns quickly and may call the watcher's read operations (the lock is
// recursive) but must not wait for a thread that needs the watcher.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agents/usb/IUSBDriveNotificationHandler.h"

namespace DraveneMIMEEngineCommon {

class USBDriveWatcher {
public:
    virtual ~USBDriveWatcher() = default;
    virtual void StartMonitoring() = 0;
    virtual void StopMonitoring() = 0;
    // In the order the drives were first seen.
    virtual std::vector<std::string> GetDrives();
    // Appends a handler not registered yet and tells it the drives at once. Always true.
    virtual bool RegisterHandler(std::shared_ptr<IUSBDriveNotificationHandler> handler);
    // Once it returns, the handler is not called any more. Always true.
    virtual bool UnregisterHandler(std::shared_ptr<IUSBDriveNotificationHandler> handler);
    // "" when the drive is not known.
    virtual std::u16string GetDriveRootPath(const std::string& driveName) = 0;
    virtual std::u16string GetDriveSpaceText(const std::string& driveName) = 0;
    virtual std::u16string GetDriveLabel(const std::string& driveName) = 0;

protected:
    // Each call with the watcher lock held.
    void NotifyDriveStatusUpdated();
    void NotifyPostEject(const std::string& driveName);

    std::recursive_mutex watcherLock;
    std::vector<std::string> drives;
    std::vector<std::shared_ptr<IUSBDriveNotificationHandler>> handlers;
};

}  // namespace DraveneMIMEEngineCommon
