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

}  // namespace VelmoorTest::calendar::ownzones
