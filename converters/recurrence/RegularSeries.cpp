#include "converters/recurrence/RegularSeries.h"

#include <algorithm>

#include "core/time/CivilDates.h"

namespace DraveneMIMEEngineCommon {

namespace {
// Named so that the unity batches keep these apart from their neighbours' helpers.
namespace regular {

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

int Weekday(int64_t day)
{
    return static_cast<int>(((day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

int64_t MonthIndex(int64_t day)
{
    const Utilities::CivilDate date = Utilities::CivilDateFromDays(day);
    return date.year * 12 + (date.month - 1);
}

// The series' day in the month `index` (year * 12 + month - 1), if it has one.
std::optional<int64_t> DayInMonth(const RegularSeries& s, int64_t index)
{
    const int64_t year = FloorDiv(index, 12);
    const int month = static_cast<int>(index - year * 12) + 1;
    const int64_t first = Utilities::CivilDaysFromDate(year, month, 1);
    const int length = Utilities::CivilDaysInMonth(year, month);
    if (s.weekdays != 0) {
        // Every weekday comes four times in a month: the first four and the last always exist.
        const bool fromEnd = s.nth >= 5;
        int wanted = fromEnd ? 1 : std::clamp(s.nth, 1, 4);
        for (int k = 0; k < length; ++k) {
            const int64_t day = fromEnd ? first + length - 1 - k : first + k;
            if ((s.weekdays & (1u << Weekday(day))) != 0 && --wanted == 0)
                return day;
        }
        return std::nullopt;
    }
    if (s.monthDay <= length)
        return first + s.monthDay - 1;
    if (s.movesToMonthEnd)
        return first + length - 1;
    return std::nullopt;
}

// Every month has the series' day: the count of periods is arithmetic alone.
bool EveryMonthHasIt(const RegularSeries& s)
{
    return (s.weekdays & 0x7F) != 0 || s.movesToMonthEnd || s.monthDay <= 28;
}

// Weeks: the offsets from the week's first day of the series' weekdays, in order, and how many.
struct WeekDays {
    int offsets[7] = {};
    int count = 0;
    int64_t firstWeek = 0;  // the first day of the first occurrence's week
    int before = 0;         // the weekdays of that week before the first occurrence
};

WeekDays ReadWeek(const RegularSeries& s)
{
    WeekDays week;
    const int start = ((s.weekStart % 7) + 7) % 7;
    const int firstOffset = (Weekday(s.firstDay) - start + 7) % 7;
    week.firstWeek = s.firstDay - firstOffset;
    for (int offset = 0; offset < 7; ++offset)
        if (s.weekdays & (1u << ((start + offset) % 7))) {
            week.offsets[week.count++] = offset;
            if (offset < firstOffset)
                ++week.before;
        }
    return week;
}

}  // namespace regular
}  // namespace

int64_t LastSeriesDay()
{
    return Utilities::CivilDaysFromDate(4500, 12, 31);
}

std::optional<int64_t> NthOccurrenceDay(const RegularSeries& s, uint64_t n)
{
    using namespace regular;
    const int64_t horizon = LastSeriesDay();
    // Past the horizon's span of days no step of 1 or more can stay inside it.
    const uint64_t most = static_cast<uint64_t>(std::max<int64_t>(horizon - s.firstDay, 0)) + 1;
    if (n == 0 || n > most || s.interval < 1 || s.firstDay > horizon)
        return std::nullopt;
    const int64_t k = static_cast<int64_t>(n - 1);
    std::optional<int64_t> day;
    switch (s.step) {
    case RegularSeries::Step::Days:
        day = s.firstDay + k * s.interval;
        break;
    case RegularSeries::Step::Weeks: {
        const WeekDays week = ReadWeek(s);
        if (week.count == 0)
            return std::nullopt;
        const int64_t at = k + week.before;
        day = week.firstWeek + at / week.count * 7 * s.interval + week.offsets[at % week.count];
        break;
    }
    case RegularSeries::Step::Months: {
        const int64_t first = MonthIndex(s.firstDay);
        const int64_t lastMonth = MonthIndex(horizon);
        if (EveryMonthHasIt(s)) {
            if (k > (lastMonth - first) / s.interval)
                return std::nullopt;
            day = DayInMonth(s, first + k * s.interval);
            break;
        }
        // Months without the day are skipped: walk the periods, at most the horizon's months.
        uint64_t found = 0;
        for (int64_t month = first; month <= lastMonth && !day; month += s.interval)
            if (const auto d = DayInMonth(s, month); d && ++found == n)
                day = d;
        break;
    }
    }
    if (!day || *day > horizon)
        return std::nullopt;
    return day;
}

SeriesThrough OccurrencesThrough(const RegularSeries& s, int64_t lastDay)
{
    using namespace regular;
    SeriesThrough result;
    lastDay = std::min(lastDay, LastSeriesDay());
    if (lastDay < s.firstDay || s.interval < 1)
        return result;
    switch (s.step) {
    case RegularSeries::Step::Days:
        result.count = static_cast<uint64_t>((lastDay - s.firstDay) / s.interval) + 1;
        break;
    case RegularSeries::Step::Weeks: {
        const WeekDays week = ReadWeek(s);
        const int64_t span = 7 * s.interval;
        const int64_t periods = (lastDay - week.firstWeek) / span;
        const int64_t into = (lastDay - week.firstWeek) % span;
        int64_t inLast = 0;
        for (int j = 0; j < week.count; ++j)
            inLast += week.offsets[j] <= into ? 1 : 0;
        result.count = static_cast<uint64_t>(periods * week.count + inLast - week.before);
        break;
    }
    case RegularSeries::Step::Months: {
        const int64_t first = MonthIndex(s.firstDay);
        const int64_t last = MonthIndex(lastDay);
        if (EveryMonthHasIt(s)) {
            int64_t periods = (last - first) / s.interval;
            if (const auto d = DayInMonth(s, first + periods * s.interval); !d || *d > lastDay)
                --periods;
            result.count = static_cast<uint64_t>(std::max<int64_t>(periods + 1, 0));
            break;
        }
        for (int64_t month = first; month <= last; month += s.interval)
            if (const auto d = DayInMonth(s, month); d && *d <= lastDay) {
                ++result.count;
                result.lastDay = *d;
            }
        return result;
    }
    }
    if (result.count != 0)
        result.lastDay = NthOccurrenceDay(s, result.count).value_or(lastDay);
    return result;
}

}  // namespace DraveneMIMEEngineCommon
