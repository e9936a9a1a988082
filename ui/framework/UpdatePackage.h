// The safe handling of a downloaded update package: a private folder of its own, a detached
// Ed25519 signature checked before anything is unpacked, and the installer written under its
// bare name only, never through a link and never outside that folder. Nothing is executed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VMRAppCommon {

inline constexpr char kUpdatePackageName[] = "upgrade.zip";
// A package or installer larger than this is refused.
inline constexpr uint64_t kUpdateMaxBytes = 1ull << 30;
inline constexpr size_t kUpdateSignatureBytes = 64;

// A new folder (0700, a new name each time) under the user's cache folder; false when none could
// be made.
bool MakePrivateUpdateFolder(std::string& folder);

// True when `signature` is the Ed25519 signature of the file's bytes under the PEM public key.
bool VerifyUpdateSignature(const std::string& publicKeyPEM, const std::string& filePath,
                           const std::vector<uint8_t>& signature);

// The package's first entry whose name ends ".exe" (any case) is the installer. Its name must be a
// plain file name (no separator, no "..", no control character), or there is no installer. The
// installer is written into `folder` as a new file; its path, or empty when there is none.
std::string ExtractInstaller(const std::string& packagePath, const std::string& folder);

// Whether the entry name is a plain file name that may be written into the folder.
bool IsPlainEntryName(const std::string& name);

// Removes the folder and everything in it (no link is followed).
void RemoveUpdateFolder(const std::string& folder);

}  // namespace VMRAppCommon
