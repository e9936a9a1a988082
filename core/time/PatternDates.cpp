#include "core/time/PatternDates.h"

#include <cstdio>

#include "core/time/CachedDateFormat.h"

namespace Utilities {

namespace {

// Days from 1970-01-01 to the given civil date of the proleptic Gregorian calendar; months and
// days outside their range carry over as they do in timegm.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    int64_t monthIndex = month - 1;
    // Rounds down for negative indexes too: month 0 has index -1 and becomes December of the year
    // before.
    year += monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    monthIndex -= (monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12) * 12;
    int64_t m = monthIndex + 1;
    // Years start in March here, which puts the leap day last. 2015-01-05 gives y 2014, era 5,
    // yearOfEra 14, dayOfYear 306 and dayOfEra 5419, so the result is 16440.
    int64_t y = m <= 2 ? year - 1 : year;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yearOfEra = y - era * 400;
    int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

CachedDateFormat& FormatCache()
{
    static CachedDateFormat format("", icu::Locale::getDefault());
    return format;
}

CachedDateFormat& ParseCache()
{
    static CachedDateFormat format("", icu::Locale::getDefault());
    return format;
}

}  // namespace

std::string FormatDateTime(int64_t time, std::string pattern, const icu::TimeZone* zone)
{
    return FormatCache().WithPattern(pattern, icu::Locale::getDefault(), zone, std::string(),
                                     [&](icu::SimpleDateFormat& f) {
                                         icu::UnicodeString out;
                                         f.format(UDateFromSeconds(time), out);
                                         return ToASCII(out);
                                     });
}

int64_t ParseDateTime(std::string text, std::string pattern, const icu::TimeZone* zone)
{
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    return ParseCache().WithPattern(pattern, icu::Locale::getDefault(), zone, int64_t{0},
                                    [&](icu::SimpleDateFormat& f) { return ParseWith(f, value); });
}

int64_t ParseDayMonthYear(std::string text)
{
    static CachedDateFormat format("EEE dd-MMM-yyyy", icu::Locale::getDefault());
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    return format.With(nullptr, int64_t{0}, [&](icu::SimpleDateFormat& f) { return ParseWith(f, value); });
}

int64_t ParseISO8601UTC(const char* text)
{
    if (text == nullptr)
        return -1;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // sscanf stops at the first field that does not fit and leaves the rest 0; below 1 covers both
    // an empty text and one without a leading number.
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) < 1)
        return -1;
    return DaysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

}  // namespace Utilities
