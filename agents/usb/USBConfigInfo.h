// One USB auto-copy registration: profile P of agent A goes to the drive whose configuration UID
// is C, shown under a label, copied by itself when the drive arrives or only on demand.
#pragma once

#include <string>
#include <vector>

namespace VMRAppCommon {

struct USBConfigInfo {
    std::string USBLabel;
    std::string ConfigurationUID;
    bool AutoStartCopy = false;
    std::string AgentUID;
    std::string ProfileUID;
};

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
