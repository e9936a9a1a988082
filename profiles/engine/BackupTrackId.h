// The view cache's backup track id of a collection item: the UUID text of a 16-byte value whose
// first two bytes hold the item type and whose last eight bytes hold the collection item number,
// both little-endian. Only the last 17 characters (the item number) are the same in every mirror.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace VMRAppCommon {

using TrackIdBytes = std::array<uint8_t, 16>;

// The UUID text of (type, zeros, item number); type 0 gives the form the look-ups start from.
std::string BackupTrackIdText(uint64_t itemNumber, uint16_t itemType = 0);
// The 17 characters that identify the item across mirrors.
std::string BackupTrackIdSuffix(uint64_t itemNumber);
// The LIKE pattern that finds the item's rows: "%" and the suffix.
std::string BackupTrackIdPattern(uint64_t itemNumber);
// False, with the bytes untouched, for text that is not a UUID.
bool ParseBackupTrackId(const std::string& text, TrackIdBytes& bytes);
uint64_t TrackIdItemNumber(const TrackIdBytes& bytes);
uint16_t TrackIdItemType(const TrackIdBytes& bytes);

}  // namespace VMRAppCommon
