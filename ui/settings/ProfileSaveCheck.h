// What "Save" in the profile settings window does with the edits: which message stops it, which
// question it asks first, or that the settings are accepted. The window shows the outcome; the
// checks themselves need no window.
#pragma once

#include <functional>
#include <string>

#include "ui/settings/ProfileScheduleFields.h"

namespace VMRAppCommon {

struct ProfileSaveInput {
    bool isNewProfile = false;
    // Flags bit 1: the name is fixed and not checked.
    bool archived = false;
    // UTF-8; the profile's stored name (existing profiles) and the trimmed name typed.
    std::string currentName;
    std::string editedName;
    // Whether another profile has this name (the profile manager's look-up by name).
    std::function<bool(const std::string&)> nameTaken;
    ProfileScheduleFields schedule;
    // New profiles: 1 when the user chose to secure the profile's data.
    int securityMode = 0;
    bool appSecurityConfigured = false;
    bool hasBackupStore = false;
    int sourceType = 0;
};

enum class ProfileSaveOutcome {
    // An error message (text in ProfileSaveCheck::message) with "Ok"; nothing is saved.
    Refused,
    // The application's security must be set up first ("Continue" / "Cancel").
    SecuritySetupNeeded,
    // Ask "Since Beginning" or "From Now Onwards", then accept.
    AskBackupStart,
    Accepted,
};

struct ProfileSaveCheck {
    ProfileSaveOutcome outcome = ProfileSaveOutcome::Accepted;
    std::string message;
};

ProfileSaveCheck CheckProfileSave(const ProfileSaveInput& input);

// The name as the window keeps it: blanks and spaces of the classic locale trimmed at the end,
// then at the start.
std::string TrimProfileName(const std::string& typed);

inline constexpr const char* kEmptyNameMessage = "Please provide a profile name.";
inline constexpr const char* kTakenNameMessage =
    "Provile name is already used for another profile. Please provide a new name.";
inline constexpr const char* kSecuritySetupMessage =
    "You have chosen to secure your profile data so you must setup App Level Security before proceeding. This "
    "action is required only once.";
inline constexpr const char* kNoStorageMessage = "Please select a storage space.";
inline constexpr const char* kBackupStartQuestion =
    "Since Beginning(Recommended) : Everything since beginning will be backed up. It may take a while to backup your "
    "existing email data.\n\nFrom Now Onwards : Only new emails or data which is received from now onwards, will be "
    "backed up.";

}  // namespace VMRAppCommon
