// The schedule record kept by profiles and app tasks, its stored text form and its English
// description.
#pragma once

#include <cstdint>
#include <string>

namespace DraveneMIMEEngineCommon {

enum ScheduleKind : uint8_t {
    ScheduleAutomatic = 0,  // never fired by the timer
    ScheduleManual = 1,     // never fired
    ScheduleInterval = 2,   // seconds: interval length
    ScheduleDaily = 3,      // seconds: time of day after local midnight
    ScheduleWeekly = 4,     // seconds: time of day, on the days of the weekday mask
    ScheduleDelay = 5,      // seconds: delay after registration, fires once
};

struct ScheduleSpec {
    // Travels with the spec through storage; the scheduler never reads it.
    uint8_t flags = 1;
    uint8_t kind = ScheduleAutomatic;
    int32_t seconds = 0;
    // Bit 0 Sunday ... bit 6 Saturday.
    uint8_t weekdays = 0;
    // The registration key in the timer registry; may be empty.
    std::string id;
};

// Reads "[id|]FFKKSSSSSSSSWW" (hexadecimal). Fields that do not convert keep their defaults;
// nothing is reported.
ScheduleSpec ParseScheduleSpec(const std::string& text);

// "%02X%02X%08X%02X" of flags, kind, seconds and weekdays, after "id|" when asked.
std::string FormatScheduleSpec(const ScheduleSpec& spec, bool withId);

// English text shown after "Backup is scheduled to occur ".
std::u16string DescribeSchedule(const ScheduleSpec& spec);

}  // namespace DraveneMIMEEngineCommon
