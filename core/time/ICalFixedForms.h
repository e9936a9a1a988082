// The fixed iCalendar forms ("yyyyMMdd", "yyyyMMddTHHmmss", the same with a final 'Z') read by
// hand. Calendars carry thousands of them, and building and running ICU's parser for each one
// costs a hundred times more than reading eight or fifteen digits. Anything unusual is declined
// so that the ICU parser, which is lenient about out-of-range fields, keeps answering for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/time/ZoneArgument.h"

namespace Utilities {

struct ICalWallTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// An eight-character DATE, a fifteen-character DATE-TIME or a sixteen-character one ending in
// 'Z', made of ASCII digits with every field inside its calendar range (years 1600 to 9999,
// where the Gregorian calendar applies throughout). Empty for any other text.
std::optional<ICalWallTime> ReadFixedICalForm(std::string_view value);

// The instant (seconds, truncated like ICU's milliseconds are elsewhere) at which the wall-clock
// time is read in `zone`, GMT when null. A wall time that a DST change skips is read with the
// offset in force before the change, one that it repeats as its later occurrence: the way ICU's
// lenient calendars resolve them. Empty when the zone is not one whose offsets can be asked
// from local time.
std::optional<int64_t> WallTimeToUTC(const ICalWallTime& wall, const icu::TimeZone* zone);

}  // namespace Utilities
