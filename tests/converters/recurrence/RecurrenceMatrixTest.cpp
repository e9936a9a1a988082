// The recurrence lines of a matrix of patterns, expanded by libical and by python3-dateutil,
// against an occurrence oracle written from the published meaning of the pattern's fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "converters/recurrence/RecurrenceLines.h"
#include "core/time/CivilDates.h"
#include "tests/converters/recurrence/DateutilExpansion.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"
#include "tests/core/time/ZoneFixture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Longest list taken per series. It goes to the oracle as the last number of each line and to
// libical as its cap, so endless series stop at the same length in both.
constexpr int kLimit = 60;

// Minutes from midnight of 1 January 1601 to midnight of the given day, the unit of StartDate and
// EndDate. 1 January 2023 is 154132 days on, so 221950080.
uint32_t MinutesOf(int64_t year, int month, int day)
{
    return static_cast<uint32_t>((Utilities::CivilDaysFromDate(year, month, day) -
                                  Utilities::CivilDaysFromDate(1601, 1, 1)) * 1440);
}

// A frequency alone does not name a pattern: the monthly types also serve the yearly kinds, so
// both fields are needed.
struct Kind {
    const char* name;
    uint16_t frequency, type;
};

}  // namespace

// Each pattern goes to the oracle once and to the converter once per zone. One answer serves all
// zones because occurrences are compared as wall clock, which a zone's offset must not shift.
TEST(RecurrenceMatrix, LinesMeanWhatThePatternMeans)
{
    const Kind kinds[] = {
        {"daily", kRecurFrequencyDaily, kPatternTypeDay},
        {"weekly", kRecurFrequencyWeekly, kPatternTypeWeek},
        {"monthly", kRecurFrequencyMonthly, kPatternTypeMonth},
        {"month-nth", kRecurFrequencyMonthly, kPatternTypeMonthNth},
        {"month-end", kRecurFrequencyMonthly, kPatternTypeMonthEnd},
        {"yearly", kRecurFrequencyYearly, kPatternTypeMonth},
        {"yearly-nth", kRecurFrequencyYearly, kPatternTypeMonthNth},
    };
    const int32_t ends[] = {kEndTypeAfterDate, kEndTypeAfterCount, kEndTypeNever};
    const uint32_t intervals[] = {1, 2, 3, 13, 24};
    // Days 29 to 31 are missing from some months, and 29 February from most years, so these starts
    // exercise the fallback to a month's last day.
    struct Anchor {
        int year, month, day;
    } anchors[] = {{2023, 1, 1}, {2023, 1, 28}, {2023, 1, 29}, {2023, 1, 30}, {2023, 1, 31}, {2024, 2, 29}, {2024, 10, 31}};
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Pacific/Chatham"};

    struct Series {
        std::string name, zone, dtstart, lines;
    };
    // Holds one entry per zone for each oracle line, in the same order; the comparison below finds
    // the expected list by that position.
    std::vector<Series> series;
    std::string oracleInput;
    for (const Kind& kind : kinds)
        for (int32_t end : ends)
            for (uint32_t interval : intervals)
                for (const Anchor& a : anchors) {
                    AppointmentRecurrencePatternStruct pattern;
                    pattern.RecurrencePattern = std::make_shared<RecurrencePatternStruct>();
                    RecurrencePatternStruct& p = *pattern.RecurrencePattern;
                    const int64_t days = Utilities::CivilDaysFromDate(a.year, a.month, a.day);
                    // Sunday is 0, as in the day mask. Day 0 counts as a Thursday, as 1 January
                    // 1970 was, and adding 11 rather than 4 keeps the sum positive for negative
                    // days. 1 January 2023 is day 19358: remainder 3, plus 11 is 14, so 0, a
                    // Sunday.
                    const int weekday = static_cast<int>(((days % 7) + 11) % 7);
                    p.RecurFrequency = kind.frequency;
                    p.PatternType = kind.type;
                    p.StartDate = MinutesOf(a.year, a.month, a.day);
                    p.FirstDOW = 1;
                    // The unit of Period depends on the frequency: minutes for daily, weeks for
                    // weekly, months for monthly and yearly. Every 2 years is 24.
                    switch (kind.frequency) {
                    case kRecurFrequencyDaily: p.Period = interval * 1440; break;
                    case kRecurFrequencyWeekly: p.Period = interval; break;
                    case kRecurFrequencyMonthly: p.Period = interval; break;
                    default: p.Period = interval * 12; break;
                    }
                    // The mask includes the start's own weekday, so DTSTART is itself an
                    // occurrence. A Sunday start sets bits 0 and 3, Sunday and Wednesday.
                    if (kind.type == kPatternTypeWeek)
                        p.PatternTypeSpecific = (1u << weekday) | (1u << ((weekday + 3) % 7));
                    else if (kind.type == kPatternTypeMonth)
                        p.PatternTypeSpecific = static_cast<uint32_t>(a.day);
                    else if (kind.type == kPatternTypeMonthEnd)
                        p.PatternTypeSpecific = 31;
                    else if (kind.type == kPatternTypeMonthNth) {
                        p.PatternTypeSpecific = 1u << weekday;
                        // Days 1 to 7 give 1 and days 22 to 28 give 4. Days 29 to 31 give 5, which
                        // means the last such weekday of the month.
                        p.PatternTypeSpecificN = static_cast<uint32_t>((a.day - 1) / 7 + 1);
                    }
                    // The month-end anchor must be a month's end, the nth anchor its weekday.
                    if (kind.type == kPatternTypeMonthEnd && a.day < 28)
                        continue;
                    p.EndType = end;
                    p.OccurrenceCount = 7;
                    // Daily series run 40 intervals, 41 occurrences with both ends. The others get
                    // 280 days per interval: a yearly series then holds only its first occurrence,
                    // while a weekly one holds more than kLimit.
                    p.EndDate = end == kEndTypeNever ? kNeverEndingEndDate
                                                     : p.StartDate + 1440 * 40 * interval * (kind.frequency == kRecurFrequencyDaily ? 1 : 7);
                    // Must stay equal to the 093000 written into dtstart below.
                    pattern.StartTimeOffset = 9 * 60 + 30;
                    char dtstart[32];
                    std::snprintf(dtstart, sizeof dtstart, "%04d%02d%02dT093000", a.year, a.month, a.day);
                    // The script reads these twelve numbers by position, so their order must
                    // change together with it.
                    oracleInput += std::to_string(p.StartDate) + " " + std::to_string(p.RecurFrequency) + " " +
                                   std::to_string(p.PatternType) + " " + std::to_string(p.Period) + " " +
                                   std::to_string(p.PatternTypeSpecific) + " " + std::to_string(p.PatternTypeSpecificN) +
                                   " " + std::to_string(p.EndType) + " " + std::to_string(p.OccurrenceCount) + " " +
                                   std::to_string(p.EndDate) + " " + std::to_string(pattern.StartTimeOffset) + " " +
                                   std::to_string(p.FirstDOW) + " " + std::to_string(kLimit) + "\n";
                    for (const char* zoneId : zones) {
                        auto zone = VelmoorTest::Zone(zoneId);
                        std::ostringstream out;
                        AppointmentRecurrencePatternToRRule(pattern, zone.get(), out, false);
                        series.push_back({std::string(kind.name) + " interval " + std::to_string(interval) +
                                              " from " + dtstart + " end " + std::to_string(end) + " in " + zoneId,
                                          zoneId, dtstart, out.str()});
                    }
                }

    const std::string oracle = (std::filesystem::path(__FILE__).parent_path() / "occurrence_oracle.py").string();
    const auto expected = VelmoorTest::RunPythonLines(oracle, oracleInput);
    // Stops here on a short answer, since the loop below indexes the expected lists without a
    // check.
    ASSERT_EQ(expected.size() * std::size(zones), series.size());
    std::vector<VelmoorTest::DateutilSeries> forDateutil;
    for (const Series& s : series)
        forDateutil.push_back({s.zone, s.dtstart, s.lines});
    const auto dateutil = VelmoorTest::ExpandWithDateutil(forDateutil);
    ASSERT_EQ(dateutil.size(), series.size());
    // Readers stop at different far years (libical's iterator before year 2600): compare what
    // lies before 2200.
    auto near = [](std::vector<std::string> list) {
        // The text starts with a four-digit year, so string order is time order. An endless
        // 24-year series from 2023 keeps eight entries, up to 2191.
        list.erase(std::remove_if(list.begin(), list.end(), [](const std::string& t) { return t >= "2200"; }), list.end());
        return list;
    };
    // Stops after 20 mismatches, so one broken rule does not print thousands of series.
    size_t failures = 0;
    for (size_t i = 0; i < series.size() && failures < 20; ++i) {
        // With four zones, series 0 to 3 share expected list 0 and series 5 uses list 1.
        const auto want = near(expected[i / std::size(zones)]);
        const auto libical = VelmoorTest::ExpandWithLibical(series[i].zone, series[i].dtstart, series[i].lines, {}, kLimit);
        const auto firstOfLibical = near(libical);
        const bool ok = firstOfLibical == want && near(dateutil[i]) == want;
        EXPECT_TRUE(ok) << series[i].name << series[i].lines << "\n oracle " << testing::PrintToString(want)
                        << "\n libical " << testing::PrintToString(firstOfLibical) << "\n dateutil "
                        << testing::PrintToString(dateutil[i]);
        failures += ok ? 0 : 1;
    }
}
