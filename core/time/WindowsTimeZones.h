// Look-ups of Windows time-zone ids and display names, and their IANA equivalents.
#pragma once

#include <string>
#include <utility>

namespace Utilities {

// The IANA id that ICU's Windows zone data gives for the world region ("001"); empty for an
// empty or unknown id.
std::string WindowsZoneIdToIANA(const std::string& windowsId);

// The same mapping under the name the converters of Windows-zone data use for it.
inline std::string (&WindowsToOlsonTimeZoneId)(const std::string&) = WindowsZoneIdToIANA;

// Finds a zone by its display name, without regard to case; a name written with "UTC" finds
// the entry written with "GMT". Fills `zone` (Windows id, display name as stored) when found.
bool LookupTimeZoneIdByDisplayName(std::string displayName, std::pair<std::string, std::string>& zone);

// Finds a zone by its Windows id (a retired id stands for its current one), without regard to
// case. Fills `zone` when found and leaves it untouched otherwise.
bool LookupTimeZoneByWindowsId(std::string windowsId, std::pair<std::string, std::string>& zone);

}  // namespace Utilities
