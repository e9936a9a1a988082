// Protection of the current user's secrets on this host: AES-256-GCM under a per-user 32-byte
// master key ("dataprotection.key" in the configuration folder, made once, owner-only), with the
// description bound as associated data. A blob protected under another master key, or damaged,
// fails to open exactly as another user's blob would.
//
// Blob: "VDP1", 12-byte nonce, 4-byte little-endian description length, the description (UTF-8),
// the ciphertext, the 16-byte tag.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HostStoreStatus.h"

namespace DVPlatform {

std::filesystem::path DataProtectionKeyFile();

// Makes the master key on first use. False when it cannot be read or made.
bool ProtectHostData(const std::vector<uint8_t>& data, std::string_view description, std::vector<uint8_t>& blob);

// Found: `data` (and `description` when asked) hold the opened blob. Absent: the blob cannot be
// opened with this user's key (another key, damage, not a blob, or no key made yet). Unavailable:
// the master key exists but cannot be read, so nothing can be said about the blob.
HostStoreStatus UnprotectHostData(const std::vector<uint8_t>& blob, std::vector<uint8_t>& data,
                                  std::string* description = nullptr);

}  // namespace DVPlatform
