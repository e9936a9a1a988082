#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "converters/recurrence/RecurrenceLines.h"
#include "core/time/EpochConversions.h"
#include "core/time/ZoneOffsets.h"
#include "tests/converters/recurrence/DateutilExpansion.h"
#include "tests/converters/recurrence/PublishedRecurrenceBlobs.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"
#include "platform/ProcessTimeZone.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::ExpandWithLibical;
using VelmoorTest::FromHex;

namespace {

std::shared_ptr<AppointmentRecurrencePatternStruct> Published(const char* hex)
{
    const std::vector<uint8_t> bytes = FromHex(hex);
    return BinToAppointmentRecurrencePatternStruct(bytes.size(), bytes.data());
}

struct Written {
    std::string lines;
    std::shared_ptr<RepeatInformationList> moved;
};

Written Lines(const AppointmentRecurrencePatternStruct& pattern, const char* zoneId, bool writeRDates = false,
              bool allDay = false)
{
    auto zone = VelmoorTest::Zone(zoneId);
    std::ostringstream out;
    Written w;
    w.moved = AppointmentRecurrencePatternToRRule(pattern, zone.get(), out, writeRDates, allDay);
    w.lines = out.str();
    return w;
}

// The wall clock of minutes since 1601, as "yyyyMMddTHHmmss".
std::string Wall(uint64_t minutes)
{
    icaltimetype t = icaltime_from_timet_with_zone(
        static_cast<time_t>(minutes * 60 - Utilities::kSecondsFrom1601To1970), 0, icaltimezone_get_utc_timezone());
    return VelmoorTest::WallClock(t, icaltimezone_get_utc_timezone());
}

std::string DtStart(const AppointmentRecurrencePatternStruct& p)
{
    return Wall(uint64_t{p.RecurrencePattern->StartDate} + p.StartTimeOffset);
}

}  // namespace

// Every 3 days from 7 Apr to 4 May 2011 at 08:00 with 19 and 22 Apr deleted: eight meetings. An
// UNTIL at midnight of 4 May loses the last one, and EXDATE values at midnight delete nothing.
TEST(RecurrenceLines, DailyExampleExpandsToItsEightOccurrences)
{
    auto pattern = Published(VelmoorTest::kDailyWithDeletionsBlob);
    const std::vector<std::string> expected = {"20110407T080000", "20110410T080000", "20110413T080000",
                                               "20110416T080000", "20110425T080000", "20110428T080000",
                                               "20110501T080000", "20110504T080000"};
    std::vector<VelmoorTest::DateutilSeries> series;
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Pacific/Chatham", "UTC"}) {
        const Written w = Lines(*pattern, zone);
        EXPECT_EQ(w.moved, nullptr);
        EXPECT_EQ(ExpandWithLibical(zone, DtStart(*pattern), w.lines), expected) << zone << w.lines;
        series.push_back({zone, DtStart(*pattern), w.lines});
    }
    const auto expanded = VelmoorTest::ExpandWithDateutil(series);
    ASSERT_EQ(expanded.size(), series.size());
    for (const auto& occurrences : expanded)
        EXPECT_EQ(occurrences, expected);
    EXPECT_EQ(Lines(*pattern, "Europe/Berlin").lines,
              "\r\nRRULE:FREQ=DAILY;INTERVAL=3;UNTIL=20110504T060000Z;WKST=SU"
              "\r\nEXDATE;TZID=Europe/Berlin:20110419T080000"
              "\r\nEXDATE;TZID=Europe/Berlin:20110422T080000");
    EXPECT_EQ(Lines(*pattern, "UTC").lines,
              "\r\nRRULE:FREQ=DAILY;INTERVAL=3;UNTIL=20110504T080000Z;WKST=SU"
              "\r\nEXDATE:20110419T080000Z\r\nEXDATE:20110422T080000Z");
    EXPECT_EQ(Lines(*pattern, "Europe/Berlin", false, true).lines,
              "\r\nRRULE:FREQ=DAILY;INTERVAL=3;UNTIL=20110504;WKST=SU"
              "\r\nEXDATE;VALUE=DATE:20110419\r\nEXDATE;VALUE=DATE:20110422");
}

// The moved occurrence of the weekly example comes back with its record, its original start and
// no EXDATE of its own day (the caller's override replaces it).
TEST(RecurrenceLines, MovedOccurrenceIsReturnedForItsOverride)
{
    auto pattern = Published(VelmoorTest::kWeeklyWithExceptionBlob);
    const Written w = Lines(*pattern, "Europe/Berlin");
    EXPECT_EQ(w.lines, "\r\nRRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TH,FR;COUNT=12;WKST=SU");
    ASSERT_TRUE(w.moved);
    ASSERT_EQ(w.moved->size(), 1u);
    // 16 Apr 2007 in Berlin (CEST, UTC+2): 11:00-11:30, replacing 10:00.
    EXPECT_EQ((*w.moved)[0], (RepeatInformation_{1176714000, 1176715800, 1176710400, 0}));
    const std::vector<std::string> occurrences = ExpandWithLibical(
        "Europe/Berlin", DtStart(*pattern), w.lines, {{"20070416T100000", "20070416T110000"}});
    ASSERT_EQ(occurrences.size(), 12u);
    EXPECT_EQ(occurrences.front(), "20070326T100000");
    EXPECT_EQ(occurrences.back(), "20070420T100000");
    EXPECT_NE(std::find(occurrences.begin(), occurrences.end(), "20070416T110000"), occurrences.end());
    EXPECT_EQ(std::find(occurrences.begin(), occurrences.end(), "20070416T100000"), occurrences.end());

    // As RDATE periods the moved occurrence is added and its original day deleted.
    const Written rdates = Lines(*pattern, "Europe/Berlin", true);
    EXPECT_EQ(rdates.moved, nullptr);
    EXPECT_EQ(rdates.lines, "\r\nRRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TH,FR;COUNT=12;WKST=SU"
                            "\r\nRDATE;VALUE=PERIOD:20070416T090000Z/20070416T093000Z"
                            "\r\nEXDATE;TZID=Europe/Berlin:20070416T100000");
}

// What the lines say depends on the event's zone alone, never on the machine's.
TEST(RecurrenceLines, ProcessZoneChangesNothing)
{
    auto daily = Published(VelmoorTest::kDailyWithDeletionsBlob);
    auto weekly = Published(VelmoorTest::kWeeklyWithExceptionBlob);
    std::vector<std::string> seen;
    for (const char* process : {"UTC", "America/New_York", "Europe/Berlin"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(process));
        std::string all;
        for (const char* zone : {"Europe/Berlin", "Pacific/Chatham", "UTC"}) {
            all += Lines(*daily, zone).lines;
            const Written w = Lines(*weekly, zone);
            all += w.lines + std::to_string((*w.moved)[0].Start) + std::to_string((*w.moved)[0].OriginalStart);
        }
        seen.push_back(all);
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
    DVPlatform::SetProcessTimeZone("UTC");
}

// Patterns iCalendar cannot say give no lines at all (the caller writes one event) and a log
// line; an empty FREQ or BYDAY would make readers drop the rule silently.
TEST(RecurrenceLines, UnexpressiblePatternsWriteNothing)
{
    auto base = Published(VelmoorTest::kWeeklyBlob);
    struct Case {
        const char* name;
        void (*change)(RecurrencePatternStruct&);
    } cases[] = {
        {"empty day mask", [](RecurrencePatternStruct& p) { p.PatternTypeSpecific = 0; }},
        {"unknown frequency", [](RecurrencePatternStruct& p) { p.RecurFrequency = 0x2010; }},
        {"Hebrew calendar", [](RecurrencePatternStruct& p) { p.CalendarType = 8; }},
        {"interval 0", [](RecurrencePatternStruct& p) { p.Period = 0; }},
        {"month-nth N 6", [](RecurrencePatternStruct& p) {
             p.RecurFrequency = kRecurFrequencyMonthly;
             p.PatternType = kPatternTypeMonthNth;
             p.PatternTypeSpecificN = 6;
         }},
        {"daily under a day", [](RecurrencePatternStruct& p) {
             p.RecurFrequency = kRecurFrequencyDaily;
             p.PatternType = kPatternTypeDay;
             p.Period = 60;
         }},
        {"Hijri month", [](RecurrencePatternStruct& p) {
             p.RecurFrequency = kRecurFrequencyMonthly;
             p.PatternType = kPatternTypeHjMonth;
         }},
        // Readers refuse the whole RRULE for an interval past 16 bits.
        {"weekly interval 32768", [](RecurrencePatternStruct& p) { p.Period = 32768; }},
        {"daily interval of 32768 days", [](RecurrencePatternStruct& p) {
             p.RecurFrequency = kRecurFrequencyDaily;
             p.PatternType = kPatternTypeDay;
             p.Period = 32768u * 1440u;
         }},
        // Readers hold a count in a signed 32-bit integer.
        {"count past 2^31 - 1", [](RecurrencePatternStruct& p) {
             p.EndType = kEndTypeAfterCount;
             p.OccurrenceCount = 3707764746u;
         }},
    };
    for (const Case& c : cases) {
        AppointmentRecurrencePatternStruct pattern = *base;
        pattern.RecurrencePattern = std::make_shared<RecurrencePatternStruct>(*base->RecurrencePattern);
        c.change(*pattern.RecurrencePattern);
        VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
        const Written w = Lines(pattern, "Europe/Berlin");
        EXPECT_EQ(w.lines, "") << c.name;
        EXPECT_EQ(w.moved, nullptr);
        EXPECT_EQ(log.Count("AppointmentRecurrencePatternToRRule - no recurrence rule"), 1u) << c.name;
    }
    // The published Hebrew lunar series is one of them.
    EXPECT_EQ(Lines(*Published(VelmoorTest::kHebrewYearlyBlob), "Europe/Berlin").lines, "");
}

// Month-based patterns as Outlook means them: a day the month lacks falls on its last day, the
// last weekday and the month's end, yearly in the first occurrence's month.
TEST(RecurrenceLines, MonthlyAndYearlyPatternsExpandAsOutlookMeansThem)
{
    struct Case {
        uint16_t frequency, type;
        uint32_t period, specific, n;
        const char* start;  // first occurrence, wall clock in the zone
        uint32_t count;
        const char* rule;
        std::vector<std::string> expected;
    } cases[] = {
        {kRecurFrequencyMonthly, kPatternTypeMonth, 1, 31, 0, "20240131T090000", 4,
         "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=4;WKST=SU",
         {"20240131T090000", "20240229T090000", "20240331T090000", "20240430T090000"}},
        {kRecurFrequencyMonthly, kPatternTypeMonthEnd, 2, 31, 0, "20240131T090000", 3,
         "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=-1;COUNT=3;WKST=SU",
         {"20240131T090000", "20240331T090000", "20240531T090000"}},
        {kRecurFrequencyMonthly, kPatternTypeMonthNth, 1, 0x20, 5, "20240329T090000", 3,
         "FREQ=MONTHLY;INTERVAL=1;BYDAY=FR;BYSETPOS=-1;COUNT=3;WKST=SU",
         {"20240329T090000", "20240426T090000", "20240531T090000"}},
        {kRecurFrequencyYearly, kPatternTypeMonth, 24, 29, 0, "20240229T090000", 3,
         "FREQ=YEARLY;INTERVAL=2;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=3;WKST=SU",
         {"20240229T090000", "20260228T090000", "20280229T090000"}},
        {kRecurFrequencyYearly, kPatternTypeMonthNth, 12, 0x04, 2, "20241008T090000", 2,
         "FREQ=YEARLY;INTERVAL=1;BYMONTH=10;BYDAY=TU;BYSETPOS=2;COUNT=2;WKST=SU",
         {"20241008T090000", "20251014T090000"}},
    };
    std::vector<VelmoorTest::DateutilSeries> series;
    for (const Case& c : cases) {
        AppointmentRecurrencePatternStruct pattern;
        pattern.RecurrencePattern = std::make_shared<RecurrencePatternStruct>();
        RecurrencePatternStruct& p = *pattern.RecurrencePattern;
        p.RecurFrequency = c.frequency;
        p.PatternType = c.type;
        p.Period = c.period;
        p.PatternTypeSpecific = c.specific;
        p.PatternTypeSpecificN = c.n;
        p.EndType = kEndTypeAfterCount;
        p.OccurrenceCount = c.count;
        const icaltimetype start = icaltime_from_string(c.start);
        p.StartDate = static_cast<uint32_t>(
            (icaltime_as_timet(icaltime_from_day_of_year(icaltime_day_of_year(start), start.year)) +
             Utilities::kSecondsFrom1601To1970) / 60);
        pattern.StartTimeOffset = 540;
        const Written w = Lines(pattern, "Australia/Sydney");
        EXPECT_EQ(w.lines, std::string("\r\nRRULE:") + c.rule);
        EXPECT_EQ(ExpandWithLibical("Australia/Sydney", c.start, w.lines), c.expected) << c.rule;
        series.push_back({"Australia/Sydney", c.start, w.lines});
    }
    const auto expanded = VelmoorTest::ExpandWithDateutil(series);
    ASSERT_EQ(expanded.size(), std::size(cases));
    for (size_t i = 0; i < expanded.size(); ++i)
        EXPECT_EQ(expanded[i], cases[i].expected) << cases[i].rule;
}

// A writer that keeps a zone's clock and TZID for its many series writes what the zone itself
// gives: the published series (a moved occurrence and deletions among them), with the moved one
// returned or written as an RDATE, as dates and as times, in zones on both sides of UTC, UTC
// itself and one whose clock changes by half an hour; one clock a zone for all of them.
TEST(RecurrenceLines, AZoneClockWritesAsTheZone)
{
    std::vector<std::unique_ptr<icu::TimeZone>> zones;
    std::vector<std::unique_ptr<Utilities::ZoneClock>> clocks;
    for (const char* id : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC", "Asia/Kolkata"}) {
        zones.push_back(VelmoorTest::Zone(id));
        clocks.push_back(std::make_unique<Utilities::ZoneClock>(*zones.back()));
    }
    for (const char* hex : {VelmoorTest::kWeeklyBlob, VelmoorTest::kWeeklyWithExceptionBlob,
                            VelmoorTest::kDailyWithDeletionsBlob}) {
        const auto pattern = Published(hex);
        ASSERT_TRUE(pattern);
        for (size_t z = 0; z < zones.size(); ++z) {
            for (const bool writeRDates : {false, true}) {
                for (const bool allDay : {false, true}) {
                    std::string expected = "BEGIN:VEVENT";
                    const auto expectedMoved =
                        AppointmentRecurrencePatternToRRule(*pattern, zones[z].get(), expected, writeRDates, allDay);
                    std::string text = "BEGIN:VEVENT";
                    const auto moved = AppointmentRecurrencePatternToRRule(
                        *pattern, *clocks[z], RecurrenceZoneId(*zones[z]), text, writeRDates, allDay);
                    EXPECT_NE(expected, "BEGIN:VEVENT");
                    EXPECT_EQ(text, expected) << z;
                    ASSERT_EQ(moved == nullptr, expectedMoved == nullptr) << z;
                    if (moved) {
                        EXPECT_EQ(*moved, *expectedMoved) << z;
                    }
                }
            }
        }
    }
    EXPECT_EQ(RecurrenceZoneId(*zones[0]), "Europe/Berlin");
    EXPECT_EQ(RecurrenceZoneId(*zones[3]), "");
}

TEST(RecurrenceLines, DayListFollowsTheMaskBits)
{
    struct Case {
        uint32_t mask;
        const char* text;
    } cases[] = {{0, ""}, {0x01, "SU"}, {0x3E, "MO,TU,WE,TH,FR"}, {0x41, "SU,SA"}, {0xFFFFFF80, ""}};
    for (const Case& c : cases) {
        std::string text;
        AppendRRuleDayList(c.mask, text);
        EXPECT_EQ(text, c.text) << c.mask;
    }
}
