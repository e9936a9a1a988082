// What wants to hear of USB drives arriving and going: the auto-copy manager and the
// registration view.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

class IUSBDriveNotificationHandler {
public:
    virtual ~IUSBDriveNotificationHandler() = default;
    // The drive set or a drive's data changed; the handler asks the watcher for the drives.
    virtual void DriveStatusUpdated() = 0;
    // Never asked by the watcher; the program's handlers answer true.
    virtual bool PreEject(const std::string& driveName) = 0;
    virtual void PostEject(const std::string& driveName) = 0;
};

}  // namespace DraveneMIMEEngineCommon
