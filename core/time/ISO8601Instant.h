// ISO 8601 date-times as written by Outlook for Mac archives and their recurrence records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Utilities {

// "2021-03-04T05:06:07" (or a space for the "T"), with an optional fraction and "Z" or a +hh:mm,
// +hhmm or +hh offset; a date alone is its midnight; blanks around it are allowed. Without a zone
// suffix the text is UTC. False for anything else, so an empty or damaged text is never an
// instant (not 1969 or 1970). A leap second counts as the last second of its minute.
bool ParseISO8601Instant(const char* text, int64_t& unixSeconds);
// The same reading of a text whose length is known: `text[length]` is its terminating NUL.
bool ParseISO8601Instant(const char* text, size_t length, int64_t& unixSeconds);

// The iCalendar UTC form ("yyyyMMddTHHmmssZ") of the instant of a text in the plain form
// ("2021-03-04T05:06:07", with or without "Z", `text[length]` its NUL), written at `to` from the
// text's digits without the instant made first; false, writing nothing, for a text of any other
// form, which ParseISO8601Instant reads.
inline constexpr size_t kPlainFormAsBasicUTCLength = 16;
bool WritePlainFormAsBasicUTC(const char* text, size_t length, char* to);
// The same text's UTC day as "yyyy-MM-dd".
inline constexpr size_t kPlainFormAsDateLength = 10;
bool WritePlainFormAsDate(const char* text, size_t length, char* to);

}  // namespace Utilities
