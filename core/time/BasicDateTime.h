// The iCalendar basic form of a wall-clock time, "yyyyMMdd" or "yyyyMMddTHHmmss", from seconds
// since 1970-01-01 00:00 of that clock.
#pragma once

#include <cstdint>
#include <string>

namespace Utilities {

// Years held to 0000-9999; written by hand, since calendar writers make several for every
// item and a formatted print cost more than the rest of their lines.
void AppendBasicDateTime(std::string& out, int64_t wallSeconds, bool dateOnly);

}  // namespace Utilities
