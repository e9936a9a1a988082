// The recovery key file the security set-up saves: the private key's PEM text. Read whole, within
// a bound, before anything parses it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace VMRAppCommon {

// A recovery key is a PEM text of a few kilobytes; a larger file is not one.
inline constexpr std::uintmax_t kLargestRecoveryKeyFile = 64 * 1024;

// False, with text empty, for a file that is missing, unreadable or larger than the bound.
bool ReadRecoveryKeyFile(const std::filesystem::path& file, std::string& text);

}  // namespace VMRAppCommon
