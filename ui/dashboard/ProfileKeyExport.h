// The profile key file the card's "Export Key" saves: the key of the profile's backup store, which
// with the store's public key opens the backup without the application password. It is written
// owner-only and replaces the chosen file only whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VMRAppCommon {

class IVMRProfile;

// Two lines: the Base64 of the store key, "\n", the Base64 of the public key's PEM text; nothing
// after the second line.
std::string ProfileKeyFileText(const std::vector<uint8_t>& storeKey, const std::string& publicKeyPEM);

enum class KeyExportResult { Saved, KeyNotHeld, WriteFailed };

// Writes the key file of the profile's first backup store to the host path. `why` holds the
// reason of a failed write.
KeyExportResult ExportProfileKeyFile(const std::shared_ptr<IVMRProfile>& profile, const std::string& hostPath,
                                     std::string& why);

// The text the user is shown for a result.
std::string KeyExportMessage(KeyExportResult result, const std::string& hostPath, const std::string& why);

}  // namespace VMRAppCommon
