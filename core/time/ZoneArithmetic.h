// Wall-clock arithmetic in a zone, and the bounds of a calendar day.
#pragma once

#include <cstdint>
#include <vector>

#include "core/time/ZoneArgument.h"

namespace Utilities {

// time + the zone's raw offset, plus its DST offset at that instant when `useDST` is set.
int64_t UTCToLocal(int64_t time, const icu::TimeZone* zone, bool useDST);

// local - the zone's raw offset, minus the DST offset in force at that local time when `useDST`.
int64_t LocalToUTC(int64_t local, const icu::TimeZone* zone, bool useDST);

// 00:00:00 and 23:59:59 of the calendar day of `time` in the zone (Gregorian calendar).
int64_t StartOfDay(int64_t time, const icu::TimeZone* zone);
int64_t EndOfDay(int64_t time, const icu::TimeZone* zone);

// The local midnights of the `days` calendar days that end with the day of `now`, oldest first.
// Each is found from the middle of its day: stepping back whole 86,400-second days from today's
// midnight lands an hour off once a clock change lies between.
std::vector<int64_t> LastDayStarts(int64_t now, int days, const icu::TimeZone* zone);
// The local midnight that ends the day starting at `dayStart` (23, 24 or 25 hours later).
int64_t NextDayStart(int64_t dayStart, const icu::TimeZone* zone);

}  // namespace Utilities
