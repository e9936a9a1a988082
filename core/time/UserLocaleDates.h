// Dates in the user's short date style, with the locale's words for today, yesterday and
// tomorrow on those days.
#pragma once

#include <cstdint>
#include <string>

namespace Utilities {

// UTF-8 text in the default zone.
std::string FormatUserLocaleDate(int64_t time);

// The same short date style without the words for near days: for dates that are stored and read
// back on another day, where "yesterday" would mean another date.
std::string FormatUserLocaleDateFixed(int64_t time);

// The start of the day the text names, in the default zone: an ISO date ("2019-06-01") or a
// date in the user's short style, the whole text read (blanks around it aside). 0 for text that
// does not match.
int64_t ParseUserLocaleDate(const std::u16string& text);

}  // namespace Utilities
