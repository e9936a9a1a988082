// One USB auto-copy registration: profile P of agent A goes to the drive whose configuration UID
// is C, shown under a label, copied by itself when the drive arrives or only on demand. Kept here
// so that the legacy profile manager can read the registrations it hands to the USB manager.
#pragma once

#include <string>

namespace VMRAppCommon {

struct USBConfigInfo {
    std::string USBLabel;
    std::string ConfigurationUID;
    bool AutoStartCopy = false;
    std::string AgentUID;
    std::string ProfileUID;
};

}  // namespace VMRAppCommon
