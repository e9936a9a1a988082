// Calendars get a VTIMEZONE for each zone their times name, read back by independent parsers
// (libical, Python's icalendar) to the instants meant.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/simpletz.h>

#include "core/time/VTimeZoneWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

using namespace Utilities;

using VelmoorTest::CountOccurrences;

namespace {

const std::string kPlus0530 =
    "BEGIN:VTIMEZONE\r\nTZID:Custom Plus0530\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
    "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nTZNAME:CP\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

std::string Event(const std::string& uid, const std::string& start)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\n" + start + "\r\nSUMMARY:" + uid +
           "\r\nEND:VEVENT\r\n";
}

std::string Calendar(const std::string& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// UID to DTSTART instant as libical reads the calendar; "error" entries on a parse error.
std::map<std::string, int64_t> LibicalStarts(const std::string& text)
{
    std::map<std::string, int64_t> starts;
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    if (calendar == nullptr)
        return starts;
    if (icalcomponent_count_errors(calendar) != 0)
        starts["error"] = 1;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const icaltimetype start = icalcomponent_get_dtstart(event);
        // A zone libical had to find in its own database would not come from the calendar.
        if (!icaltime_is_utc(start) && start.zone != nullptr && icalcomponent_get_timezone(calendar, icaltimezone_get_tzid(
                                                                             const_cast<icaltimezone*>(start.zone))) != start.zone)
            starts["foreign zone"] = 1;
        starts[icalcomponent_get_uid(event)] = icaltime_as_timet_with_zone(start, start.zone);
    }
    icalcomponent_free(calendar);
    return starts;
}

std::map<std::string, int64_t> PythonStarts(const std::string& text)
{
    VelmoorTest::TempDir dir;
    const auto file = dir.WriteFile("calendar.ics", text);
    const std::string command = "/usr/bin/python3 -c '"
                                "import sys, icalendar\n"
                                "cal = icalendar.Calendar.from_ical(open(sys.argv[1], \"rb\").read())\n"
                                "for ev in cal.walk(\"VEVENT\"):\n"
                                "    print(str(ev[\"UID\"]), int(ev.decoded(\"DTSTART\").timestamp()))\n"
                                "' '" + file.string() + "' 2>&1";
    std::map<std::string, int64_t> starts;
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
    char uid[256];
    long long start = 0;
    while (out && std::fscanf(out.get(), "%255s %lld", uid, &start) == 2)
        starts[uid] = start;
    return starts;
}

}  // namespace

TEST(AddMissingVTimeZones, OneComponentForEachZoneUsedAndNotDefined)
{
    const std::string body = kPlus0530 + Event("berlin", "DTSTART;TZID=Europe/Berlin:20240701T120000") +
                             Event("berlin2", "DTSTART;TZID=\"Europe/Berlin\":20240110T120000") +
                             Event("newyork", "DTSTART;TZID=America/New_York:20240115T090000") +
                             Event("custom", "DTSTART;TZID=Custom Plus0530:20260105T090000") +
                             Event("utc", "DTSTART:20240301T100000Z");
    const std::string text = Calendar(body);
    const std::string added = AddMissingVTimeZones(text);
    EXPECT_EQ(CountOccurrences(added, "BEGIN:VTIMEZONE"), 3u);
    EXPECT_EQ(CountOccurrences(added, "TZID:Europe/Berlin\r\n"), 1u);
    EXPECT_EQ(CountOccurrences(added, "TZID:America/New_York\r\n"), 1u);
    // Nothing else changes: the components stand before the first event.
    const size_t first = text.find("BEGIN:VEVENT");
    const size_t inserted = added.size() - text.size();
    EXPECT_EQ(added.substr(0, first), text.substr(0, first));
    EXPECT_EQ(added.substr(first + inserted), text.substr(first));
    EXPECT_EQ(added.find("BEGIN:VEVENT"), first + inserted);
    // Adding again adds nothing.
    EXPECT_EQ(AddMissingVTimeZones(added), added);

    const std::map<std::string, int64_t> expected = {
        {"berlin", 1719828000}, {"berlin2", 1704884400}, {"newyork", 1705327200},
        {"custom", 1767583800}, {"utc", 1709287200}};
    EXPECT_EQ(LibicalStarts(added), expected);
    EXPECT_EQ(PythonStarts(added), expected);
}

TEST(AddMissingVTimeZones, WindowsNamesFoldedLinesAndNamesOfNoZone)
{
    // A long display name folds its line; the component takes the TZID as the event writes it.
    const std::string windowsName = "(UTC-05:00) Eastern Time (US & Canada)";
    std::string start = "DTSTART;TZID=\"" + windowsName + "\":20240115T090000";
    start.insert(40, "\r\n ");
    const std::string text =
        Calendar(Event("windows", start) + Event("id", "DTSTART;TZID=W. Europe Standard Time:20240701T120000") +
                 Event("nowhere", "DTSTART;TZID=Atlantis/Capital:20240701T120000"));
    const std::string added = AddMissingVTimeZones(text);
    EXPECT_EQ(CountOccurrences(added, "BEGIN:VTIMEZONE"), 2u);
    EXPECT_EQ(CountOccurrences(added, "TZID:" + windowsName + "\r\n"), 1u);
    EXPECT_EQ(CountOccurrences(added, "TZID:W. Europe Standard Time\r\n"), 1u);
    EXPECT_EQ(CountOccurrences(added, "Atlantis"), 1u);

    std::vector<std::string> defined;
    EXPECT_EQ(UsedTimeZoneIds(added, &defined),
              (std::vector<std::string>{windowsName, "W. Europe Standard Time", "Atlantis/Capital"}));
    EXPECT_EQ(defined, (std::vector<std::string>{windowsName, "W. Europe Standard Time"}));
    // Zones written earlier to the same file are not written again.
    EXPECT_EQ(AddMissingVTimeZones(text, defined), text);

    const std::string known = Calendar(Event("windows", start) +
                                       Event("id", "DTSTART;TZID=W. Europe Standard Time:20240701T120000"));
    const std::map<std::string, int64_t> expected = {{"windows", 1705327200}, {"id", 1719828000}};
    EXPECT_EQ(LibicalStarts(AddMissingVTimeZones(known)), expected);
    EXPECT_EQ(PythonStarts(AddMissingVTimeZones(known)), expected);
}

// A zone of an item's own rules (a SimpleTimeZone named as its calendar named it, one no zone of
// the database has) comes as its own VTIMEZONE, read by both parsers to the instants its rules
// give; a zone of the database gets none here. A file continued with a second such item keeps
// one definition of it.
TEST(AddMissingVTimeZones, OwnZoneComponentOnceInAFile)
{
    UErrorCode status = U_ZERO_ERROR;
    // -05:00, daylight time from the first Sunday of April to the last Sunday of October.
    icu::SimpleTimeZone own(-5 * 3600000, "US-Eastern, old", UCAL_APRIL, 1, UCAL_SUNDAY, 2 * 3600000, UCAL_OCTOBER, -1,
                            UCAL_SUNDAY, 2 * 3600000, status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string component = OwnVTimeZone(own);
    ASSERT_EQ(CountOccurrences(component, "BEGIN:VTIMEZONE"), 1u) << component;
    EXPECT_EQ(CountOccurrences(component, "\r\nTZID:US-Eastern\\, old\r\n"), 1u) << component;
    std::unique_ptr<icu::TimeZone> known(icu::TimeZone::createTimeZone("America/New_York"));
    EXPECT_EQ(OwnVTimeZone(*known), "");

    // 1 April 2024 is standard time in this zone (daylight time in New York), 8 April daylight.
    const std::string item1 = component + Event("standard", "DTSTART;TZID=\"US-Eastern, old\":20240401T090000");
    const std::string item2 = component + Event("daylight", "DTSTART;TZID=\"US-Eastern, old\":20240408T090000");
    std::vector<std::string> fileZones;
    std::string file = AddMissingVTimeZones(WithoutVTimeZones(item1, fileZones), fileZones);
    UsedTimeZoneIds(file, &fileZones);
    EXPECT_EQ(fileZones, (std::vector<std::string>{"US-Eastern, old"}));
    file += AddMissingVTimeZones(WithoutVTimeZones(item2, fileZones), fileZones);
    EXPECT_EQ(CountOccurrences(file, "BEGIN:VTIMEZONE"), 1u) << file;
    EXPECT_EQ(WithoutVTimeZones(item2, {"Other"}), item2);
    const std::map<std::string, int64_t> expected = {{"standard", 1711980000}, {"daylight", 1712581200}};
    EXPECT_EQ(LibicalStarts(Calendar(file)), expected);
    EXPECT_EQ(PythonStarts(Calendar(file)), expected);
}
