// Dates of the proleptic Gregorian calendar as day counts from 1970-01-01 and back
// (H. Hinnant's civil-date algorithms), for code that turns date fields into instants.
#pragma once

#include <cstdint>

namespace Utilities {

constexpr bool IsGregorianLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` 1 to 12.
constexpr int CivilDaysInMonth(int64_t year, int month)
{
    // 31 in the odd months up to July and the even ones from August on: a table here was copied
    // onto the stack at every call.
    if (month == 2)
        return IsGregorianLeapYear(year) ? 29 : 28;
    return 30 + ((month ^ (month >> 3)) & 1);
}

static_assert(CivilDaysInMonth(2021, 1) == 31 && CivilDaysInMonth(2021, 2) == 28 && CivilDaysInMonth(2020, 2) == 29 &&
              CivilDaysInMonth(2021, 3) == 31 && CivilDaysInMonth(2021, 4) == 30 && CivilDaysInMonth(2021, 5) == 31 &&
              CivilDaysInMonth(2021, 6) == 30 && CivilDaysInMonth(2021, 7) == 31 && CivilDaysInMonth(2021, 8) == 31 &&
              CivilDaysInMonth(2021, 9) == 30 && CivilDaysInMonth(2021, 10) == 31 &&
              CivilDaysInMonth(2021, 11) == 30 && CivilDaysInMonth(2021, 12) == 31 &&
              CivilDaysInMonth(1900, 2) == 28 && CivilDaysInMonth(2000, 2) == 29);

// Days from 1970-01-01 to the date; `month` 1 to 12, `day` 1 to 31.
constexpr int64_t CivilDaysFromDate(int64_t year, int64_t month, int64_t day)
{
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year = 1970;
    int month = 1;
    int day = 1;
};

constexpr CivilDate CivilDateFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

static_assert(CivilDaysFromDate(1970, 1, 1) == 0 && CivilDaysFromDate(2000, 3, 1) == 11017);
static_assert(CivilDateFromDays(11016).month == 2 && CivilDateFromDays(11016).day == 29);

}  // namespace Utilities
