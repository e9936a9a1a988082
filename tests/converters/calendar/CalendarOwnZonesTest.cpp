// Events in a zone the calendar defines itself, in the forms real calendars write it: the
// observance's start typed with VALUE, the TZID after the observances, an observance without its
// start. Each is read as the zone it defines, into the PST appointment and into the event view
// alike; a definition no zone can be built from makes the event an error, never a guess or a
// crash.
#include <gtest/gtest.h>

#include <sstream>

#include "assets/cards/ICSCalendarEventAsset.h"
#include "converters/calendar/PSTAppointmentProperties.h"
#include "pst/messaging/TimeValues.h"
#include "streams/ContainerData.h"
#include "tests/converters/calendar/CalendarTestFile.h"

namespace VelmoorTest::calendar::ownzones {

using namespace DraveneMIMEEngineCommon;

// A zone of +04:00 all year, its parts as given, and one event at 14:00 in it.
std::string Calendar(const std::string& tzid, const std::string& zoneHead, const std::string& observance,
                     const std::string& zoneTail)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTIMEZONE\r\n" + zoneHead +
           "BEGIN:STANDARD\r\n" + observance + "END:STANDARD\r\n" + zoneTail +
           "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:z@example.org\r\nSUMMARY:zoned by the file\r\nDTSTART;TZID=" + tzid +
           ":20210331T140000\r\nDTEND;TZID=" + tzid + ":20210331T150000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

int64_t ViewStart(const std::string& text)
{
    ICSToCalendarEventViewConverter view;
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    std::shared_ptr<DVDataStreamIn> memory = std::make_shared<DVByteVectorData>(bytes);
    view.Parse(LockDataStream(std::move(memory)));
    return view.StartTime;
}

TEST(CalendarOwnZones, EveryFormOfADefinitionIsReadAsItsZone)
{
    const std::string offsets = "TZOFFSETFROM:+0400\r\nTZOFFSETTO:+0400\r\n";
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", Calendar("Zone A", "TZID:Zone A\r\n", "DTSTART:19700101T000000\r\n" + offsets, "")},
        {"start typed DATE", Calendar("Zone A", "TZID:Zone A\r\n", "DTSTART;VALUE=DATE:19700101\r\n" + offsets, "")},
        {"start typed DATE-TIME",
         Calendar("Zone A", "TZID:Zone A\r\n", "DTSTART;VALUE=DATE-TIME:19700101T000000\r\n" + offsets, "")},
        {"TZID after the observance", Calendar("Zone A", "", "DTSTART:19700101T000000\r\n" + offsets, "TZID:Zone A\r\n")},
        {"observance without a start", Calendar("Zone A", "TZID:Zone A\r\n", offsets, "")},
        {"RDATE typed DATE, names with parameters",
         Calendar("Zone A", "TZID;X-A=1:Zone A\r\n",
                  "DTSTART;VALUE=DATE:19700101\r\nRDATE;VALUE=DATE:19700101\r\nTZNAME;LANGUAGE=en:ZA\r\n" + offsets, "")},
        // Defined in a form no zone comes from, under a name that is a zone of its own.
        {"unreadable definition of a known zone",
         Calendar("Asia/Dubai", "TZID:Asia/Dubai\r\n", "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0400\r\nTZOFFSETTO:+04x0\r\n", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewStart(c.text), 1617184800);
        CalendarFile f;
        const auto m = f.Make([&](std::shared_ptr<pstsdk::message> message) {
            std::istringstream text(c.text);
            EXPECT_EQ(ConvertICSToPSTAppointment(text, *message, f.file), 0);
        });
        ASSERT_TRUE(m);
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(m->get_property_bag(), f.Named(PSTAppointment::kPSETIDAppointment, PSTAppointment::kStartWhole, PSTAppointment::kSysTime)),
                  1617184800);
    }
}

TEST(CalendarOwnZones, AZoneThatCannotBeBuiltFailsItsEvent)
{
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"offset that is no offset",
         Calendar("Zone B", "TZID:Zone B\r\n", "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0400\r\nTZOFFSETTO:+04x0\r\n", "")},
        {"observance without its offset", Calendar("Zone B", "TZID:Zone B\r\n", "DTSTART:19700101T000000\r\n", "")},
        {"start that is no date", Calendar("Zone B", "TZID:Zone B\r\n", "DTSTART:1970\r\nTZOFFSETFROM:+0400\r\nTZOFFSETTO:+0400\r\n", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewStart(c.text), 0);
        CalendarFile f;
        const auto m = f.Make([&](std::shared_ptr<pstsdk::message> message) {
            std::istringstream text(c.text);
            EXPECT_EQ(ConvertICSToPSTAppointment(text, *message, f.file), 2);
        });
        ASSERT_TRUE(m);
        EXPECT_EQ(f.Named(PSTAppointment::kPSETIDAppointment, PSTAppointment::kStartWhole, PSTAppointment::kSysTime), 0u);
    }
}

// The start of an event as real calendars write it, read as the instant other readers take:
// a TZID with a comma (escaped in the zone's TZID, not in the parameter), a zone defined after
// its event with one yearly rule only, a zone whose earliest onset comes after the event (with
// iCal's placeholder offset of +0000 before it; under a known zone's name, that zone's history
// fills the time before), a repeated DTSTART, and a VALUE parameter that
// the value's own form contradicts.
TEST(CalendarOwnZones, StartsAreTheInstantsTheirLinesSay)
{
    const auto calendar = [](const std::string& body) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
    };
    const auto event = [](const std::string& lines) {
        return "BEGIN:VEVENT\r\nUID:s@example.org\r\nSUMMARY:start\r\n" + lines + "END:VEVENT\r\n";
    };
    const struct Case {
        const char* name;
        std::string text;
        int64_t start;  // Unix seconds
        bool allDay;
    } cases[] = {
        // 09:30 at +08:00 is 01:30Z.
        {"TZID with a comma",
         calendar("BEGIN:VTIMEZONE\r\nTZID:Kuala Lumpur\\, Singapore\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                  "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
                  event("DTSTART;TZID=\"Kuala Lumpur, Singapore\":20081031T093000\r\n")),
         1225416600, false},
        // 10:00 at +01:00 (the one rule turns +02:00 into +01:00 every October) is 09:00Z.
        {"zone after its event, one yearly rule",
         calendar(event("DTSTART;TZID=Office:20250115T100000\r\n") +
                  "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                  "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                  "END:STANDARD\r\nEND:VTIMEZONE\r\n"),
         1736931600, false},
        // 23:00 at +10:00, the zone's earliest offset, is 13:00Z.
        {"event before the zone's earliest onset",
         calendar("BEGIN:VTIMEZONE\r\nTZID:Down Under\r\nBEGIN:STANDARD\r\nDTSTART:20060325T160000\r\n"
                  "TZOFFSETTO:+1000\r\nTZOFFSETFROM:+0000\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                  "DTSTART:20061029T030000\r\nTZOFFSETTO:+1100\r\nTZOFFSETFROM:+1000\r\nEND:DAYLIGHT\r\n"
                  "END:VTIMEZONE\r\n" +
                  event("DTSTART;TZID=Down Under:20030731T230000\r\n")),
         1059656400, false},
        // The same definition under the IANA name: before its onset the times are that zone's,
        // and 2004-02-18 00:00 in Sydney's summer (+11:00) is 13:00Z the day before.
        {"event before the onset of a definition of a known zone",
         calendar("BEGIN:VTIMEZONE\r\nTZID:Australia/Sydney\r\nBEGIN:STANDARD\r\nDTSTART:20060325T160000\r\n"
                  "TZOFFSETTO:+1000\r\nTZOFFSETFROM:+0000\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                  "DTSTART:20061029T030000\r\nTZOFFSETTO:+1100\r\nTZOFFSETFROM:+1000\r\nEND:DAYLIGHT\r\n"
                  "END:VTIMEZONE\r\n" +
                  event("DTSTART;TZID=Australia/Sydney:20040218T000000\r\n")),
         1077022800, false},
        {"repeated DTSTART: the first counts",
         calendar(event("DTSTART:20140829T080000Z\r\nDTSTART:20140829T100000Z\r\n")), 1409299200, false},
        {"VALUE=DATE on a date-time", calendar(event("DTSTART;VALUE=DATE:20110804T120000Z\r\n")), 1312459200, false},
        {"VALUE=DATE-TIME on a date", calendar(event("DTSTART;VALUE=DATE-TIME:20061007\r\n")), 1160179200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewStart(c.text), c.start);
        CalendarFile f;
        const auto m = f.Make([&](std::shared_ptr<pstsdk::message> message) {
            std::istringstream text(c.text);
            EXPECT_EQ(ConvertICSToPSTAppointment(text, *message, f.file), 0);
        });
        ASSERT_TRUE(m);
        const auto& bag = m->get_property_bag();
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, f.Named(PSTAppointment::kPSETIDAppointment, PSTAppointment::kStartWhole, PSTAppointment::kSysTime)),
                  c.start);
        EXPECT_EQ(bag.read_4byte_value(f.Named(PSTAppointment::kPSETIDAppointment, PSTAppointment::kSubType, PSTAppointment::kBoolean)) != 0,
                  c.allDay);
    }
}

}  // namespace VelmoorTest::calendar::ownzones
