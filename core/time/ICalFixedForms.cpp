#include "core/time/ICalFixedForms.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include "core/time/CachedDateFormat.h"
#include "core/time/CivilDates.h"

namespace Utilities {

namespace {

// The digits at [offset, offset + count) as a number, or -1 when one of them is not an ASCII digit.
int Digits(std::string_view text, size_t offset, size_t count)
{
    int value = 0;
    for (size_t i = offset; i < offset + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}


}  // namespace

std::optional<ICalWallTime> ReadFixedICalForm(std::string_view value)
{
    const bool date = value.size() == 8;
    const bool dateTime = value.size() == 15 || (value.size() == 16 && value[15] == 'Z');
    if (!date && !dateTime)
        return std::nullopt;
    ICalWallTime wall;
    wall.year = Digits(value, 0, 4);
    wall.month = Digits(value, 4, 2);
    wall.day = Digits(value, 6, 2);
    if (wall.year < 1600 || wall.month < 1 || wall.month > 12 || wall.day < 1 ||
        wall.day > CivilDaysInMonth(wall.year, wall.month))
        return std::nullopt;
    if (date)
        return wall;
    if (value[8] != 'T')
        return std::nullopt;
    wall.hour = Digits(value, 9, 2);
    wall.minute = Digits(value, 11, 2);
    wall.second = Digits(value, 13, 2);
    if (wall.hour < 0 || wall.hour > 23 || wall.minute < 0 || wall.minute > 59 || wall.second < 0 ||
        wall.second > 59)
        return std::nullopt;
    return wall;
}

std::optional<int64_t> WallTimeToUTC(const ICalWallTime& wall, const icu::TimeZone* zone)
{
    const UDate local = static_cast<UDate>(CivilDaysFromDate(wall.year, wall.month, wall.day)) * 86400000.0 +
                        static_cast<UDate>((wall.hour * 3600 + wall.minute * 60 + wall.second) * 1000);
    if (zone == nullptr)
        return SecondsFromUDate(local);
    // Every zone ICU builds is a BasicTimeZone. A skipped local time keeps the offset before the
    // change; a repeated one is its first occurrence (RFC 5545 3.3.5), the offset before the
    // change as well.
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone);
    if (basic == nullptr)
        return std::nullopt;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    basic->getOffsetFromLocal(local, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return SecondsFromUDate(local - static_cast<UDate>(raw + dst));
}

}  // namespace Utilities
