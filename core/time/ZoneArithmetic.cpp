/*
 * Shifts times between UTC and a zone's wall clock by its offsets, and finds day bounds by setting
 * the clock fields of an ICU calendar. Times are in seconds and are turned into milliseconds for
 * ICU.
 */
#include "core/time/ZoneArithmetic.h"

#include <cstdio>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "core/time/CachedDateFormat.h"
#include "core/time/ZoneOffsets.h"

namespace Utilities {

namespace {

// Adds (sign +1) or subtracts (-1) the zone's offset; local says that time is a wall-clock
// reading. At one hour raw plus one hour DST, 1000 becomes (1000000 + 7200000) / 1000 = 8200. When
// ICU fails, time comes back unshifted.
int64_t Shift(int64_t time, const icu::TimeZone* zone, bool useDST, bool local, int sign)
{
    std::unique_ptr<icu::TimeZone> fallback;
    if (zone == nullptr) {
        fallback.reset(icu::TimeZone::createDefault());
        zone = fallback.get();
    }
    int32_t raw = 0, dst = 0;
    if (!local) {
        // ZoneOffsetAt keeps spans by UTC instant, so a wall-clock time has to ask ICU directly.
        if (!ZoneOffsetAt(*zone, UDateFromSeconds(time), raw, dst))
            return time;
    } else {
        UErrorCode status = U_ZERO_ERROR;
        zone->getOffset(UDateFromSeconds(time), local, raw, dst, status);
        if (U_FAILURE(status))
            return time;
    }
    int64_t offset = raw + (useDST ? dst : 0);
    return (time * 1000 + sign * offset) / 1000;
}

std::unique_ptr<icu::GregorianCalendar> MakeCalendar(const icu::TimeZone* zone)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::GregorianCalendar> calendar;
    if (zone != nullptr)
        calendar = std::make_unique<icu::GregorianCalendar>(*zone, status);
    else
        calendar = std::make_unique<icu::GregorianCalendar>(status);
    if (U_FAILURE(status)) {
        std::printf("Couldn't create GregorianCalendar");
        return nullptr;
    }
    return calendar;
}

// Keeps the calendar's date for time and replaces only the clock fields. setTime resets all
// fields, so one calendar can serve many calls. A failure in either ICU call gives 0.
int64_t BoundOn(icu::GregorianCalendar& calendar, int64_t time, int hour, int minute, int second)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(UDateFromSeconds(time), status);
    calendar.set(UCAL_HOUR_OF_DAY, hour);
    calendar.set(UCAL_MINUTE, minute);
    calendar.set(UCAL_SECOND, second);
    calendar.set(UCAL_MILLISECOND, 0);
    UDate ms = calendar.getTime(status);
    if (U_FAILURE(status))
        return 0;
    return SecondsFromUDate(ms);
}

int64_t DayBound(int64_t time, const icu::TimeZone* zone, int hour, int minute, int second)
{
    auto calendar = MakeCalendar(zone);
    return calendar ? BoundOn(*calendar, time, hour, minute, second) : 0;
}

}  // namespace

int64_t UTCToLocal(int64_t time, const icu::TimeZone* zone, bool useDST)
{
    return Shift(time, zone, useDST, false, +1);
}

int64_t LocalToUTC(int64_t local, const icu::TimeZone* zone, bool useDST)
{
    return Shift(local, zone, useDST, true, -1);
}

int64_t StartOfDay(int64_t time, const icu::TimeZone* zone)
{
    return DayBound(time, zone, 0, 0, 0);
}

int64_t EndOfDay(int64_t time, const icu::TimeZone* zone)
{
    return DayBound(time, zone, 23, 59, 59);
}

namespace {
constexpr int64_t kDaySeconds = 86400;
}

std::vector<int64_t> LastDayStarts(int64_t now, int days, const icu::TimeZone* zone)
{
    std::vector<int64_t> starts;
    // Also keeps a negative count from becoming a huge size in reserve.
    if (days <= 0)
        return starts;
    // One calendar for all of them: making one costs more than the arithmetic.
    auto calendar = MakeCalendar(zone);
    if (!calendar)
        return starts;
    starts.reserve(static_cast<size_t>(days));
    const int64_t today = BoundOn(*calendar, now, 0, 0, 0);
    // With days = 3 and back = 2 this is today's midnight minus 172800 plus 43200, 36 hours
    // earlier: about noon two days ago. A one-hour clock change moves that to 11:00 or 13:00,
    // still the same day.
    for (int back = days - 1; back > 0; --back)
        starts.push_back(BoundOn(*calendar, today - back * kDaySeconds + kDaySeconds / 2, 0, 0, 0));
    starts.push_back(today);
    return starts;
}

int64_t NextDayStart(int64_t dayStart, const icu::TimeZone* zone)
{
    // 36 hours on is about noon of the next day, whether this day has 23, 24 or 25 hours, and
    // StartOfDay takes it back to midnight.
    return StartOfDay(dayStart + kDaySeconds + kDaySeconds / 2, zone);
}

}  // namespace Utilities
