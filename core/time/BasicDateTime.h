// The iCalendar basic form of a wall-clock time, "yyyyMMdd" or "yyyyMMddTHHmmss", from seconds
// since 1970-01-01 00:00 of that clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Utilities {

// Years held to 0000-9999; written by hand, since calendar writers make several for every
// item and a formatted print cost more than the rest of their lines.
void AppendBasicDateTime(std::string& out, int64_t wallSeconds, bool dateOnly);
// The same text written at `to` (kBasicDateLength or kBasicDateTimeLength characters, no
// terminator), for a writer that puts a whole line at once; the end of the text.
inline constexpr size_t kBasicDateLength = 8;
inline constexpr size_t kBasicDateTimeLength = 15;
char* WriteBasicDateTime(char* to, int64_t wallSeconds, bool dateOnly);

}  // namespace Utilities
