#include <gtest/gtest.h>

#include "converters/recurrence/RegularSeries.h"
#include "core/time/CivilDates.h"

using namespace DraveneMIMEEngineCommon;

namespace {

int64_t Day(int year, int month, int day)
{
    return Utilities::CivilDaysFromDate(year, month, day);
}

RegularSeries Series(RegularSeries::Step step, int64_t first, int64_t interval)
{
    RegularSeries s;
    s.step = step;
    s.firstDay = first;
    s.interval = interval;
    return s;
}

}  // namespace

// The two answers agree: the nth occurrence's day holds n occurrences up to it and n - 1 up to
// the day before, for every kind of step, months without the day skipped or ended on.
TEST(RegularSeries, CountsAndNthDaysAgree)
{
    std::vector<std::pair<const char*, RegularSeries>> cases;
    cases.push_back({"every 3 days", Series(RegularSeries::Step::Days, Day(2024, 7, 1), 3)});
    RegularSeries weeks = Series(RegularSeries::Step::Weeks, Day(2024, 7, 3), 2);  // a Wednesday
    weeks.weekdays = 0x01 | 0x02 | 0x08 | 0x40;  // Sunday, Monday, Wednesday, Saturday
    weeks.weekStart = 0;
    cases.push_back({"Sun Mon Wed Sat every 2 weeks from Sunday", weeks});
    weeks.weekStart = 3;
    cases.push_back({"Sun Mon Wed Sat every 2 weeks from Wednesday", weeks});
    RegularSeries thirtyFirst = Series(RegularSeries::Step::Months, Day(2024, 1, 31), 1);
    thirtyFirst.monthDay = 31;
    cases.push_back({"the 31st, skipped", thirtyFirst});
    thirtyFirst.movesToMonthEnd = true;
    cases.push_back({"the 31st or the month's end", thirtyFirst});
    RegularSeries leap = Series(RegularSeries::Step::Months, Day(2024, 2, 29), 12);
    leap.monthDay = 29;
    cases.push_back({"29 February", leap});
    RegularSeries lastWorkday = Series(RegularSeries::Step::Months, Day(2024, 7, 31), 5);
    lastWorkday.weekdays = 0x3E;
    lastWorkday.nth = 5;
    cases.push_back({"the last weekday every 5 months", lastWorkday});
    RegularSeries secondTuesday = Series(RegularSeries::Step::Months, Day(2024, 7, 9), 1);
    secondTuesday.weekdays = 0x04;
    secondTuesday.nth = 2;
    cases.push_back({"the second Tuesday", secondTuesday});
    for (const auto& [name, series] : cases) {
        for (uint64_t n = 1; n <= 400; ++n) {
            const auto day = NthOccurrenceDay(series, n);
            ASSERT_TRUE(day) << name << " " << n;
            EXPECT_EQ(OccurrencesThrough(series, *day).count, n) << name << " " << n;
            EXPECT_EQ(OccurrencesThrough(series, *day).lastDay, *day) << name << " " << n;
            EXPECT_EQ(OccurrencesThrough(series, *day - 1).count, n - 1) << name << " " << n;
        }
    }
}

// Nothing lies after 31 December 4500, however far a count or an end reaches, and the answer
// comes at once.
TEST(RegularSeries, NothingPastTheLastDay)
{
    const int64_t last = LastSeriesDay();
    EXPECT_EQ(last, Day(4500, 12, 31));
    RegularSeries daily = Series(RegularSeries::Step::Days, Day(2024, 7, 1), 1);
    const uint64_t days = static_cast<uint64_t>(last - daily.firstDay) + 1;
    EXPECT_EQ(NthOccurrenceDay(daily, days), last);
    EXPECT_FALSE(NthOccurrenceDay(daily, days + 1));
    EXPECT_FALSE(NthOccurrenceDay(daily, UINT64_MAX));
    EXPECT_EQ(OccurrencesThrough(daily, INT64_MAX / 2).count, days);
    RegularSeries skipping = Series(RegularSeries::Step::Months, Day(2024, 1, 31), 1);
    skipping.monthDay = 31;
    EXPECT_FALSE(NthOccurrenceDay(skipping, 0x7FFFFFFF));
    EXPECT_EQ(OccurrencesThrough(skipping, INT64_MAX / 2).lastDay, last);
    EXPECT_EQ(OccurrencesThrough(skipping, INT64_MAX / 2).count, (4500 - 2024 + 1) * 7u);
    EXPECT_EQ(OccurrencesThrough(daily, daily.firstDay - 1).count, 0u);
}
