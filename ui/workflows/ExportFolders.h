// The folders an export writes: its fresh output folder beside earlier exports, and a private
// scratch folder of its own; and the reading of the PST split size the user types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VMRAppCommon {

// The split size in bytes for the typed number of gigabytes: empty text, text that is not a
// number, and n <= 0 mean no split (0); a number whose byte count does not fit gives nothing.
std::optional<int64_t> ParseSplitSizeGB(const std::string& text);

// Creates "<directory>/<name>", or the first free "<name> (n)", with an exclusive mkdir, so two
// exports into one directory never share a folder. Host paths. Returns 0 and the made folder,
// or the errno of the failure.
int CreateUniqueExportFolder(const std::string& directory, const std::string& name, std::string& created);

// A folder only this user can enter (0700) under the user's cache folder, new for every call;
// removed with its content by RemovePrivateTempFolder. Empty when none could be made.
std::string MakePrivateTempFolder();
void RemovePrivateTempFolder(const std::string& folder);

}  // namespace VMRAppCommon
