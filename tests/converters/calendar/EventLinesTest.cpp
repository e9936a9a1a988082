#include "converters/calendar/EventLines.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unicode/simpletz.h>

namespace {

using namespace DraveneMIMEEngineCommon;

std::unique_ptr<icu::TimeZone> Zone(const char* id)
{
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

// Time lines in a zone, in UTC and as dates, for instants on both sides of a clock change; the
// zones change from line to line as a calendar's events do, and each line names its own.
TEST(EventLines, EachLineNamesItsOwnZoneAndWallClock)
{
    auto berlin = Zone("Europe/Berlin");
    auto newYork = Zone("America/New_York");
    // A zone of the caller's own whose id would break the parameter.
    auto odd = std::make_unique<icu::SimpleTimeZone>(3600000, icu::UnicodeString("Odd\"Zone\r\n"));
    struct Case {
        const icu::TimeZone* zone;
        int64_t time;
        bool allDay;
        const char* line;
    } cases[] = {
        {berlin.get(), 1616893199, false, "\r\nDTSTART;TZID=Europe/Berlin:20210328T015959"},
        {berlin.get(), 1616893200, false, "\r\nDTSTART;TZID=Europe/Berlin:20210328T030000"},
        {newYork.get(), 1615705200, false, "\r\nDTSTART;TZID=America/New_York:20210314T030000"},
        {berlin.get(), 1635641999, false, "\r\nDTSTART;TZID=Europe/Berlin:20211031T025959"},
        {odd.get(), 0, false, "\r\nDTSTART;TZID=Odd'Zone:19700101T010000"},
        {newYork.get(), 1615705199, false, "\r\nDTSTART;TZID=America/New_York:20210314T015959"},
        {nullptr, 1615705199, false, "\r\nDTSTART:20210314T065959Z"},
        {berlin.get(), 1616882400, true, "\r\nDTSTART;VALUE=DATE:20210327"},
        {nullptr, 1616882400, true, "\r\nDTSTART;VALUE=DATE:20210328"},
        {odd.get(), 3600, false, "\r\nDTSTART;TZID=Odd'Zone:19700101T020000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventTimeLine("DTSTART", c.time, c.zone, c.allDay), c.line) << c.time;
        std::string text = "BEGIN:VEVENT";
        AppendEventTimeLine(text, "DTSTART", c.time, c.zone, c.allDay,
                            c.zone && !c.allDay ? EventZoneParameter(*c.zone) : std::string());
        EXPECT_EQ(text, std::string("BEGIN:VEVENT") + c.line) << c.time;
        if (c.zone) {
            Utilities::ZoneClock clock(*c.zone);
            text = "BEGIN:VEVENT";
            AppendEventTimeLine(text, "DTSTART", c.time, clock, c.allDay, c.allDay ? "" : EventZoneParameter(*c.zone));
            EXPECT_EQ(text, std::string("BEGIN:VEVENT") + c.line) << c.time;
        }
    }
}

}  // namespace
