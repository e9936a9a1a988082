// The update check: a build setting names an HTTPS address that answers with the latest build
// number in plain decimal. The number is kept in the preferences, where the update reminder
// compares it with the running build; an empty address (the default) means no check runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/notify/IDVNotification.h"

namespace VMRAppCommon {

inline constexpr char kLatestBuildPreference[] = "com.orvane.update.latestbuild";
// The longest answer read: a build number is a few digits.
inline constexpr size_t kBuildNumberMaxBytes = 32;

// Posted when the update check has stored a latest build number.
class VersionUpdateNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    using IDVNotification::IDVNotification;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

// Decimal digits only (one trailing line break allowed), at most kBuildNumberMaxBytes bytes in
// all, within the signed 64-bit range.
bool ParseBuildNumber(const std::string& text, int64_t& value);

// The build settings; tests replace them.
std::string GetUpdateCheckAddress();
void SetUpdateCheckAddress(std::string address);
// The PEM public key (Ed25519) that signs update packages.
std::string GetUpdatePublicKey();
void SetUpdatePublicKey(std::string pem);

// Fetches the number (HTTPS only, peer verified), stores it and posts VersionUpdateNotification.
// 0 done; 2 no address, a refused address, a failed transfer or an answer that does not read.
int CheckForUpdate();

// The stored latest build number; false when there is none or it does not read.
bool ReadLatestBuild(int64_t& build);

}  // namespace VMRAppCommon
