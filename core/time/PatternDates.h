// Dates in a caller's ICU pattern and in a few fixed text forms.
#pragma once

#include <cstdint>
#include <string>

#include "core/time/ZoneArgument.h"

namespace Utilities {

// Formats in the process default locale with `pattern` (the last pattern used is kept built).
// Characters outside ASCII come out as the substitution byte 0x1A.
std::string FormatDateTime(int64_t time, std::string pattern, const icu::TimeZone* zone);

// Parses `text` with `pattern` in the process default locale; 0 when it does not match.
int64_t ParseDateTime(std::string text, std::string pattern, const icu::TimeZone* zone);

// "EEE dd-MMM-yyyy" in the process default locale and zone; 0 when it does not match.
int64_t ParseDayMonthYear(std::string text);

// "yyyy-mm-ddThh:mm:ss" read as UTC (a zone suffix is not read; missing fields count as 0).
// -1 when not even the year can be read.
int64_t ParseISO8601UTC(const char* text);

}  // namespace Utilities
