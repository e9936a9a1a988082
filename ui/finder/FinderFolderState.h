// The finder's folder selection kept from one start of the program to the next: per store, the
// FoldersV1 row ids of its selected view-cache folders as little-endian 64-bit numbers, packed,
// under "com.orvane.folderstate." and the name of the folder that holds the store. Two stores in
// folders of the same name share one key: the stored form says so and stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DraveneCommon {
class AppPreferences;
}  // namespace DraveneCommon

// Empty when the store path has no parent folder name.
std::string FinderFolderStateKey(const std::u16string& storePath);

// The ids stored for the store; nothing when there is no value, it is empty, or its length is no
// multiple of 8 (a damaged value selects nothing).
std::optional<std::vector<uint64_t>> ReadFinderFolderState(DraveneCommon::AppPreferences& preferences,
                                                           const std::u16string& storePath);

// An empty list stores an empty value: the next finder then selects nothing. Nothing is written
// when the key would be empty or the preferences are not open.
void WriteFinderFolderState(DraveneCommon::AppPreferences& preferences, const std::u16string& storePath,
                            const std::vector<uint64_t>& folderRowIds);
