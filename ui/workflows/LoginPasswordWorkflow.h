// The application-password window: asks until the password unlocks the application or the user
// gives up. The calling thread waits (never the GUI thread); the password is tried there too, so
// the window stays responsive while the key is derived.
#pragma once

#include <string>

namespace VMRAppCommon {

class LoginPasswordWorkflow {
public:
    // True once the entered password unlocks the application. With offerRemember the window
    // offers to remember it; when chosen, it is stored in the key chain under keyChainEntry.
    static bool Authenticate(bool offerRemember, const std::string& keyChainEntry);
};

}  // namespace VMRAppCommon
