// What a drive object needs of the USB auto-copy manager; the registration record itself is
// shared with the profiles that carry registrations over from earlier versions.
#pragma once

#include <string>
#include <vector>

#include "profiles/managers/USBConfigInfo.h"

namespace VMRAppCommon {

// What a drive object needs of the auto-copy manager: the installation's identity on drives and
// the registrations kept in the agent database.
class IUSBSnapshotConfigProvider {
public:
    virtual ~IUSBSnapshotConfigProvider() = default;
    virtual std::string GetManagerUID() = 0;
    // Empty strings and AutoStartCopy false when there is no such registration.
    virtual USBConfigInfo GetConfiguration(const std::string& configurationUID, const std::string& agentUID,
                                           const std::string& profileUID) = 0;
    virtual std::vector<USBConfigInfo> GetConfigurationProfiles(const std::string& configurationUID) = 0;
    virtual std::vector<USBConfigInfo> GetProfileConfigurations(const std::string& agentUID,
                                                                const std::string& profileUID) = 0;
};

}  // namespace VMRAppCommon
