// Protection of secrets for the current user only, over the host's data protector.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/HostStoreStatus.h"

namespace DraveneMIMEEngineCommon {

// The description every protected secret carries.
inline constexpr char kSecuredDataDescription[] = "Velmoor secured data.";

// True when the protected output is not empty. The input is wiped and released either way.
bool DPAPIProtect(std::vector<uint8_t>& bytes, std::vector<uint8_t>& protectedBytes);
// True when the unprotected output is not empty. `status`, when given, tells a blob that cannot
// be opened (Absent: another user's, damaged) from a key store that could not be read
// (Unavailable). The input is released.
bool DPAPIUnprotect(std::vector<uint8_t>& protectedBytes, std::vector<uint8_t>& bytes,
                    DVPlatform::HostStoreStatus* status = nullptr);

}  // namespace DraveneMIMEEngineCommon
