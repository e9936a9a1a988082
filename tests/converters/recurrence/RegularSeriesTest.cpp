// The occurrence days of regular series, found by arithmetic, against the days python3-dateutil
// walks to for the same rules.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converters/recurrence/RegularSeries.h"
#include "core/time/CivilDates.h"
#include "tests/converters/recurrence/DateutilExpansion.h"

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

// The first 400 occurrence days of each rule from its start, as python3-dateutil expands it:
// "yyyymmdd" words, one line per rule.
std::vector<std::vector<std::string>> DateutilDays(const std::vector<std::pair<std::string, std::string>>& rules)
{
    VelmoorTest::TempDir dir;
    const std::string script = dir.WriteFile("days.py",
                                             "import sys, itertools\n"
                                             "from dateutil.rrule import rrulestr\n"
                                             "for line in sys.stdin:\n"
                                             "    start, rule = line.split()\n"
                                             "    days = itertools.islice(rrulestr('DTSTART:' + start + 'T090000\\nRRULE:' + rule), 400)\n"
                                             "    print(' '.join(d.strftime('%Y%m%d') for d in days))\n")
                                   .string();
    std::string input;
    for (const auto& [start, rule] : rules)
        input += start + " " + rule + "\n";
    return VelmoorTest::RunPythonLines(script, input);
}

int64_t DayOf(const std::string& yyyymmdd)
{
    return Day(std::stoi(yyyymmdd.substr(0, 4)), std::stoi(yyyymmdd.substr(4, 2)), std::stoi(yyyymmdd.substr(6, 2)));
}

}  // namespace

// The nth occurrence's day is dateutil's nth day of the same rule, and the count up to it is n
// (n - 1 up to the day before), for every kind of step: weeks counted from either week start,
// months without the day skipped or ended on, leap days, the nth and the last weekday.
TEST(RegularSeries, CountsAndNthDaysAreDateutils)
{
    struct Case {
        const char* start;
        const char* rule;
        RegularSeries series;
    };
    std::vector<Case> cases;
    cases.push_back({"20240701", "FREQ=DAILY;INTERVAL=3", Series(RegularSeries::Step::Days, Day(2024, 7, 1), 3)});
    RegularSeries weeks = Series(RegularSeries::Step::Weeks, Day(2024, 7, 3), 2);  // a Wednesday
    weeks.weekdays = 0x01 | 0x02 | 0x08 | 0x40;  // Sunday, Monday, Wednesday, Saturday
    weeks.weekStart = 0;
    cases.push_back({"20240703", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO,WE,SA;WKST=SU", weeks});
    weeks.weekStart = 3;
    cases.push_back({"20240703", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO,WE,SA;WKST=WE", weeks});
    RegularSeries thirtyFirst = Series(RegularSeries::Step::Months, Day(2024, 1, 31), 1);
    thirtyFirst.monthDay = 31;
    cases.push_back({"20240131", "FREQ=MONTHLY;BYMONTHDAY=31", thirtyFirst});
    thirtyFirst.movesToMonthEnd = true;
    cases.push_back({"20240131", "FREQ=MONTHLY;BYMONTHDAY=-1", thirtyFirst});
    RegularSeries leap = Series(RegularSeries::Step::Months, Day(2024, 2, 29), 12);
    leap.monthDay = 29;
    cases.push_back({"20240229", "FREQ=MONTHLY;INTERVAL=12;BYMONTHDAY=29", leap});
    RegularSeries lastWorkday = Series(RegularSeries::Step::Months, Day(2024, 7, 31), 5);
    lastWorkday.weekdays = 0x3E;
    lastWorkday.nth = 5;
    cases.push_back({"20240731", "FREQ=MONTHLY;INTERVAL=5;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", lastWorkday});
    RegularSeries secondTuesday = Series(RegularSeries::Step::Months, Day(2024, 7, 9), 1);
    secondTuesday.weekdays = 0x04;
    secondTuesday.nth = 2;
    cases.push_back({"20240709", "FREQ=MONTHLY;BYDAY=2TU", secondTuesday});

    std::vector<std::pair<std::string, std::string>> rules;
    for (const Case& c : cases)
        rules.emplace_back(c.start, c.rule);
    const auto expanded = DateutilDays(rules);
    ASSERT_EQ(expanded.size(), cases.size()) << "python3-dateutil expanded nothing";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(expanded[i].size(), 400u) << c.rule;
        for (uint64_t n = 1; n <= 400; ++n) {
            const int64_t theirs = DayOf(expanded[i][n - 1]);
            const auto day = NthOccurrenceDay(c.series, n);
            ASSERT_TRUE(day) << c.rule << " " << n;
            ASSERT_EQ(*day, theirs) << c.rule << " " << n << ": dateutil " << expanded[i][n - 1];
            EXPECT_EQ(OccurrencesThrough(c.series, theirs).count, n) << c.rule << " " << n;
            EXPECT_EQ(OccurrencesThrough(c.series, theirs).lastDay, theirs) << c.rule << " " << n;
            EXPECT_EQ(OccurrencesThrough(c.series, theirs - 1).count, n - 1) << c.rule << " " << n;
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
