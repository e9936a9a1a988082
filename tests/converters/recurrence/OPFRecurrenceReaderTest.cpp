/*
 * Checks how a calendar event's recurrence XML becomes the appointment recurrence structures,
 * whose dates are counted in minutes from 1601. A test fills in a small XML builder, or writes the
 * element by hand, and passes the text to a helper that reads it through two entry points and
 * expects them to agree. The results are compared with expected values, many of them from a
 * calendar calculation done here, so the reader's arithmetic is not checked against itself. The
 * zone is UTC unless a test names another. One test also switches the time zone of the whole
 * process, which is state shared by everything running in it.
 */
#include <gtest/gtest.h>

#include <string>

#include <pugixml.hpp>

#include "converters/recurrence/OPFRecurrenceReader.h"
#include "core/log/GlobalLog.h"
#include "core/time/ZoneOffsets.h"
#include "platform/ProcessTimeZone.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Minutes since 1601 of a date's midnight (and hours and minutes on it).
uint32_t OPFMinutes1601(int year, int month, int day, int hour = 0, int minute = 0)
{
    // Days from 1601-01-01 by the Gregorian rules.
    auto daysFromCivil = [](int64_t y, int64_t m, int64_t d) {
        // January and February count as months of the year before, so a leap day falls at the end
        // of the shifted year and needs no special case below.
        y -= m <= 2;
        // Division truncates toward zero, so a negative year is first moved down by 399 to land in
        // the right 400-year block.
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0 for
        // March, 31 for April, 306 for January.
        const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        // A block of 400 years always has 146097 days. The last constant moves day 0 to
        // 1970-01-01.
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    };
    // The common day 0 cancels out in the difference. 10 March 2021 is 18696 and 1 January 1601 is
    // -134774, which gives 153470 days.
    const int64_t days = daysFromCivil(year, month, day) - daysFromCivil(1601, 1, 1);
    // The product is taken in 64 bits and then narrowed. A date before 1601 would be negative and
    // wrap, so the expected dates must not lie before that year.
    return static_cast<uint32_t>(days * 1440 + hour * 60 + minute);
}

// The values are kept as text, not as flags or numbers, so that a test can also write malformed
// ones such as " 1" or "someday". As it stands the series never ends, and a test has to clear
// noEnd before another kind of end can show.
struct OPFXml {
    std::string start = "2021-03-10T00:00:00";
    std::string end = "2021-06-30T00:00:00";
    std::string hasEnd = "0";
    std::string noEnd = "1";
    std::string numbered = "0";
    std::string count = "0";
    std::string pattern;  // the pattern's children

    // Values go in unescaped, which lets the pattern carry child elements. The end date is written
    // before the start date, so the reader cannot rely on chronological order.
    std::string Text() const
    {
        return "<OPFCalendarEventCopyRecurrence xml:space=\"preserve\">"
               "<OPFRecurrenceCopyEndDate>" + end + "</OPFRecurrenceCopyEndDate>"
               "<OPFRecurrenceCopyStartDate>" + start + "</OPFRecurrenceCopyStartDate>"
               "<OPFRecurrenceGetOccurenceCount>" + count + "</OPFRecurrenceGetOccurenceCount>"
               "<OPFRecurrenceHasEndDate>" + hasEnd + "</OPFRecurrenceHasEndDate>"
               "<OPFRecurrenceIsNoEnd>" + noEnd + "</OPFRecurrenceIsNoEnd>"
               "<OPFRecurrenceIsNumbered>" + numbered + "</OPFRecurrenceIsNumbered>"
               "<OPFRecurrencePattern>" + pattern + "</OPFRecurrencePattern>"
               "</OPFCalendarEventCopyRecurrence>";
    }
};

// Reads the text by both entry points and returns the result of the first. A disagreement is
// reported here without stopping the test, so the XML is added to the message to tell which input
// caused it.
std::shared_ptr<AppointmentRecurrencePatternStruct> ReadOPF(const std::string& text, const char* zoneId = "UTC")
{
    pugi::xml_document document;
    document.load_string(text.c_str());
    auto zone = VelmoorTest::Zone(zoneId);
    auto result = XMLToAppointmentRecurrencePatternStruct(document, 600, 660, zone.get());
    // The read into the caller's structures by the zone's clock gives the same series.
    Utilities::ZoneClock clock(*zone);
    AppointmentRecurrencePatternStruct pattern;
    RecurrencePatternStruct recurrencePattern;
    // A missing element makes child() return a null node, so this call also covers the case where
    // there is no recurrence to read. The caller owns both structures here.
    const bool read = ReadOPFRecurrence(document.child("OPFCalendarEventCopyRecurrence"), 600, 660, &clock, pattern,
                                        recurrencePattern);
    EXPECT_EQ(read, result != nullptr) << text;
    if (read && result) {
        EXPECT_EQ(pattern, *result) << text;
        // Compares addresses, not contents: the pattern has to refer to the caller's own structure
        // and not to a copy.
        EXPECT_EQ(pattern.RecurrencePattern.get(), &recurrencePattern);
    }
    return result;
}

// The last argument is raw XML put after the interval, for day, week or day-of-month children.
std::string OPFPattern(const std::string& type, const std::string& interval, const std::string& more = "")
{
    return "<OPFRecurrencePatternType>" + type + "</OPFRecurrencePatternType>"
           "<OPFRecurrencePatternInterval>" + interval + "</OPFRecurrencePatternInterval>" + more;
}

}  // namespace

// Covers an empty document, a pattern without its enclosing element, and a name that differs only
// in case, since XML names are case-sensitive.
TEST(OPFRecurrenceReader, NoRecurrenceElementGivesNullAndOneLine)
{
    VelmoorTest::LogCapture log(DraveneCommon::LogError);
    for (const char* text : {"", "<OPFRecurrencePattern/>", "<opfcalendareventcopyrecurrence/>"})
        EXPECT_EQ(ReadOPF(text), nullptr) << text;
    // Three texts were each read by two entry points, so three lines mean that one read of a pair
    // logs and the other stays silent.
    EXPECT_EQ(log.Count("arpPattern.RecurrencePattern is NULL"), 3u);
    // A null node differs from an empty document: it also gives null, but the count stays at 3.
    // The null zone must not matter on this path.
    EXPECT_EQ(XMLToAppointmentRecurrencePatternStruct(pugi::xml_node(), 0, 0, nullptr), nullptr);
    EXPECT_EQ(log.Count("arpPattern.RecurrencePattern is NULL"), 3u);
    AppointmentRecurrencePatternStruct pattern;
    // The 7 and the 9 are arbitrary marks. A refused read has to leave the caller's structures as
    // they were, and a reader that cleared them before checking the node would fail here.
    pattern.StartTimeOffset = 7;
    RecurrencePatternStruct recurrencePattern;
    recurrencePattern.Period = 9;
    EXPECT_FALSE(ReadOPFRecurrence(pugi::xml_node(), 0, 0, nullptr, pattern, recurrencePattern));
    EXPECT_EQ(pattern.StartTimeOffset, 7u);
    EXPECT_EQ(recurrencePattern.Period, 9u);
}

// Each field is the first child of its name, whatever order the children come in and whatever
// else lies between them, as a search by name finds it.
TEST(OPFRecurrenceReader, TheFirstChildOfANameInAnyOrderIsRead)
{
    // Each repeated element carries a different value the second time, so reading the last one
    // would show: an interval of 5, Monday set, a series without end, a start in 2022 or a daily
    // pattern.
    const std::string text =
        "<OPFCalendarEventCopyRecurrence>"
        "<OPFRecurrencePattern><OPFRecurrencePatternInterval>3</OPFRecurrencePatternInterval>"
        "<OPFRecurrencePatternDaysOfWeek><friday>1</friday><monday>0</monday><monday>1</monday>"
        "<saturday>1</saturday></OPFRecurrencePatternDaysOfWeek>"
        "<OPFRecurrencePatternType>OPFRecurrencePatternWeekly</OPFRecurrencePatternType>"
        "<OPFRecurrencePatternInterval>5</OPFRecurrencePatternInterval></OPFRecurrencePattern>"
        "<!-- written by hand -->"
        "<OPFRecurrenceIsNumbered>1</OPFRecurrenceIsNumbered>"
        "<OPFRecurrenceGetOccurenceCount>4</OPFRecurrenceGetOccurenceCount>"
        "<OPFRecurrenceIsNoEnd>0</OPFRecurrenceIsNoEnd>"
        "<OPFRecurrenceCopyStartDate>2021-03-10T00:00:00</OPFRecurrenceCopyStartDate>"
        "<OPFRecurrenceIsNoEnd>1</OPFRecurrenceIsNoEnd>"
        "<OPFRecurrenceCopyStartDate>2022-01-01T00:00:00</OPFRecurrenceCopyStartDate>"
        "<OPFRecurrencePattern><OPFRecurrencePatternType>OPFRecurrencePatternDaily</OPFRecurrencePatternType>"
        "</OPFRecurrencePattern>"
        "</OPFCalendarEventCopyRecurrence>";
    auto result = ReadOPF(text);
    ASSERT_TRUE(result);
    const RecurrencePatternStruct& p = *result->RecurrencePattern;
    EXPECT_EQ(p.RecurFrequency, kRecurFrequencyWeekly);
    EXPECT_EQ(p.Period, 3u);
    EXPECT_EQ(p.PatternTypeSpecific, 0x60u);  // Friday and Saturday: the first Monday is not set
    EXPECT_EQ(p.StartDate, OPFMinutes1601(2021, 3, 10));
    // There is no end-date flag in this text, so the numbered flag is enough by itself to give a
    // counted end.
    EXPECT_EQ(p.EndType, kEndTypeAfterCount);
    EXPECT_EQ(p.OccurrenceCount, 4u);
}

TEST(OPFRecurrenceReader, FillsTheFixedFieldsAndTheCallersMinutes)
{
    OPFXml xml;
    xml.pattern = OPFPattern("OPFRecurrencePatternDaily", "2");
    auto result = ReadOPF(xml.Text());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->ReaderVersion2, 0x3006u);
    EXPECT_EQ(result->WriterVersion2, 0x3008u);
    EXPECT_EQ(result->StartTimeOffset, 600u);
    EXPECT_EQ(result->EndTimeOffset, 660u);
    EXPECT_EQ(result->ExceptionCount, 0);
    const RecurrencePatternStruct& p = *result->RecurrencePattern;
    EXPECT_EQ(p.ReaderVersion, 0x3004);
    EXPECT_EQ(p.WriterVersion, 0x3004);
    EXPECT_EQ(p.Period, 2880u);
    EXPECT_EQ(p.StartDate, OPFMinutes1601(2021, 3, 10));
    // The first check states the rule, the start modulo the period, and the second its value. 10
    // March 2021 is day 153470, an even number, so a two-day cycle leaves 0.
    EXPECT_EQ(p.FirstDateTime, p.StartDate % 2880);
    EXPECT_EQ(p.FirstDateTime, 0u);
}

// Fixes the order in which the flags win: no end first, then numbered, then the end date. When
// none applies, or the date cannot be read, type, date and count all stay 0.
TEST(OPFRecurrenceReader, EndKinds)
{
    struct Case {
        const char* what;
        std::string hasEnd, noEnd, numbered, end;
        int32_t endType;
        uint32_t endDate;
        uint32_t count;
    };
    const uint32_t june30 = OPFMinutes1601(2021, 6, 30);
    const Case cases[] = {
        {"no end wins over an end date", "1", "1", "1", "2021-06-30T00:00:00", kEndTypeNever, kNeverEndingEndDate, 0},
        {"numbered keeps count and end date", "1", "0", "1", "2021-06-30T00:00:00", kEndTypeAfterCount, june30, 7},
        {"numbered without an end date", "0", "0", "1", "2021-06-30T00:00:00", kEndTypeAfterCount, 0, 7},
        {"an end date without a count", "1", "0", "0", "2021-06-30T00:00:00", kEndTypeAfterDate, june30, 0},
        {"an end date at its own day", "1", "0", "0", "2021-06-30T17:45:00", kEndTypeAfterDate, june30, 0},
        // The series ended on its first day: it still ends, never runs on.
        {"an end on the start day", "1", "0", "0", "2021-03-10T09:00:00", kEndTypeAfterDate, OPFMinutes1601(2021, 3, 10), 0},
        {"no end flag: the end date is not read", "0", "0", "0", "2021-06-30T00:00:00", 0, 0, 0},
        {"flags other than the text 1 are not set", " 1", "true", "01", "2021-06-30T00:00:00", 0, 0, 0},
        {"an unreadable end date", "1", "0", "0", "someday", 0, 0, 0},
        {"a year alone is no end date", "1", "0", "0", "2021", 0, 0, 0},
        // The offset is applied: 01:00 at +02:00 is 30 June 23:00 UTC.
        {"an end date with an offset", "1", "0", "0", "2021-07-01T01:00:00+02:00", kEndTypeAfterDate, june30, 0},
        {"an end date in UTC", "1", "0", "0", "2021-06-30T12:00:00Z", kEndTypeAfterDate, june30, 0},
    };
    for (const Case& c : cases) {
        OPFXml xml;
        xml.hasEnd = c.hasEnd;
        xml.noEnd = c.noEnd;
        xml.numbered = c.numbered;
        xml.end = c.end;
        // Every case offers a count of 7, so an expected 0 proves that the count was ignored and
        // not merely absent.
        xml.count = "7";
        xml.pattern = OPFPattern("OPFRecurrencePatternDaily", "1");
        auto result = ReadOPF(xml.Text());
        ASSERT_TRUE(result) << c.what;
        const RecurrencePatternStruct& p = *result->RecurrencePattern;
        EXPECT_EQ(p.EndType, c.endType) << c.what;
        EXPECT_EQ(p.EndDate, c.endDate) << c.what;
        EXPECT_EQ(p.OccurrenceCount, c.count) << c.what;
    }
}

TEST(OPFRecurrenceReader, PatternTypesIntervalsAndDays)
{
    const std::string mwf = "<OPFRecurrencePatternDaysOfWeek><allDays>0</allDays><monday>1</monday>"
                            "<wednesday>1</wednesday><friday>1</friday><sunday>0</sunday>"
                            "</OPFRecurrencePatternDaysOfWeek>";
    // Monday is explicitly 0 here, yet all seven days are expected: allDays overrides the single
    // days.
    const std::string all = "<OPFRecurrencePatternDaysOfWeek><allDays>1</allDays><monday>0</monday>"
                            "</OPFRecurrencePatternDaysOfWeek>";
    const std::string nth = "<OPFRecurrencePatternWeek>2</OPFRecurrencePatternWeek>";
    const std::string day = "<OPFRecurrencePatternDayOfMonth>15</OPFRecurrencePatternDayOfMonth>";
    struct Case {
        std::string start, pattern;
        uint16_t frequency, type;
        // The unit of the period depends on the type: minutes for daily, weeks for weekly, months
        // for monthly and yearly. The specific value is a day mask with Sunday as bit 0, so
        // Monday, Wednesday and Friday give 0x2A, or else the day of the month.
        uint32_t period, specific, n, first;
    };
    // The last column is the start's place in its cycle. Sunday 7 March 2021 is day 153467; modulo
    // 7 that leaves 6 days, or 8640 minutes, and modulo 14 it leaves 13 days, or 18720. Monthly
    // and yearly series count whole months instead: March is 2 months into a 12-month cycle, and 1
    // March 1601 is day 59, or 84960 minutes. April 2021 is month 5043 from January 1601, which
    // divides evenly by 3 and leaves 0.
    const Case cases[] = {
        {"2021-03-10T00:00:00", OPFPattern("OPFRecurrencePatternDaily", "0"), kRecurFrequencyDaily, 0, 1440, 0, 0, 0},
        {"2021-03-10T00:00:00", "<OPFRecurrencePatternType>OPFRecurrencePatternDaily</OPFRecurrencePatternType>",
         kRecurFrequencyDaily, 0, 1440, 0, 0, 0},
        // From Wednesday 10 March 2021: the Sunday before is 7 March.
        {"2021-03-10T00:00:00", OPFPattern("OPFRecurrencePatternWeekly", "1", mwf), kRecurFrequencyWeekly, 1, 1, 0x2A, 0, 8640},
        {"2021-03-10T00:00:00", OPFPattern("OPFRecurrencePatternWeekly", "2", all), kRecurFrequencyWeekly, 1, 2, 0x7F, 0, 18720},
        {"2021-04-01T00:00:00", OPFPattern("OPFRecurrencePatternAbsoluteMonthly", "3", day), kRecurFrequencyMonthly, 2, 3, 15, 0, 0},
        {"2021-03-10T00:00:00", OPFPattern("OPFRecurrencePatternRelativeMonthly", "1", mwf + nth), kRecurFrequencyMonthly, 3, 1, 0x2A, 2, 0},
        {"2021-03-15T00:00:00", OPFPattern("OPFRecurrencePatternAbsoluteYearly", "1", day), kRecurFrequencyYearly, 2, 12, 15, 0, 84960},
        {"1965-03-15T00:00:00", OPFPattern("OPFRecurrencePatternRelativeYearly", "1", mwf + nth), kRecurFrequencyYearly, 3, 12, 0x2A, 2, 84960},
        // Not one of the six names.
        {"2021-03-10T00:00:00", OPFPattern("OPFRecurrencePatternMonthly", "4", day), 0, 0, 4, 0, 0, 0},
        // Absurd intervals never leave a period of 0.
        {"2021-03-10T00:00:00", OPFPattern("OPFRecurrencePatternDaily", "99999999999"), kRecurFrequencyDaily, 0, 1440, 0, 0, 0},
        {"2021-03-10T00:00:00", OPFPattern("OPFRecurrencePatternWeekly", "-3", mwf), kRecurFrequencyWeekly, 1, 1, 0x2A, 0, 8640},
    };
    for (const Case& c : cases) {
        OPFXml xml;
        xml.start = c.start;
        xml.pattern = c.pattern;
        auto result = ReadOPF(xml.Text());
        ASSERT_TRUE(result) << c.pattern;
        const RecurrencePatternStruct& p = *result->RecurrencePattern;
        EXPECT_EQ(p.RecurFrequency, c.frequency) << c.pattern;
        EXPECT_EQ(p.PatternType, c.type) << c.pattern;
        EXPECT_EQ(p.Period, c.period) << c.pattern;
        EXPECT_EQ(p.PatternTypeSpecific, c.specific) << c.pattern;
        EXPECT_EQ(p.PatternTypeSpecificN, c.n) << c.pattern;
        EXPECT_EQ(p.FirstDateTime, c.first) << c.pattern;
    }
}

// Dates are instants: the wall clock comes from the full offset at that instant, the start and end
// become their local days, and the month of a monthly or yearly series is read once, as it stands.
// No result depends on the process zone.
TEST(OPFRecurrenceReader, DatesKeepTheirLocalDayInEveryProcessZone)
{
    struct Case {
        const char* zone;
        const char* start;  // UTC
        const char* type;
        uint32_t startDate;
        uint32_t first;
    };
    // In the evening case 01:30 UTC is 20:30 on 31 December in New York. The start day is
    // therefore in 2024 and the cycle begins 11 months in, at 1 December 1601; taking the month
    // from the UTC date would give January and 0.
    const Case cases[] = {
        // Local midnight of 10 June in Berlin (summer, +2): 9 June 22:00 UTC.
        {"Europe/Berlin", "2021-06-09T22:00:00", "OPFRecurrencePatternDaily", OPFMinutes1601(2021, 6, 10), 0},
        // Local midnight of 1 January in New York: 05:00 UTC; a yearly series stays in January.
        {"America/New_York", "2025-01-01T05:00:00", "OPFRecurrencePatternAbsoluteYearly", OPFMinutes1601(2025, 1, 1), 0},
        // An evening start in New York is on the wall clock of the day before the UTC date.
        {"America/New_York", "2025-01-01T01:30:00", "OPFRecurrencePatternAbsoluteYearly", OPFMinutes1601(2024, 12, 31),
         OPFMinutes1601(1601, 12, 1)},
        // A raw offset of -5 in winter: 05:00 UTC is local midnight.
        {"America/New_York", "2021-03-10T05:00:00", "OPFRecurrencePatternDaily", OPFMinutes1601(2021, 3, 10), 0},
        // "Z" and offsets name the instant: each of these is Berlin's midnight of 10 June.
        {"Europe/Berlin", "2021-06-09T22:00:00Z", "OPFRecurrencePatternDaily", OPFMinutes1601(2021, 6, 10), 0},
        {"Europe/Berlin", "2021-06-10T00:00:00+02:00", "OPFRecurrencePatternDaily", OPFMinutes1601(2021, 6, 10), 0},
        {"Europe/Berlin", "2021-06-09T18:00:00-04:00", "OPFRecurrencePatternDaily", OPFMinutes1601(2021, 6, 10), 0},
    };
    for (const char* processZone : {"UTC", "America/New_York", "Europe/Berlin"}) {
        // Without this check a failed switch would quietly repeat the cases under the previous
        // process zone and prove nothing.
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(processZone));
        for (const Case& c : cases) {
            OPFXml xml;
            xml.start = c.start;
            xml.pattern = OPFPattern(c.type, "1");
            // The series' own zone is passed explicitly and often differs from the process zone,
            // so a conversion that used the process's local time would give another day in some of
            // these pairs.
            auto result = ReadOPF(xml.Text(), c.zone);
            ASSERT_TRUE(result);
            const RecurrencePatternStruct& p = *result->RecurrencePattern;
            EXPECT_EQ(p.StartDate, c.startDate) << c.start << " in " << c.zone << ", process " << processZone;
            EXPECT_EQ(p.FirstDateTime, c.first) << c.start << " in " << c.zone << ", process " << processZone;
        }
    }
    DVPlatform::SetProcessTimeZone("UTC");
}
