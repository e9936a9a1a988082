// The text forms of the structured columns of the team-profile tables, and the number readings
// their row readers share. Upper-case hexadecimal throughout; widths are minimum widths.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/timer/ScheduleSpec.h"

namespace DraveneMIMEEngineCommon {
class ServerConfiguration;
}

namespace VMRAppCommon {

// Only the low 48 bits of a flag word are stored; bits 48 to 63 live in memory only.
constexpr uint64_t kStoredFlagsMask = 0xFFFFFFFFFFFFull;
inline uint64_t StoredFlags(uint64_t flags)
{
    return flags & kStoredFlagsMask;
}

// A whole signed 64-bit decimal with an optional sign and nothing else.
bool ReadWholeInt64(const std::string& text, int64_t& value);
// FLAGS of every table: a whole number, masked to the stored bits.
bool ReadStoredFlags(const std::string& text, uint64_t& flags);
// The plain conversion of the numeric columns: leading digits with an optional sign, 0 when the
// text does not begin with a number.
int64_t ReadPlainDecimal(const std::string& text);

// SCHEDULEINFO: the first schedule with its id (the profile keeps one); empty for none.
std::string FormatScheduleInfo(const std::vector<DraveneMIMEEngineCommon::ScheduleSpec>& schedules);
// One schedule per non-empty line.
std::vector<DraveneMIMEEngineCommon::ScheduleSpec> ParseScheduleInfo(const std::string& text);

// SPACELOCATIONS: each row id in signed decimal followed by "\n" (0 for a location without row).
std::string FormatSpaceLocations(const std::vector<int64_t>& rowIds);
// Skips empty lines and ids for which isKnown answers false. False, with `rowIds` unchanged, when
// a non-empty line is not a whole number (a read error of the row).
bool ParseSpaceLocations(const std::string& text, const std::function<bool(int64_t)>& isKnown,
                         std::vector<int64_t>& rowIds);

// MSPCONFIGURATION: the server configuration's XML under its stored element name.
inline constexpr char kProfileServerConfigurationElement[] = "VMRProfile.ServerConfiguration";
std::string FormatServerConfiguration(const DraveneMIMEEngineCommon::ServerConfiguration& configuration);
std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> ParseServerConfiguration(const std::string& text);

// PROFILEDATADIRNAME of a new profile: the source type's folder name (import form for kinds other
// than 0) keyed by the profile uid, UTF-8.
std::string ProfileDataDirName(const std::string& profileUID, int profileKind, int sourceType);

}  // namespace VMRAppCommon
