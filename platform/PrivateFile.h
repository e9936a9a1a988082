// Files the program keeps for itself (its registry and preference databases) are owner-only and
// writable by their owner, whatever the umask of the process that made them.
#pragma once

#include <filesystem>
#include <string>

namespace DVPlatform {

// Creates the file 0600 when it is missing (an empty file), and gives a file of ours any other
// mode back 0600: one more open, or one left unreadable or unwritable by an earlier umask. False,
// with the reason in why, when the path is not a regular file (a link is not followed), belongs
// to another user, or its mode cannot be set.
bool PreparePrivateFile(const std::filesystem::path& file, std::string* why = nullptr);

// Puts exactly `bytes` at `file`, owner-only (0600) from the first byte: they are written to a new
// file beside it, flushed to the disk and renamed over the path, so a reader (or a crash) sees
// either the old file or the whole new one, never a part. False, with the reason in why and no
// file left behind, when any step fails.
bool ReplacePrivateFile(const std::filesystem::path& file, const std::string& bytes, std::string* why = nullptr);

}  // namespace DVPlatform
