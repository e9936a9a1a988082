// The application-password window: asks until the password unlocks the application, a recovery
// with the saved recovery key succeeds, or the user gives up. The calling thread waits (never the
// GUI thread); passwords and the recovery are tried there too, so the window stays responsive
// while the key is derived. Wrong passwords bring a growing wait (see LoginDelay.h).
#pragma once

#include <string>

namespace VMRAppCommon {

class LoginPasswordWorkflow {
public:
    // True once the entered password unlocks the application or the recovery key did. With
    // offerRemember the window offers to remember the password; when chosen, it is stored in the
    // key chain under keyChainEntry.
    static bool Authenticate(bool offerRemember, const std::string& keyChainEntry);

    // The kept wait in seconds (0 when missing or unreadable), and its replacement; 0 also
    // forgets the wrong attempts.
    static int ReadLoginDelay();
    static void StoreLoginDelay(int seconds);
};

}  // namespace VMRAppCommon
