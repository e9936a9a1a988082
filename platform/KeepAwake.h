// Asking the host to keep the system awake while long work runs.
#pragma once

#include <memory>

namespace DVPlatform {

class IKeepAwakeHost {
public:
    virtual ~IKeepAwakeHost() = default;
    // Puts a request to keep the system awake in force (true) or withdraws it (false); repeating
    // either changes nothing. False when the host offers no way to keep the system awake.
    virtual bool SetSystemRequired(bool required) = 0;
};

// The desktop's login manager: a sleep inhibitor held over the system bus while in force.
std::shared_ptr<IKeepAwakeHost> SystemKeepAwakeHost();

}  // namespace DVPlatform
