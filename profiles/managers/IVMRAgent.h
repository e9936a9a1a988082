// What a profile manager needs of the agent that owns it. The agents implement it.
#pragma once

#include <string>

namespace VMRAppCommon {

class IVMRAgent {
public:
    virtual ~IVMRAgent() = default;
    // The agent uid that every profile row of the agent carries.
    virtual std::string GetUID() = 0;
};

}  // namespace VMRAppCommon
