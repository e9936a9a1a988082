// VTIMEZONE components of iCalendar output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/time/ZoneArgument.h"

namespace Utilities {

// Writes ICU's VTIMEZONE of the zone for the time from 1970 on, ending in "\r\n". With a list
// of zone ids already written, a zone in the list is skipped (and counts as written) and a new
// one is added before it is built. False when ICU cannot build the component.
bool WriteVTimeZone(std::ostream& out, const icu::TimeZone& zone, std::vector<std::string>* written);

}  // namespace Utilities
