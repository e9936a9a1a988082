// Pieces of saving an existing profile's settings that must hold whatever a step does: the
// profile's locks are released when a step throws, and the outcome of relocating several stores
// keeps the worst result instead of the last.
#pragma once

#include <string>

namespace VMRAppCommon {

inline constexpr const char* kSaveFailedMessage = "Unable to save changes, an error occurred during the process.";
inline constexpr const char* kPartialMountMessage =
    "[Warning] Partial success in mounting given backup archives (*.vlm) because it does not have complete set of "
    "backed-up items.\nPlease check profile log for more details.";
inline constexpr const char* kMountFailedMessage =
    "Failed to mount given backup archive (*.vlm). This may happen if you have provided an vlm which is not "
    "associated with this backup location.\nPlease check profile log for more details.";

// Holds the profile's run lock (LockOperations with the request to yield) for its lifetime.
template <class Profile>
class OperationsLockGuard {
public:
    explicit OperationsLockGuard(Profile& profile) : profile_(profile) { profile_.LockOperations(true); }
    ~OperationsLockGuard() { profile_.UnlockOperations(); }
    OperationsLockGuard(const OperationsLockGuard&) = delete;
    OperationsLockGuard& operator=(const OperationsLockGuard&) = delete;

private:
    Profile& profile_;
};

// Holds the profile lock (LockProfile with the interrupt request) for its lifetime.
template <class Profile>
class ProfileLockGuard {
public:
    explicit ProfileLockGuard(Profile& profile) : profile_(profile) { profile_.LockProfile(true); }
    ~ProfileLockGuard() { profile_.UnlockProfile(); }
    ProfileLockGuard(const ProfileLockGuard&) = delete;
    ProfileLockGuard& operator=(const ProfileLockGuard&) = delete;

private:
    Profile& profile_;
};

// The results of relocating the stores one after another.
class RelocationTally {
public:
    // Records one store's result; false when the remaining stores are not to be relocated
    // (cancelled, or failed).
    bool Add(int result);
    // 0 all relocated, 3 some only partly mounted, 1 cancelled, otherwise failed. A partial mount
    // stays reported when a later store relocates cleanly.
    int Result() const { return result_; }
    // The text to show for Result(); empty for 0 and 1.
    std::string Message() const;

private:
    int result_ = 0;
};

// The save's final result once every step ran: a failed rename decides, otherwise a partial
// mount of the store step is still reported (its warning shown after the other changes are
// written).
int CombineSaveResult(int storeResult, int renameResult);

}  // namespace VMRAppCommon
