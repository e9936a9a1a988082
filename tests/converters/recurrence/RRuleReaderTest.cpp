/*
 * Checks the reader that turns an RRULE text and a start instant into Outlook's recurrence
 * structure, and the merging of several rules into one. A wall-clock string becomes an instant in
 * the event's zone, the reader gets it with an end instant, and the fields of the result are
 * compared with worked numbers. Where the whole series matters, libical expands the same rule, and
 * its occurrences are the yardstick for the count, the last day and the round trip. The process
 * time zone is state that outlives a test, so the test that changes it ends by setting UTC.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "converters/recurrence/RRuleReader.h"
#include "converters/recurrence/RecurrenceLines.h"
#include "core/time/ZoneArithmetic.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"
#include "platform/ProcessTimeZone.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The instant of a wall-clock time "yyyyMMddTHHmmss" in the zone.
int64_t At(const char* wall, const icu::TimeZone* zone)
{
    // The text carries no Z, and libical counts its fields as if they were UTC; LocalToUTC then
    // moves that count to the real instant. For 20240313T090000 in Berlin, one hour ahead of UTC
    // that day, the first step gives 09:00 and the second 08:00 UTC.
    const int64_t seconds = icaltime_as_timet(icaltime_from_string(wall));
    return Utilities::LocalToUTC(seconds, zone, true);
}

// Runs the reader on a rule whose start is a wall-clock time in the event's own zone. The length
// is in minutes and becomes an end instant, so the default of 60 puts the end 3600 seconds after
// the start. A refused rule comes back as null.
std::shared_ptr<AppointmentRecurrencePatternStruct> Read(const std::string& rule, const char* wall,
                                                         const char* zoneId, int64_t minutes = 60)
{
    auto zone = VelmoorTest::Zone(zoneId);
    const int64_t start = At(wall, zone.get());
    return RRuleToAppointmentRecurrencePatternStruct(rule, start, start + minutes * 60, zone.get());
}

// Gives a date the way the structure stores it, as minutes since 1 January 1601. 11644473600
// seconds lie between that day and 1 January 1970, so "19700101" gives 194074560. A date without a
// time counts as midnight, and the year 4500 still fits into 32 bits.
uint32_t Minutes1601(const char* date)
{
    return static_cast<uint32_t>((icaltime_as_timet(icaltime_from_string(date)) + 11644473600LL) / 60);
}

}  // namespace

TEST(RRuleReader, ReadsThePatternInTheEventsZone)
{
    // Wednesday 9:00 in Berlin, an hour long.
    auto weekly = Read("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10", "20240313T090000", "Europe/Berlin");
    ASSERT_TRUE(weekly);
    const RecurrencePatternStruct& w = *weekly->RecurrencePattern;
    EXPECT_EQ(w.RecurFrequency, kRecurFrequencyWeekly);
    EXPECT_EQ(w.PatternType, kPatternTypeWeek);
    // Days are bits from Sunday 0x01 to Saturday 0x40: Monday 0x02 and Wednesday 0x08 make 0x0A.
    EXPECT_EQ(w.PatternTypeSpecific, 0x0Au);
    EXPECT_EQ(w.Period, 1u);
    EXPECT_EQ(w.EndType, kEndTypeAfterCount);
    EXPECT_EQ(w.OccurrenceCount, 10u);
    // The offsets are minutes from local midnight: 9:00 is 9 * 60 = 540, and an hour more is 600.
    // Counted from the UTC time of 08:00 they would be 480 and 540.
    EXPECT_EQ(weekly->StartTimeOffset, 540u);
    EXPECT_EQ(weekly->EndTimeOffset, 600u);
    EXPECT_EQ(w.FirstDOW, 1u);  // iCalendar's default week start
    EXPECT_EQ(w.StartDate, Minutes1601("20240313"));
    EXPECT_EQ(w.EndDate, Minutes1601("20240415"));  // the tenth: Monday 15 April

    // A yearly series on 1 January in New York stays in January, and an evening start on its day.
    auto newYear = Read("FREQ=YEARLY;COUNT=3", "20250101T203000", "America/New_York");
    // 20:30 in New York on 1 January is 01:30 UTC on 2 January. A reader that took the day from
    // UTC would store 2 as the day of the month and a StartDate one day late.
    ASSERT_TRUE(newYear);
    const RecurrencePatternStruct& y = *newYear->RecurrencePattern;
    EXPECT_EQ(y.RecurFrequency, kRecurFrequencyYearly);
    EXPECT_EQ(y.PatternType, kPatternTypeMonth);
    EXPECT_EQ(y.PatternTypeSpecific, 1u);
    EXPECT_EQ(y.Period, 12u);
    EXPECT_EQ(y.FirstDateTime, 0u);
    EXPECT_EQ(y.StartDate, Minutes1601("20250101"));
    EXPECT_EQ(newYear->StartTimeOffset, 20u * 60 + 30);
    EXPECT_EQ(y.EndDate, Minutes1601("20270101"));

    // March: 59 days into a year; every two years counts real months.
    auto march = Read("FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15", "20240315T100000", "UTC");
    // January and February of 1601 have 31 + 28 = 59 days, and 59 * 1440 = 84960 minutes. The
    // value says where in the period the series falls, so it is counted from 1601 and not from the
    // start's own year, which is a leap year here.
    EXPECT_EQ(march->RecurrencePattern->FirstDateTime, 84960u);
    EXPECT_EQ(march->RecurrencePattern->EndType, kEndTypeNever);
    EXPECT_EQ(march->RecurrencePattern->EndDate, kNeverEndingEndDate);
    // A series without an end still carries an occurrence count. The reader fills in 10, so a
    // caller has to look at EndType before it trusts the number.
    EXPECT_EQ(march->RecurrencePattern->OccurrenceCount, 10u);
    auto biennial = Read("FREQ=YEARLY;INTERVAL=2", "20240315T100000", "UTC");
    ASSERT_TRUE(biennial);
    EXPECT_EQ(biennial->RecurrencePattern->Period, 24u);
    // (2024 - 1601) * 12 + 2 = 5078 months, 5078 % 24 = 14: 1 March 1602.
    EXPECT_EQ(biennial->RecurrencePattern->FirstDateTime, (365u + 59u) * 1440u);
}

// Rules the templates of the iCalendar mapping allow without every part: the missing ones come
// from the start, in the event's zone.
TEST(RRuleReader, FillsMissingPartsFromTheStart)
{
    // What `specific`, `n` and `period` mean depends on the type. For a week pattern `specific` is
    // the mask of days, for a month pattern the day of the month, and for a month-nth pattern the
    // mask again, with `n` as the week and 5 for the last one. The period counts minutes for daily
    // patterns (two days are 2880), weeks for weekly ones and months for monthly and yearly ones.
    struct Case {
        const char* rule;
        const char* start;
        uint16_t frequency, type;
        uint32_t specific, n, period;
    } cases[] = {
        {"FREQ=YEARLY", "20240704T090000", kRecurFrequencyYearly, kPatternTypeMonth, 4, 0, 12},
        {"FREQ=WEEKLY", "20240704T090000", kRecurFrequencyWeekly, kPatternTypeWeek, 0x10, 0, 1},
        {"FREQ=MONTHLY", "20240704T090000", kRecurFrequencyMonthly, kPatternTypeMonth, 4, 0, 1},
        {"FREQ=MONTHLY;BYDAY=2TU", "20240709T090000", kRecurFrequencyMonthly, kPatternTypeMonthNth, 0x04, 2, 1},
        {"FREQ=MONTHLY;BYDAY=-1FR", "20240726T090000", kRecurFrequencyMonthly, kPatternTypeMonthNth, 0x20, 5, 1},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "20240731T090000", kRecurFrequencyMonthly,
         kPatternTypeMonthNth, 0x3E, 5, 1},
        {"FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=-1", "20240731T090000", kRecurFrequencyMonthly, kPatternTypeMonthEnd, 31, 0, 3},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "20240701T090000", kRecurFrequencyWeekly, kPatternTypeWeek, 0x3E, 0, 1},
        {"freq=daily;interval=2", "20240701T090000", kRecurFrequencyDaily, kPatternTypeDay, 0, 0, 2880},
        {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", "20241128T090000", kRecurFrequencyYearly, kPatternTypeMonthNth, 0x10, 4, 12},
        // A monthly rule in one month repeats every lcm(interval, 12) months.
        {"FREQ=MONTHLY;BYDAY=1SU;BYMONTH=4", "20240407T090000", kRecurFrequencyYearly, kPatternTypeMonthNth, 0x01, 1, 12},
        {"FREQ=MONTHLY;INTERVAL=8;BYMONTH=7", "20240704T090000", kRecurFrequencyYearly, kPatternTypeMonth, 4, 0, 24},
        {"FREQ=YEARLY;BYMONTH=5;BYDAY=SU;BYMONTHDAY=8,9,10,11,12,13,14", "20240512T090000", kRecurFrequencyYearly,
         kPatternTypeMonthNth, 0x01, 2, 12},
        {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=-1,-2,-3,-4,-5,-6,-7", "20240726T090000", kRecurFrequencyMonthly,
         kPatternTypeMonthNth, 0x20, 5, 1},
        {"FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1", "20240730T090000", kRecurFrequencyMonthly, kPatternTypeMonth, 30, 0, 1},
        // The start is no occurrence: the pattern's parts come from the first one.
        {"FREQ=YEARLY;BYMONTH=4;BYDAY=1SU", "20240101T090000", kRecurFrequencyYearly, kPatternTypeMonthNth, 0x01, 1, 12},
    };
    for (const Case& c : cases) {
        // Chatham is 12:45 ahead of UTC in July, so 09:00 there on 4 July is 20:15 UTC on 3 July.
        // A day or weekday filled in from the UTC date would be one too low, and the expected 4
        // and 0x10 (Thursday) would not come out.
        auto pattern = Read(c.rule, c.start, "Pacific/Chatham");
        ASSERT_TRUE(pattern) << c.rule;
        const RecurrencePatternStruct& p = *pattern->RecurrencePattern;
        EXPECT_EQ(p.RecurFrequency, c.frequency) << c.rule;
        EXPECT_EQ(p.PatternType, c.type) << c.rule;
        // Month days can stand in for a week number: the Sunday among the days 8 to 14 is the
        // second Sunday, so `n` is 2, and the Friday among the last seven days is the last one, so
        // `n` is 5. With days 28, 29 and 30 and BYSETPOS=-1, the latest day that exists is taken,
        // which the structure holds as day 30.
        EXPECT_EQ(p.PatternTypeSpecific, c.specific) << c.rule;
        EXPECT_EQ(p.PatternTypeSpecificN, c.n) << c.rule;
        // With an interval of 8 and one month, the rule meets that month again after lcm(8, 12) =
        // 24 months. That makes it a yearly pattern with a period of 24.
        EXPECT_EQ(p.Period, c.period) << c.rule;
    }
}

// What Outlook cannot hold is refused with a log line, at once: no expansion of a rule that is
// then thrown away, no division by a zero interval, no exception for a word where a number goes.
TEST(RRuleReader, UnmappableRulesAreRefusedQuickly)
{
    // Several of these are valid RRULEs that the structure has no form for. 5MO skips months with
    // four Mondays, while week 5 in the structure means the last one. Sundays among the days 2 to
    // 8 match no week of the month, since those begin on days 1, 8, 15 and 22. Days 28, 29 and 31
    // with BYSETPOS=-1 give the 29th in a month of 30 days. Every two months from July never
    // reaches August, and the UNTIL in 2020 lies before the start, so neither has an occurrence.
    const char* rules[] = {
        "FREQ=HOURLY;COUNT=5",
        "FREQ=SECONDLY;COUNT=2000000000",
        "FREQ=MINUTELY",
        "BYDAY=MO",
        "FREQ=WEEKLY;INTERVAL=0",
        "FREQ=WEEKLY;INTERVAL=-2",
        "FREQ=DAILY;COUNT=x",
        "FREQ=DAILY;COUNT=0",
        "FREQ=DAILY;COUNT=2147483648",
        "FREQ=DAILY;INTERVAL=abc",
        "FREQ=DAILY;INTERVAL=1000",
        "FREQ=MONTHLY;BYMONTHDAY=x",
        "FREQ=MONTHLY;BYMONTHDAY=1,15",
        "FREQ=MONTHLY;BYMONTHDAY=-2",
        "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1,2",
        "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=x",
        "FREQ=MONTHLY;BYDAY=MO",
        "FREQ=MONTHLY;BYDAY=1MO,2TU",
        "FREQ=MONTHLY;BYDAY=1SU,1MO",
        "FREQ=MONTHLY;BYDAY=SU;BYMONTHDAY=2,3,4,5,6,7,8",
        "FREQ=MONTHLY;BYDAY=SA,SU;BYMONTHDAY=1,2,3,4,5,6,7",
        "FREQ=MONTHLY;BYMONTHDAY=28,29,31;BYSETPOS=-1",
        "FREQ=MONTHLY;INTERVAL=2;BYMONTH=8",
        "FREQ=WEEKLY;BYMONTH=4",
        "FREQ=MONTHLY;BYDAY=5MO",
        "FREQ=YEARLY;BYMONTH=1,7",
        "FREQ=YEARLY;BYDAY=1MO",
        "FREQ=YEARLY;BYMONTHDAY=1",
        "FREQ=YEARLY;BYMONTH=11;BYDAY=TH",
        "FREQ=YEARLY;BYWEEKNO=20",
        "FREQ=DAILY;BYHOUR=9,17",
        "FREQ=DAILY;UNTIL=20200101T000000Z",
        "FREQ=WEEKLY;WKST=XX",
    };
    // The capture has to be open before the first rule is read, because the refusal lines of the
    // whole list are counted at the end.
    VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
    const auto began = std::chrono::steady_clock::now();
    for (const char* rule : rules) {
        EXPECT_EQ(Read(rule, "20240701T090000", "Europe/Berlin"), nullptr) << rule;
    }
    // The bound is generous on purpose of a slow machine, yet stepping through two billion seconds
    // for the SECONDLY rule would break it. The steady clock keeps a change of the system time out
    // of the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    // libical would read only "FREQ=MONTHLY;", the start day's monthly series.
    EXPECT_EQ(Read(std::string("FREQ=MONTHLY;\0INTERVAL=2;BYMONTHDAY=-1;COUNT=6", 46), "20240701T090000", "Europe/Berlin"),
              nullptr);
    // One line for each rule in the list and one for the rule with the zero byte. The text without
    // any part is read after this count, so the test demands nothing of the log for it.
    EXPECT_EQ(log.Count("RRuleToAppointmentRecurrencePatternStruct - stored as a single event"), std::size(rules) + 1);
    EXPECT_EQ(Read("no parts here", "20240701T090000", "UTC"), nullptr);
}

// A series of any length is one, its end where libical's walk of the whole rule ends it: the
// count (the rule's, or the occurrences up to its UNTIL) and the last occurrence's day.
TEST(RRuleReader, LongSeriesEndWhereTheirRuleEnds)
{
    // The list mixes counts and UNTILs with starts that are no occurrence, days that short months
    // lack and a start on 29 February, where a count worked out by simple division goes wrong.
    struct Case {
        const char* rule;
        const char* start;
    } cases[] = {
        {"FREQ=DAILY;COUNT=1000", "20240701T090000"},
        {"FREQ=DAILY;UNTIL=20300101T000000Z", "20240701T090000"},  // 1 January 01:00 in Berlin: before 09:00
        {"FREQ=DAILY;INTERVAL=3;UNTIL=20600101", "20240701T090000"},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20991231T235959Z", "20240701T090000"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;WKST=SU;COUNT=5000", "20240707T090000"},  // a Sunday
        {"FREQ=WEEKLY;INTERVAL=3;BYDAY=TU,SA;UNTIL=21500101T000000Z", "20240704T090000"},
        {"FREQ=MONTHLY;BYMONTHDAY=31;UNTIL=22000101T000000Z", "20240731T090000"},
        {"FREQ=MONTHLY;BYMONTHDAY=30;COUNT=1500", "20240130T090000"},
        {"FREQ=MONTHLY;BYMONTHDAY=31;COUNT=1300", "20240210T090000"},  // the start is no occurrence
        {"FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=3000", "20240131T090000"},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=1200", "20240731T090000"},
        {"FREQ=MONTHLY;BYDAY=2TU;UNTIL=22000101T000000Z", "20240709T090000"},
        {"FREQ=MONTHLY;INTERVAL=7;BYMONTHDAY=-1;UNTIL=24000101T000000Z", "20240731T090000"},
        {"FREQ=MONTHLY;INTERVAL=5;BYMONTH=6;BYDAY=-1FR;COUNT=40", "20240101T090000"},
        {"FREQ=YEARLY;COUNT=120", "20240229T090000"},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=25000101T000000Z", "20240331T090000"},
        {"FREQ=YEARLY;INTERVAL=3;BYMONTH=11;BYDAY=4TH;COUNT=150", "20241128T090000"},
    };
    auto zone = VelmoorTest::Zone("Europe/Berlin");
    for (const Case& c : cases) {
        auto pattern = Read(c.rule, c.start, "Europe/Berlin");
        ASSERT_TRUE(pattern) << c.rule;
        const RecurrencePatternStruct& p = *pattern->RecurrencePattern;
        // libical walks the rule from the same wall time in the same zone. The 100000 is a cap,
        // and the next check requires fewer results, so a list cut off by the cap cannot pass for
        // the end of the series.
        const auto all = VelmoorTest::ExpandWithLibical("Europe/Berlin", c.start, std::string("\r\nRRULE:") + c.rule, {}, 100000);
        ASSERT_TRUE(!all.empty() && all.size() < 100000u) << c.rule;
        EXPECT_EQ(p.EndType, std::string(c.rule).find("COUNT") != std::string::npos ? kEndTypeAfterCount : kEndTypeAfterDate)
            << c.rule;
        // The daily rule with UNTIL=20300101T000000Z shows the sum: 184 days are left in 2024 from
        // 1 July on, and 2025 to 2029 have 1826, which makes 2010 occurrences, the last on 31
        // December 2029.
        EXPECT_EQ(p.OccurrenceCount, all.size()) << c.rule;
        // An expanded occurrence begins with its date as yyyyMMdd, so the first eight characters
        // are the day to compare.
        EXPECT_EQ(p.EndDate, Minutes1601(all.back().substr(0, 8).c_str())) << c.rule << " " << all.back();
    }
}

// A hostile end costs nothing and a series never reaches past Outlook's last day, 31 December
// 4500: a count of 2^31 - 1 is kept with that day as the end, an UNTIL after it ends there.
TEST(RRuleReader, SeriesPastOutlooksCalendarEndThere)
{
    const uint32_t lastDay = Minutes1601("45001231");
    // Both values are minutes at midnight, so the division is exact: 904523 days from 1 July 2024
    // to the last day.
    const uint32_t daysFromStart = (lastDay - Minutes1601("20240701")) / 1440;
    // With an UNTIL the count is cut to what fits, and the start itself adds one: 904524 daily
    // occurrences. Every second day gives 904523 / 2 + 1 = 452262, and because 904523 is odd the
    // last one falls on 30 December. With a COUNT the rule's own number stays, although far fewer
    // occurrences fit before the end date.
    struct Case {
        const char* rule;
        int32_t endType;
        uint32_t count, endDate;
    } cases[] = {
        {"FREQ=DAILY;COUNT=2147483647", kEndTypeAfterCount, 2147483647u, lastDay},
        {"FREQ=WEEKLY;BYDAY=SU,MO,TU,WE,TH,FR,SA;COUNT=2147483647", kEndTypeAfterCount, 2147483647u, lastDay},
        {"FREQ=MONTHLY;BYMONTHDAY=31;COUNT=2147483647", kEndTypeAfterCount, 2147483647u, lastDay},
        {"FREQ=YEARLY;BYMONTH=7;BYDAY=1MO;COUNT=2000000000", kEndTypeAfterCount, 2000000000u, lastDay},
        {"FREQ=DAILY;UNTIL=99991231T235959Z", kEndTypeAfterDate, daysFromStart + 1, lastDay},
        {"FREQ=DAILY;INTERVAL=2;UNTIL=99991231", kEndTypeAfterDate, daysFromStart / 2 + 1, lastDay - daysFromStart % 2 * 1440},
        // 31 December 4500 is a Friday: the last Monday is the 27th.
        {"FREQ=WEEKLY;BYDAY=MO;UNTIL=60000101T000000Z", kEndTypeAfterDate, daysFromStart / 7 + 1, lastDay - 4 * 1440},
    };
    VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
    for (const auto& c : cases) {
        auto pattern = Read(c.rule, "20240701T090000", "Europe/Berlin");  // a Monday
        ASSERT_TRUE(pattern) << c.rule;
        const RecurrencePatternStruct& p = *pattern->RecurrencePattern;
        EXPECT_EQ(p.EndType, c.endType) << c.rule;
        EXPECT_EQ(p.OccurrenceCount, c.count) << c.rule;
        EXPECT_EQ(p.EndDate, c.endDate) << c.rule;
    }
    // Each shortened series has to leave its own log line, those with a COUNT as well as those
    // with an UNTIL.
    EXPECT_EQ(log.Count("where Outlook's calendar ends"), std::size(cases));
}

// Pieces the reader leaves out (garbled, more than one "=") are left out of the series' first
// occurrence and end too: libical reads some of them its own way ("INTERVAL=13\\-F..." as an
// interval of 13; text after "=;\xff" not at all, so that BYDAY would be missed).
TEST(RRuleReader, GarbledPiecesAreLeftOutOfTheWholeSeries)
{
    // The rule is a std::string because it holds raw bytes outside ASCII. The second literal is
    // split after \xff because a hex escape takes in every hex digit that follows, and the 4 would
    // become part of it.
    struct Case {
        std::string rule;
        const char* start;
        uint32_t period;
        const char *first, *last;
    } cases[] = {
        {"FREQ=MONTHLY;INTERVAL=13\\-F\xffw\\\xffHDAY=-1;COUNT=5", "20240315T090000", 1, "20240315", "20240715"},
        {"FREQ=YEARLY;BYMONTH=1;;=9;;=;\xff" "4Q;=9\xff\x0e;BYDAY=1tU;COUNTBYDASU;COUNT=2", "20240325T090000", 12, "20250107",
         "20260106"},
    };
    for (const Case& c : cases) {
        auto pattern = Read(c.rule, c.start, "Pacific/Chatham");
        ASSERT_TRUE(pattern) << c.rule;
        const RecurrencePatternStruct& p = *pattern->RecurrencePattern;
        // In the first rule the INTERVAL piece has two "=" and drops out, so the period is 1 and
        // not 13. The day is then the start's 15th, and five months from March end in July.
        EXPECT_EQ(p.Period, c.period) << c.rule;
        // In the second rule BYMONTH=1, BYDAY=1tU and COUNT=2 survive. The first Tuesdays of
        // January after the start are 7 January 2025 and 6 January 2026.
        EXPECT_EQ(p.StartDate, Minutes1601(c.first)) << c.rule;
        EXPECT_EQ(p.EndDate, Minutes1601(c.last)) << c.rule;
    }
}

// A rule read into the structure and written back as lines means the same occurrences.
TEST(RRuleReader, RoundTripKeepsTheOccurrences)
{
    struct Case {
        const char* rule;
        const char* start;
    } cases[] = {
        {"FREQ=DAILY;COUNT=10", "20240325T083000"},
        {"FREQ=DAILY;INTERVAL=3;UNTIL=20240501T070000Z", "20240325T083000"},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=20", "20240325T083000"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,TU;COUNT=9", "20240324T223000"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,TU;WKST=SU;COUNT=9", "20240324T223000"},
        {"FREQ=WEEKLY;UNTIL=20241231", "20240329T000000"},
        {"FREQ=MONTHLY;BYMONTHDAY=15;COUNT=13", "20240115T120000"},
        {"FREQ=MONTHLY;INTERVAL=13;BYMONTHDAY=-1;COUNT=5", "20240131T120000"},
        {"FREQ=MONTHLY;BYDAY=2TU;COUNT=6", "20240312T190000"},
        {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;UNTIL=20250101T000000Z", "20240329T190000"},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28;COUNT=4", "20240228T070000"},
        {"FREQ=YEARLY;INTERVAL=2;COUNT=3", "20241006T020000"},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=4", "20240331T020000"},
        {"FREQ=WEEKLY;BYDAY=MO", "20240401T090000"},
        {"FREQ=MONTHLY;BYDAY=1SU;BYMONTH=4;COUNT=5", "20240407T020000"},
        {"FREQ=MONTHLY;INTERVAL=5;BYMONTH=6;BYDAY=-1FR;COUNT=3", "20240101T090000"},
        {"FREQ=YEARLY;BYMONTH=10;BYDAY=SU;BYMONTHDAY=22,23,24,25,26,27,28;COUNT=4", "20241027T080000"},
        {"FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=14", "20240131T120000"},
        {"FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,FR;COUNT=6", "20240103T090000"},
    };
    // The zones change their clocks on different dates, and some starts hit those changes: 02:00
    // on 31 March 2024 is skipped in Berlin, 02:00 on 6 October 2024 is skipped in Sydney, and
    // 02:00 on 7 April 2024 comes twice there.
    for (const char* zoneId : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Pacific/Chatham"}) {
        auto zone = VelmoorTest::Zone(zoneId);
        for (const Case& c : cases) {
            const int64_t start = At(c.start, zone.get());
            auto pattern = RRuleToAppointmentRecurrencePatternStruct(c.rule, start, start + 1800, zone.get());
            ASSERT_TRUE(pattern) << c.rule;
            std::vector<uint8_t> blob;
            // The pattern goes through its binary form before it is written as lines, so anything
            // the bytes do not carry is missing from the result and shows up in the comparison.
            AppointmentRecurrencePatternStructToBin(*pattern, blob);
            auto back = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
            std::ostringstream lines;
            AppointmentRecurrencePatternToRRule(*back, zone.get(), lines, false);
            // Both expansions start from the same wall time and stop at 60 occurrences, which also
            // bounds the weekly rule without an end. The occurrences are compared and not the
            // texts, since two different rules can mean the same days.
            const auto original = VelmoorTest::ExpandWithLibical(zoneId, c.start, std::string("\r\nRRULE:") + c.rule, {}, 60);
            const auto ours = VelmoorTest::ExpandWithLibical(zoneId, c.start, lines.str(), {}, 60);
            EXPECT_EQ(ours, original) << zoneId << " " << c.rule << lines.str();
        }
    }
}

// Nothing of the structure depends on the machine's zone.
TEST(RRuleReader, ProcessZoneChangesNothing)
{
    std::vector<std::vector<uint8_t>> blobs;
    for (const char* process : {"UTC", "America/New_York", "Europe/Berlin"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(process));
        std::vector<uint8_t> all;
        for (const char* rule : {"FREQ=YEARLY;COUNT=3", "FREQ=WEEKLY;UNTIL=20250301T000000Z", "FREQ=MONTHLY;BYDAY=-1FR"}) {
            // 20:30 in New York is 01:30 UTC and 02:30 in Berlin on the next day. A reader that
            // used the process zone anywhere would get another day under two of the three
            // settings, and the bytes would differ.
            auto pattern = Read(rule, "20250101T203000", "America/New_York");
            ASSERT_TRUE(pattern) << rule;
            AppointmentRecurrencePatternStructToBin(*pattern, all);
        }
        blobs.push_back(all);
    }
    EXPECT_EQ(blobs[0], blobs[1]);
    EXPECT_EQ(blobs[0], blobs[2]);
    // The setting holds for the whole process, so tests that run later would otherwise inherit
    // Berlin.
    DVPlatform::SetProcessTimeZone("UTC");
}

// Rules that one rule says together: weekly or daily ones that differ in their days alone.
TEST(RRuleReader, MergesRulesThatDifferInTheirDaysAlone)
{
    // Case, the order of the parts and a day named twice do not matter for a merge. A different
    // interval or frequency, a COUNT or a numbered day such as 1MO prevents it. So does a rule
    // without BYDAY: its day comes from the series' start, which MergeRRules is not given. A
    // single rule yields no merged one either.
    struct Case {
        std::vector<std::string> rules;
        const char* merged;  // null: no one rule
    } cases[] = {
        {{"FREQ=WEEKLY;BYDAY=MO", "freq=weekly;byday=we,mo"}, "FREQ=WEEKLY;BYDAY=MO,WE"},
        {{"FREQ=WEEKLY;INTERVAL=2;UNTIL=20250101T000000Z;BYDAY=FR", "FREQ=WEEKLY;BYDAY=SU;UNTIL=20250101T000000Z;INTERVAL=2"},
         "FREQ=WEEKLY;INTERVAL=2;UNTIL=20250101T000000Z;BYDAY=SU,FR"},
        {{"FREQ=DAILY;BYDAY=SA", "FREQ=DAILY;BYDAY=SU"}, "FREQ=DAILY;BYDAY=SU,SA"},
        {{"FREQ=WEEKLY;BYDAY=MO"}, nullptr},
        {{"FREQ=WEEKLY;BYDAY=MO", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU"}, nullptr},
        {{"FREQ=WEEKLY;BYDAY=MO;COUNT=4", "FREQ=WEEKLY;BYDAY=TU;COUNT=4"}, nullptr},
        {{"FREQ=WEEKLY;BYDAY=MO", "FREQ=WEEKLY"}, nullptr},
        {{"FREQ=MONTHLY;BYDAY=1MO", "FREQ=MONTHLY;BYDAY=1TU"}, nullptr},
        {{"FREQ=WEEKLY;BYDAY=MO", "FREQ=DAILY;BYDAY=TU"}, nullptr},
    };
    for (const Case& c : cases) {
        const auto merged = MergeRRules(c.rules);
        EXPECT_EQ(merged.has_value(), c.merged != nullptr) << c.rules[0];
        // The check before does not end the test when it fails, so both sides are tested again
        // before they are used.
        if (merged && c.merged) {
            // The parts may come in any order; the occurrences are what counts.
            EXPECT_EQ(VelmoorTest::ExpandWithLibical("Europe/Berlin", "20240101T090000", "\r\nRRULE:" + *merged, {}, 60),
                      VelmoorTest::ExpandWithLibical("Europe/Berlin", "20240101T090000", std::string("\r\nRRULE:") + c.merged, {}, 60))
                << *merged;
        }
    }
}
