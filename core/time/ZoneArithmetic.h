// Wall-clock arithmetic in a zone, and the bounds of a calendar day.
#pragma once

#include <cstdint>

#include "core/time/ZoneArgument.h"

namespace Utilities {

// time + the zone's raw offset, plus its DST offset at that instant when `useDST` is set.
int64_t UTCToLocal(int64_t time, const icu::TimeZone* zone, bool useDST);

// local - the zone's raw offset, minus the DST offset in force at that local time when `useDST`.
int64_t LocalToUTC(int64_t local, const icu::TimeZone* zone, bool useDST);

// 00:00:00 and 23:59:59 of the calendar day of `time` in the zone (Gregorian calendar).
int64_t StartOfDay(int64_t time, const icu::TimeZone* zone);
int64_t EndOfDay(int64_t time, const icu::TimeZone* zone);

}  // namespace Utilities
