// A zone's offset from UTC at an instant, remembered per span between the zone's transitions.
#pragma once

#include <unicode/timezone.h>

namespace Utilities {

// The raw and daylight offsets (milliseconds) of `zone` at the UTC instant `utc` (milliseconds),
// exactly as zone.getOffset(utc, false, ...) gives them; false when ICU fails. Every converted
// event asks for several of these in a handful of zones, and ICU searches its transition table
// each time: the answer is kept, per thread, for the whole span between two transitions.
bool ZoneOffsetAt(const icu::TimeZone& zone, UDate utc, int32_t& rawOffset, int32_t& dstOffset);

}  // namespace Utilities
