// Names derived from a source type: the stem of profile data-folder names and the texts the user
// sees. Numbers outside the known range get the names of an unknown source.
#pragma once

#include <string>
#include <string_view>

namespace DraveneCommon {

// "<type name>-<CRC-32 of key in decimal>", the name of a profile's data folder. The type names
// are on disk in every user's folder tree, so they never change. Any non-zero import flag selects
// the import form.
std::u16string ProfileTypeName(int importFlag, int sourceType, const std::string& key);

std::u16string SourceDisplayName(int sourceType, std::u16string_view detail);

// The proposed name of a new backup, already made safe as a file name (no date stamp).
std::u16string DefaultBackupName(int sourceType, std::u16string_view detail);

std::u16string ProfileTypeDisplayName(int importFlag, int sourceType, std::u16string_view detail);

}  // namespace DraveneCommon
