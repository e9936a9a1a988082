/*
 * Parses small calendars with ICSToCalendarEventViewConverter and checks the fields it leaves for
 * display. The converter gathers the events of a calendar into one set of fields, so the tests fix
 * which event, component and zone definition may write to them. Times are compared as seconds
 * since 1970 in UTC, which makes a wrongly resolved zone visible as a shifted number. Event dates
 * and calendar addresses are also checked through the functions ParseEventDateTime and
 * ParseCalAddress themselves.
 */
#include "assets/cards/CalendarAddress.h"
#include "assets/cards/ICSToCalendarEventViewConverter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/time/ICalDates.h"
#include "tests/assets/cards/CardTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::InBlocks;
using VelmoorTest::InMemory;

namespace {

// The text passed in must end with its own line break, because END:VEVENT is appended directly
// behind it.
std::string Event(const std::string& lines)
{
    return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(ICSToCalendarEventViewConverter, CalendarWithZoneAndTwoEvents)
{
    // The SUMMARY lines outside the events and the properties of the alarm are decoys: none of
    // them may reach the fields. DESCRIPTION follows the alarm on purpose, to show that the event
    // goes on after END:VALARM.
    const std::string ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nSUMMARY:calendar level\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:first\r\nSUMMARY:Planning\r\nDTSTART;TZID=W. Europe Standard Time:20240115T100000\r\n"
        "DTEND;TZID=\"Europe/Berlin\":20240115T113000\r\nLOCATION:Room 1\r\n"
        "ORGANIZER;CN=Bob:MAILTO:bob@example.com\r\n"
        "ATTENDEE;CN=\"Ann Lee\";PARTSTAT=ACCEPTED;RSVP=TRUE;ROLE=OPT-PARTICIPANT:mailto:ann@example.com\r\n"
        "BEGIN:VALARM\r\nDESCRIPTION:Reminder\r\nSUMMARY:alarm\r\nEND:VALARM\r\n"
        "DESCRIPTION:Agenda\\, part 1\\nand 2\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:second\r\nSUMMARY:Lunch\r\nDTSTART:20240701T120000Z\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nATTENDEE:mailto:carl@example.com\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\nSUMMARY:after the end\r\n";
    // The same bytes are read through both kinds of stream, and the fields must not depend on
    // which one delivers them.
    for (auto stream : {InMemory(ics), InBlocks(ics)}) {
        ICSToCalendarEventViewConverter view;
        EXPECT_EQ(view.Parse(stream), 0);
        // Both events write to the same fields. The second replaces what it carries itself, here
        // summary, UID and start, while the end, organizer, location and description it lacks stay
        // as the first event set them.
        EXPECT_EQ(view.Summary, u"Lunch");
        EXPECT_EQ(view.Uid, "second");
        // 12:00 UTC on 1 July 2024; the trailing Z means no zone is applied.
        EXPECT_EQ(view.StartTime, 1719835200);
        // DTEND came only with the first event: Berlin 11:30 is 10:30 UTC.
        EXPECT_EQ(view.EndTime, 1705314600);
        EXPECT_EQ(view.OrganizerName, u"Bob");
        EXPECT_EQ(view.OrganizerAddress, u"bob@example.com");
        // Attendees are collected across the events instead of being replaced. Quotes around the
        // name and the "mailto:" prefix are removed, and a missing CN leaves the name empty.
        EXPECT_EQ(view.Attendees, (std::vector<std::pair<std::u16string, std::u16string>> {
                                      {u"Ann Lee", u"ann@example.com"},
                                      {u"", u"carl@example.com"}}));
        EXPECT_EQ(view.Description, u"Agenda, part 1\nand 2");
        EXPECT_EQ(view.Location, u"Room 1");
        // Location and description are each followed by a line feed, also the last one.
        EXPECT_EQ(view.SearchText, u"Room 1\nAgenda, part 1\nand 2\n");
        EXPECT_EQ(view.RecurrenceRule, u"FREQ=WEEKLY;BYDAY=MO");
        EXPECT_TRUE(view.IsRecurring);
    }

    // The Windows zone name resolves like the IANA name it stands for.
    ICSToCalendarEventViewConverter first;
    // The text is cut before the second event and so lacks END:VCALENDAR, yet the first event is
    // complete. Its start is 10:00 in Berlin, one hour ahead in January: 09:00 UTC, or 1705309200.
    first.Parse(InMemory(ics.substr(0, ics.find("BEGIN:VEVENT\r\nUID:second"))));
    EXPECT_EQ(first.StartTime, 1705309200);
    EXPECT_FALSE(first.IsRecurring);
}

TEST(ICSToCalendarEventViewConverter, OnlyEventPropertiesCount)
{
    ICSToCalendarEventViewConverter view;
    // A VALARM left open hides the rest of its event.
    view.Parse(InMemory("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:A\nBEGIN:VALARM\nEND:VEVENT\nSUMMARY:B\n"));
    EXPECT_EQ(view.Summary, u"A");
    // Unknown components open nothing: their properties belong to the event around them.
    view.Parse(InMemory(Event("BEGIN:X-THING\r\nLOCATION:inside\r\nEND:X-THING\r\n")));
    EXPECT_EQ(view.Location, u"inside");
    // The same converter is used a second time: Parse must clear the earlier results, or "A" would
    // still be here.
    EXPECT_EQ(view.Summary, u"");
}

TEST(ICSToCalendarEventViewConverter, EventTimes)
{
    bool dateOnly = false;
    // The default zone's offset is not fixed by this test, so the expected values are computed
    // with an empty TZID instead of being written as numbers. An unknown TZID must give the same
    // result as none.
    const int64_t defaultZoneNoon = Utilities::ParseICalDateTimeWithTZID("20240701T120000", "", dateOnly);
    const int64_t defaultZoneDate = Utilities::ParseICalDateTimeWithTZID("20240310", "", dateOnly);
    // Noon on 1 July lies in summer time: Berlin is two hours ahead, giving 10:00 UTC
    // (1719828000), and Pacific time is seven behind, giving 19:00 UTC (1719860400). Quotes around
    // the zone name must make no difference.
    struct Case {
        const char* line;
        int64_t start;
    } cases[] = {
        {"DTSTART;TZID=Europe/Berlin:20240701T120000", 1719828000},
        {"DTSTART;TZID=\"Europe/Berlin\":20240701T120000", 1719828000},
        {"DTSTART;TZID=W. Europe Standard Time:20240701T120000", 1719828000},
        {"DTSTART;TZID=\"Pacific Standard Time\":20240701T120000", 1719860400},
        {"DTSTART:20240701T120000Z", 1719835200},
        {"DTSTART;TZID=Nowhere/Atlantis:20240701T120000", defaultZoneNoon},
        {"DTSTART;VALUE=DATE:20240310", defaultZoneDate},
    };
    for (const Case& c : cases) {
        ICSToCalendarEventViewConverter view;
        view.Parse(InMemory(Event(std::string(c.line) + "\r\n")));
        EXPECT_EQ(view.StartTime, c.start) << c.line;
    }
    // The flag was handed to the earlier calls too, one of them with a bare date. Clearing it
    // ensures that the check below proves what this call sets.
    dateOnly = false;
    ParseEventDateTime({{"VALUE", "DATE"}}, "20240310", dateOnly);
    EXPECT_TRUE(dateOnly);
}

TEST(ICSToCalendarEventViewConverter, TheCalendarsOwnZonesComeFirst)
{
    // Both offsets are the same, so the zone has no changes: 09:00 local minus 5:30 is 03:30 UTC.
    // The name exists in no zone database, so only this definition can supply the offset.
    const std::string plus0530 =
        "BEGIN:VTIMEZONE\r\nTZID:Custom Plus0530\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nTZNAME:CP\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // A zone that shares its TZID with an IANA zone but not its offsets: the definition wins.
    const std::string fakeBerlin =
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:-0300\r\nTZOFFSETTO:-0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // Two yearly rules make this zone change its offset: 09:00 is 14:00 UTC in January (-0500) and
    // 13:00 UTC in July (-0400). On 4 November 2007 the clock goes back at 02:00, so 01:30 occurs
    // twice; the first one is still at -0400, that is 05:30 UTC or 1194154200.
    const std::string eastern =
        "BEGIN:VTIMEZONE\r\nTZID:Office Eastern\r\n"
        "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
        "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    struct Case {
        std::string zones, line;
        int64_t start;
    } cases[] = {
        {plus0530, "DTSTART;TZID=\"Custom Plus0530\":20260105T090000", 1767583800},  // 03:30 UTC
        {plus0530, "DTSTART;TZID=Custom Plus0530:20260105T090000", 1767583800},
        {fakeBerlin, "DTSTART;TZID=Europe/Berlin:20260105T090000", 1767614400},       // 12:00 UTC
        {"", "DTSTART;TZID=Europe/Berlin:20260105T090000", 1767600000},               // 08:00 UTC
        // Definitions without observances, or observances without start and offsets, are left
        // out (ICU would build a zone without rules from them).
        {"BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nEND:VTIMEZONE\r\n", "DTSTART;TZID=Europe/Berlin:20260105T090000",
         1767600000},
        {"BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nTZOFFSETTO:-0300\r\nEND:STANDARD\r\n"
         "END:VTIMEZONE\r\n",
         "DTSTART;TZID=Europe/Berlin:20260105T090000", 1767600000},
        // Names and kinds in any case.
        {"BEGIN:VTIMEZONE\r\ntzid:Low\r\nbegin:standard\r\ndtstart:19700101T000000\r\ntzoffsetfrom:+0530\r\n"
         "tzoffsetto:+0530\r\nend:standard\r\nEND:VTIMEZONE\r\n",
         "DTSTART;TZID=Low:20260105T090000", 1767583800},
        {eastern, "DTSTART;TZID=Office Eastern:20260105T090000", 1767621600},         // 14:00 UTC
        {eastern, "DTSTART;TZID=Office Eastern:20260705T090000", 1783256400},         // 13:00 UTC
        {eastern, "DTSTART;TZID=Office Eastern:20071104T013000", 1194154200},         // first 01:30
    };
    for (const auto& c : cases) {
        const std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + c.zones + "BEGIN:VEVENT\r\n" + c.line +
                                "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        for (auto stream : {InMemory(ics), InBlocks(ics)}) {
            ICSToCalendarEventViewConverter view;
            view.Parse(stream);
            EXPECT_EQ(view.StartTime, c.start) << c.line;
        }
    }
    // A repeated local time in an IANA zone is its first occurrence too.
    ICSToCalendarEventViewConverter view;
    view.Parse(InMemory(Event("DTSTART;TZID=America/New_York:20071104T013000\r\n")));
    EXPECT_EQ(view.StartTime, 1194154200);
}

TEST(ICSToCalendarEventViewConverter, ExceptionsDoNotReplaceTheirSeries)
{
    const std::string series =
        "BEGIN:VEVENT\r\nUID:sync\r\nSUMMARY:Weekly sync\r\nDTSTART:20260105T090000Z\r\n"
        "DTEND:20260105T093000Z\r\nRRULE:FREQ=WEEKLY\r\nLOCATION:Room 1\r\nEND:VEVENT\r\n";
    // The exception shares the UID of the series and differs in each field checked below;
    // RECURRENCE-ID is what marks it as a replacement for one occurrence.
    const std::string moved =
        "BEGIN:VEVENT\r\nUID:sync\r\nSUMMARY:Moved sync\r\nRECURRENCE-ID:20260112T090000Z\r\n"
        "DTSTART:20260113T150000Z\r\nDTEND:20260113T153000Z\r\nLOCATION:Room 2\r\nEND:VEVENT\r\n";
    // Both orders are tried, because a rule by which simply the last or the first event wins would
    // pass one of them.
    for (const std::string& events : {series + moved, moved + series}) {
        ICSToCalendarEventViewConverter view;
        view.Parse(InMemory("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n"));
        EXPECT_EQ(view.Summary, u"Weekly sync");
        // 09:00 UTC on 5 January 2026; the end is 1800 seconds later. The exception's 13 January
        // would show up here at once.
        EXPECT_EQ(view.StartTime, 1767603600);
        EXPECT_EQ(view.EndTime, 1767605400);
        EXPECT_EQ(view.Location, u"Room 1");
        // The search text must not pick up "Room 2" either, although text could be appended to it
        // before the exception is recognised.
        EXPECT_EQ(view.SearchText, u"Room 1\n");
        EXPECT_TRUE(view.IsRecurring);
    }
    // An exception alone in its file is all there is to show.
    ICSToCalendarEventViewConverter alone;
    // With no series in the calendar the exception fills the fields like an ordinary event,
    // starting at 15:00 UTC on 13 January.
    alone.Parse(InMemory("BEGIN:VCALENDAR\r\n" + moved + "END:VCALENDAR\r\n"));
    EXPECT_EQ(alone.Summary, u"Moved sync");
    EXPECT_EQ(alone.StartTime, 1768316400);
}

TEST(ICSToCalendarEventViewConverter, CalendarAddresses)
{
    // The numbers stand for the calendar user type (GROUP 1, RESOURCE 2, ROOM 3), the reply
    // (TENTATIVE 1, DECLINED 2, ACCEPTED 3) and the role (REQ-PARTICIPANT 1, OPT-PARTICIPANT 2),
    // with 0 where none is given. The unknown reply "maybe" doesn't undo the TENTATIVE before it.
    // Quotes come off "AnnLee", but an empty quoted name stays as its two quote characters. The
    // value is unescaped, so "x\\,y" becomes "x,y".
    struct Case {
        ContentLineParameters parameters;
        const char* value;
        CalAddressInfo info;
    } cases[] = {
        {{{"CN", "\"AnnLee\""}, {"PARTSTAT", "ACCEPTED"}, {"RSVP", "TRUE"}, {"ROLE", "OPT-PARTICIPANT"}},
         "mailto:ann",
         {u"AnnLee", u"ann", 0, true, 3, 2}},
        {{{"CN", "Bob"}}, "MAILTO:bob", {u"Bob", u"bob", 0, false, 0, 0}},
        {{{"CUTYPE", "ROOM"}}, "mailto:room1", {u"", u"room1", 3, false, 0, 0}},
        {{{"CUTYPE", "GROUP"}, {"PARTSTAT", "TENTATIVE"}, {"PARTSTAT", "maybe"}, {"ROLE", "REQ-PARTICIPANT"}},
         "x\\,y",
         {u"", u"x,y", 1, false, 1, 1}},
        {{{"CN", "\"\""}, {"CUTYPE", "resource"}, {"PARTSTAT", "declined"}}, "", {u"\"\"", u"", 2, false, 2, 0}},
    };
    for (const Case& c : cases) {
        const CalAddressInfo info = ParseCalAddress(c.parameters, c.value);
        EXPECT_EQ(info.name, c.info.name);
        EXPECT_EQ(info.address, c.info.address);
        EXPECT_EQ(info.cuType, c.info.cuType);
        EXPECT_EQ(info.rsvp, c.info.rsvp);
        EXPECT_EQ(info.partStat, c.info.partStat);
        EXPECT_EQ(info.role, c.info.role);
    }
}

}  // namespace
