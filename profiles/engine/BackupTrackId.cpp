#include "profiles/engine/BackupTrackId.h"

#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveFormat.h"

namespace VMRAppCommon {

namespace {

constexpr size_t kSuffixStart = 19;

}  // namespace

std::string BackupTrackIdText(uint64_t itemNumber, uint16_t itemType)
{
    TrackIdBytes bytes {};
    bytes[0] = static_cast<uint8_t>(itemType);
    bytes[1] = static_cast<uint8_t>(itemType >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = static_cast<uint8_t>(itemNumber >> (8 * i));
    return ArchivedStorage::UUIDText(bytes.data());
}

std::string BackupTrackIdSuffix(uint64_t itemNumber)
{
    return BackupTrackIdText(itemNumber).substr(kSuffixStart);
}

std::string BackupTrackIdPattern(uint64_t itemNumber)
{
    return "%" + BackupTrackIdSuffix(itemNumber);
}

bool ParseBackupTrackId(const std::string& text, TrackIdBytes& bytes)
{
    TrackIdBytes parsed {};
    if (!ArchivedStorage::ParseUUIDText(text, parsed.data()))
        return false;
    bytes = parsed;
    return true;
}

uint64_t TrackIdItemNumber(const TrackIdBytes& bytes)
{
    uint64_t number = 0;
    for (int i = 7; i >= 0; --i)
        number = (number << 8) | bytes[8 + i];
    return number;
}

uint16_t TrackIdItemType(const TrackIdBytes& bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace VMRAppCommon
