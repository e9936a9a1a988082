// The occurrence days of a series whose periods come in regular steps (every n days, given
// weekdays every n weeks, one day of every n-th month), found by arithmetic: a series of any
// length, or a count of any size, costs next to nothing. Days are counted from 1970-01-01 in the
// series' wall clock; nothing after the last day Outlook shows (31 December 4500) is an
// occurrence, so no answer looks further than that.
#pragma once

#include <cstdint>
#include <optional>

namespace DraveneMIMEEngineCommon {

struct RegularSeries {
    enum class Step { Days, Weeks, Months };
    Step step = Step::Days;
    // The first occurrence; the steps are counted from its day, week or month.
    int64_t firstDay = 0;
    // Days, weeks or months from one period to the next (1 or more).
    int64_t interval = 1;
    // Weeks: the weekdays (bit 0 Sunday) and the weekday a week begins on (0 Sunday). Months, when
    // not 0: the `nth` day of the month (1 to 4, 5 the last) that is one of these weekdays.
    uint32_t weekdays = 0;
    int weekStart = 1;
    int nth = 0;
    // Months, by day (when `weekdays` is 0): a month shorter than `monthDay` has no occurrence,
    // unless `movesToMonthEnd`, when its last day is the occurrence.
    int monthDay = 1;
    bool movesToMonthEnd = false;
};

// The last day of any series: 31 December 4500.
int64_t LastSeriesDay();

struct SeriesThrough {
    uint64_t count = 0;
    int64_t lastDay = 0;  // the day of the last occurrence counted, when `count` is not 0
};

// The occurrences on the days up to `lastDay`.
SeriesThrough OccurrencesThrough(const RegularSeries& series, int64_t lastDay);

// The day of the `n`th occurrence (1 the first); nothing when it falls after LastSeriesDay().
std::optional<int64_t> NthOccurrenceDay(const RegularSeries& series, uint64_t n);

}  // namespace DraveneMIMEEngineCommon
