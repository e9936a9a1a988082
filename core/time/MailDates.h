// Dates for display, RFC 2822 Date headers and mbox "From " lines, always in English.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/time/ZoneArgument.h"

namespace Utilities {

// "Mon, 05 Jan 2015 04:04 PM", with " +0100" when `withZone` is set; at most 127 code units.
std::u16string FormatDisplayDateTime(const int64_t& time, const icu::TimeZone* zone, bool withZone);

// "Mon, 05 Jan 2015 16:04:05 +0100".
std::string FormatRFC2822Date(const int64_t& time, const icu::TimeZone* zone);

// "Mon Jan 05 16:04:05 2015" as UTF-8 in `buffer`, always NUL-terminated within `capacity`.
// True when the whole text fit.
bool FormatMboxFromDate(const int64_t& time, char* buffer, size_t capacity, const icu::TimeZone* zone);

}  // namespace Utilities
