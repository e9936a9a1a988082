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

// H. Hinnant's forms, for every year: eras of 400 years by division.
constexpr int64_t CivilDaysFromDateAnyYear(int64_t year, int64_t month, int64_t day)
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

constexpr CivilDate CivilDateFromDaysAnyDay(int64_t days)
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

namespace civil {

// C. Neri and L. Schneider's forms ("Euclidean affine functions and their application to calendar
// algorithms", 2022): unsigned 32-bit arithmetic on days counted from a 1 March far enough back
// (3,670 eras of 400 years before 0000-03-01) that every date of the range below is past it, where
// the general forms' signed 64-bit divisions were most of a date's cost.
constexpr uint32_t kShiftYears = 400 * 3670;
constexpr uint32_t kShiftDays = 719468 + 146097 * 3670;
// The years from the shifted origin on whose 1461 * year stays within 32 bits.
constexpr int64_t kFirstFastYear = -int64_t {kShiftYears} + 1;
constexpr int64_t kLastFastYear = int64_t {UINT32_MAX / 1461} - kShiftYears;
// The days from the shifted origin on whose 4 * day + 3 stays within 32 bits.
constexpr int64_t kFirstFastDay = -int64_t {kShiftDays};
constexpr int64_t kLastFastDay = int64_t {(UINT32_MAX - 3) / 4} - kShiftDays;

}  // namespace civil

// Days from 1970-01-01 to the date; `month` 1 to 12, `day` 1 to 31.
constexpr int64_t CivilDaysFromDate(int64_t year, int64_t month, int64_t day)
{
    // Fields outside their ranges (a day past the month's end, as date arithmetic hands over) keep
    // the general form's answer.
    if (year < civil::kFirstFastYear || year > civil::kLastFastYear || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return CivilDaysFromDateAnyYear(year, month, day);
    const bool early = month < 3;
    // The year counted from 1 March, shifted to be positive, and the month from March.
    const uint32_t y = static_cast<uint32_t>(year + civil::kShiftYears) - (early ? 1 : 0);
    const uint32_t m = static_cast<uint32_t>(month) + (early ? 12 : 0);
    const uint32_t century = y / 100;
    const uint32_t yearDays = 1461 * y / 4 - century + century / 4;
    const uint32_t monthDays = (979 * m - 2919) / 32;
    return int64_t {yearDays + monthDays + static_cast<uint32_t>(day) - 1} - civil::kShiftDays;
}

constexpr CivilDate CivilDateFromDays(int64_t days)
{
    if (days < civil::kFirstFastDay || days > civil::kLastFastDay)
        return CivilDateFromDaysAnyDay(days);
    const uint32_t n = static_cast<uint32_t>(days + civil::kShiftDays);
    // The century, then the year of the century and the day of that year by one 64-bit product.
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t dayOfCentury = n1 % 146097 / 4;
    const uint64_t product = uint64_t {2939745} * (4 * dayOfCentury + 3);
    const uint32_t yearOfCentury = static_cast<uint32_t>(product >> 32);
    const uint32_t dayOfYear = static_cast<uint32_t>(product) / 2939745 / 4;
    // Month and day from the day of the year that starts on 1 March.
    const uint32_t n3 = 2141 * dayOfYear + 197913;
    const uint32_t month = n3 >> 16;
    const uint32_t day = (n3 & 0xFFFF) / 2141;
    const bool nextYear = dayOfYear >= 306;
    CivilDate date;
    date.year = int64_t {100 * century + yearOfCentury + (nextYear ? 1 : 0)} - civil::kShiftYears;
    date.month = static_cast<int>(nextYear ? month - 12 : month);
    date.day = static_cast<int>(day + 1);
    return date;
}

static_assert(CivilDaysFromDate(1970, 1, 1) == 0 && CivilDaysFromDate(2000, 3, 1) == 11017);
static_assert(CivilDateFromDays(11016).month == 2 && CivilDateFromDays(11016).day == 29);

}  // namespace Utilities
