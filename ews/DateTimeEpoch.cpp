// Seconds since 1970 of EWS date-time texts.
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "ews/Calendar.h"
#include "ews/Exceptions.h"

namespace ews {

namespace {

// Seconds of the date and time by ICU's lenient Gregorian calendar, in the default zone when
// `local`, else in UTC.
int64_t CalendarSeconds(bool local, int year, int month, int day, int hour, int minute, int32_t seconds,
                        const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(local ? icu::TimeZone::createDefault()
                                              : icu::TimeZone::getGMT()->clone());
    icu::GregorianCalendar calendar(zone.release(), status);
    if (U_FAILURE(status))
        throw exception("to_epoch: Couldn't create GregorianCalendar");
    calendar.setLenient(true);
    calendar.clear();
    calendar.set(year, month - 1, day, hour, minute, seconds);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate milliseconds = calendar.getTime(status);
    if (U_FAILURE(status))
        throw exception("to_epoch: Couldn't create GregorianCalendar");
    // Lenient fields far out of range give an instant past what 64 bits of milliseconds hold.
    if (!(std::fabs(milliseconds) < 9.2e18))
        throw exception("to_epoch: could not parse string" + text);
    return static_cast<int64_t>(milliseconds) / 1000;
}

}  // namespace

int64_t date_time::to_epoch(const std::string& text)
{
    if (text.empty())
        throw exception("to_epoch called on empty date_time");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, offsetHours = 0, offsetMinutes = 0;
    float seconds = 0;
    char separator = 'T', designator = 0;
    const int fields = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%f%c%d:%d", &year, &month, &day, &separator, &hour,
                                   &minute, &seconds, &designator, &offsetHours, &offsetMinutes);
    if (fields == EOF)
        throw exception("to_eoch: sscanf failed");
    if (fields < 6)
        throw exception("to_epoch: could not parse string" + text);
    bool local = false;
    if (fields == 7) {
        local = separator == 'T';
    } else if (fields == 8) {
        if (designator != 'Z' || separator != 'T')
            throw exception("to_epoch: unexpected character at match 7: " + text);
    } else if (fields == 10) {
        if (separator == 'T' && designator != '+' && designator != '-')
            throw exception("to_epoch: unexpected character at match 7: " + text);
    }
    if (fields < 7)
        seconds = 0;
    // Whole seconds that no int holds (or no number at all: inf, nan) are no time of day.
    const double wholeSeconds = std::floor(static_cast<double>(seconds));
    if (!(wholeSeconds >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          wholeSeconds <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        throw exception("to_epoch: could not parse string" + text);
    int64_t result = 0;
    if (!local && year >= 1600 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
        hour <= 23 && minute >= 0 && minute <= 59 && wholeSeconds >= 0 && wholeSeconds <= 60) {
        // A UTC time in the usual ranges, as servers send them: counted directly, as the lenient
        // Gregorian calendar would (a day past its month's end carries over), without building
        // a calendar for every item.
        std::tm fieldsOfDay{};
        fieldsOfDay.tm_year = year - 1900;
        fieldsOfDay.tm_mon = month - 1;
        fieldsOfDay.tm_mday = day;
        fieldsOfDay.tm_hour = hour;
        fieldsOfDay.tm_min = minute;
        fieldsOfDay.tm_sec = static_cast<int>(wholeSeconds);
        result = static_cast<int64_t>(timegm(&fieldsOfDay));
    } else {
        result = CalendarSeconds(local, year, month, day, hour, minute, static_cast<int32_t>(wholeSeconds), text);
    }
    if (fields == 10 && (designator == '+' || designator == '-')) {
        const int64_t offset = static_cast<int64_t>(offsetHours) * 3600 + static_cast<int64_t>(offsetMinutes) * 60;
        result += designator == '+' ? -offset : offset;
    }
    return result;
}

}  // namespace ews
