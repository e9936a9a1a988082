// iCalendar events written into PST appointments through the registered conversion, saved,
// committed and read back: the property table, a table of calendars that must come back as the
// same occurrences, summaries and attendee names (ICS -> PST -> ICS), the exception dates read in
// their own zone, the series properties Outlook needs, reminders, and texts that leave the message
// untouched.
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <fstream>
#include <map>
#include <set>

#include "assets/AssetFolder.h"
#include "assets/cards/ICSCalendarEventAsset.h"
#include "converters/calendar/ICSToPSTAppointmentConverter.h"
#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/ZoneArithmetic.h"
#include "pst/messaging/TimeValues.h"
#include "pst/store/PSTAssetStore.h"
#include "tests/converters/calendar/CalendarTestFile.h"
#include "tests/pst/PeerTools.h"

// Named, not anonymous: the unity build joins this file with other converter tests.
namespace VelmoorTest::calendar::icspst {

using namespace DraveneMIMEEngineCommon;
using namespace DraveneMIMEEngineCommon::PSTAppointment;

std::string U(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

std::string Event(const std::string& lines)
{
    return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n";
}

std::shared_ptr<pstsdk::message> Restore(CalendarFile& f, const std::string& ics, int expected = 0)
{
    return f.Make([&](std::shared_ptr<pstsdk::message> m) {
        std::istringstream text(ics);
        EXPECT_EQ(ConvertICSToPSTAppointment(text, *m, f.file), expected) << ics;
    });
}

// One occurrence as a calendar program shows it: its UTC start and its summary.
using Occurrences = std::map<int64_t, std::string>;

struct Expansion {
    Occurrences occurrences;
    std::set<std::string> attendees;
};

void CollectOccurrence(icalcomponent* comp, struct icaltime_span* span, void* data)
{
    (*static_cast<Occurrences*>(data))[span->start] = icalcomponent_get_summary(comp) ? icalcomponent_get_summary(comp) : "";
}

// The occurrences of the calendar's series, overrides in place of the occurrences they replace,
// from 2000 to 2030, at most a few hundred.
Expansion Expand(const std::string& calendar)
{
    Expansion result;
    icalcomponent* root = icalparser_parse_string(calendar.c_str());
    EXPECT_TRUE(root) << calendar;
    if (!root)
        return result;
    std::vector<icalcomponent*> overrides;
    icalcomponent* master = nullptr;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            overrides.push_back(c);
        else if (!master)
            master = c;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY))
            if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
                result.attendees.insert(icalparameter_get_cn(cn));
    }
    EXPECT_TRUE(master);
    if (master) {
        icaltimetype from = icaltime_from_string("20000101T000000Z");
        icaltimetype to = icaltime_from_string("20300101T000000Z");
        icalcomponent_foreach_recurrence(master, from, to, CollectOccurrence, &result.occurrences);
    }
    for (icalcomponent* c : overrides) {
        const icaltimetype id =
            icalproperty_get_datetime_with_component(icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY), c);
        result.occurrences.erase(icaltime_as_timet_with_zone(id, id.zone ? id.zone : icaltimezone_get_utc_timezone()));
        const icaltimetype start =
            icalproperty_get_datetime_with_component(icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY), c);
        result.occurrences[icaltime_as_timet_with_zone(start, start.zone ? start.zone : icaltimezone_get_utc_timezone())] =
            icalcomponent_get_summary(c) ? icalcomponent_get_summary(c) : "";
    }
    icalcomponent_free(root);
    return result;
}

const char* const kBerlinZone =
    "BEGIN:VTIMEZONE\r\nTZID:My Office Zone\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// A calendar's own zone that no zone of the system's database has today: -05:00 with the daylight
// time of 1997 (the first Sunday of April to the last Sunday of October).
const char* const kOldEasternZone =
    "BEGIN:VTIMEZONE\r\nTZID:US-Eastern\r\nBEGIN:DAYLIGHT\r\nDTSTART:19900404T010000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=4\r\nTZNAME:EDT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19901026T060000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZNAME:EST\r\n"
    "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

struct RoundTrip {
    const char* name;
    std::string calendar;  // the events, zones included where the case needs its own
    size_t occurrences;
};

std::vector<RoundTrip> RoundTrips()
{
    return {
        {"weekly, two moved and one deleted",
         Event("UID:w1\r\nSUMMARY:Weekly\r\nDTSTART;TZID=Europe/Berlin:20240304T100000\r\n"
               "DTEND;TZID=Europe/Berlin:20240304T110000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=8\r\n"
               "EXDATE;TZID=Europe/Berlin:20240325T100000\r\n") +
             Event("UID:w1\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240311T100000\r\nSUMMARY:Moved one\r\n"
                   "DTSTART;TZID=Europe/Berlin:20240312T140000\r\nDTEND;TZID=Europe/Berlin:20240312T150000\r\n"
                   "LOCATION:Elsewhere\r\n") +
             Event("UID:w1\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240401T100000\r\nSUMMARY:Moved two\r\n"
                   "DTSTART;TZID=Europe/Berlin:20240401T160000\r\nDTEND;TZID=Europe/Berlin:20240401T170000\r\n"),
         7},
        {"all-day yearly",
         Event("UID:y1\r\nSUMMARY:Birthday\r\nDTSTART;VALUE=DATE:20201224\r\nDTEND;VALUE=DATE:20201225\r\n"
               "RRULE:FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=24;COUNT=3\r\n"),
         3},
        {"monthly last Friday",
         Event("UID:m1\r\nSUMMARY:Review\r\nDTSTART;TZID=America/New_York:20240126T090000\r\n"
               "DTEND;TZID=America/New_York:20240126T093000\r\nRRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=6\r\n"),
         6},
        {"Outlook-style Windows TZID",
         Event("UID:o1\r\nSUMMARY:Outlook\r\nDTSTART;TZID=\"W. Europe Standard Time\":20240108T083000\r\n"
               "DTEND;TZID=\"W. Europe Standard Time\":20240108T090000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"
               "EXDATE;TZID=\"W. Europe Standard Time\":20240110T083000\r\n"),
         4},
        {"VTIMEZONE-only TZID",
         std::string(kBerlinZone) +
             Event("UID:v1\r\nSUMMARY:Own zone\r\nDTSTART;TZID=My Office Zone:20240325T090000\r\n"
                   "DTEND;TZID=My Office Zone:20240325T100000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"),
         3},
        {"DURATION instead of DTEND",
         Event("UID:d1\r\nSUMMARY:Short\r\nDTSTART:20240610T120000Z\r\nDURATION:PT45M\r\n"), 1},
        {"attendees with spaces, commas and colons",
         Event("UID:a1\r\nSUMMARY:Meeting\r\nDTSTART:20240610T120000Z\r\nDTEND:20240610T130000Z\r\n"
               "ORGANIZER;CN=\"Boss, The\":mailto:boss@example.com\r\n"
               "ATTENDEE;CN=\"Ann Smith\";ROLE=REQ-PARTICIPANT:mailto:ann@example.com\r\n"
               "ATTENDEE;CN=\"Smith, Ann: Sales\";ROLE=OPT-PARTICIPANT:mailto:ann.s@example.com\r\n"),
         1},
        {"daily, two changed occurrences moved onto one day",
         Event("UID:t1\r\nSUMMARY:Daily\r\nDTSTART:20240401T100000Z\r\nDTEND:20240401T110000Z\r\n"
               "RRULE:FREQ=DAILY;COUNT=10\r\n") +
             Event("UID:t1\r\nRECURRENCE-ID:20240403T100000Z\r\nSUMMARY:First moved\r\n"
                   "DTSTART:20240406T120000Z\r\nDTEND:20240406T130000Z\r\n") +
             Event("UID:t1\r\nRECURRENCE-ID:20240404T100000Z\r\nSUMMARY:Second moved\r\n"
                   "DTSTART:20240406T140000Z\r\nDTEND:20240406T150000Z\r\n"),
         10},
        {"daily, one occurrence moved onto the day of another changed one",
         Event("UID:t2\r\nSUMMARY:Daily\r\nDTSTART;TZID=Europe/Berlin:20240401T100000\r\n"
               "DTEND;TZID=Europe/Berlin:20240401T110000\r\nRRULE:FREQ=DAILY;COUNT=10\r\n") +
             Event("UID:t2\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240405T100000\r\nSUMMARY:Earlier\r\n"
                   "DTSTART;TZID=Europe/Berlin:20240404T080000\r\nDTEND;TZID=Europe/Berlin:20240404T090000\r\n") +
             Event("UID:t2\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240404T100000\r\nSUMMARY:Later\r\n"
                   "DTSTART;TZID=Europe/Berlin:20240404T120000\r\nDTEND;TZID=Europe/Berlin:20240404T130000\r\n"),
         10},
        {"own zone no system zone matches, weekly across its daylight change",
         std::string(kOldEasternZone) +
             Event("UID:e1\r\nSUMMARY:Old rules\r\nDTSTART;TZID=US-Eastern:20240325T090000\r\n"
                   "DTEND;TZID=US-Eastern:20240325T100000\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"),
         5},
    };
}

// ICS -> PST -> ICS: libical sees the same occurrences, summaries and attendee names.
TEST(ICSToPSTAppointment, RoundTripKeepsOccurrences)
{
    for (const RoundTrip& c : RoundTrips()) {
        CalendarFile f;
        const std::string before = WholeCalendar(c.calendar);
        const auto m = Restore(f, before);
        ASSERT_TRUE(m) << c.name;
        const std::string text = f.ToICS(*m);
        const std::string after = WholeCalendar(text);
        const Expansion a = Expand(before);
        const Expansion b = Expand(after);
        EXPECT_EQ(a.occurrences.size(), c.occurrences) << c.name;
        EXPECT_EQ(a.occurrences, b.occurrences) << c.name << "\n" << text;
        EXPECT_EQ(a.attendees, b.attendees) << c.name << "\n" << text;
        const LibicalReading read = ReadWithLibical(after);
        EXPECT_EQ(read.errors, 0) << c.name << "\n" << after;
    }
}

// What Outlook needs of a series: PidLidRecurring, the clip range of the blob, the zone the blob
// is in; deleted dates read in their own zone, sorted, without duplicates or dates that are no
// occurrence; the changed occurrence's original date among the deleted ones.
TEST(ICSToPSTAppointment, SeriesProperties)
{
    CalendarFile f;
    const auto m = Restore(
        f, WholeCalendar(
               Event("UID:s1\r\nSUMMARY:Series\r\nDTSTART;TZID=America/New_York:20240105T230000\r\n"
                     "DTEND;TZID=America/New_York:20240105T233000\r\nRRULE:FREQ=DAILY;COUNT=10\r\n"
                     // 04:00 UTC on the 8th is 23:00 of the 7th in New York: the 7th is deleted.
                     "EXDATE:20240108T040000Z,20240107T040000Z\r\nEXDATE;TZID=America/New_York:20240107T230000\r\n"
                     "EXDATE;VALUE=DATE:20240301\r\n") +
               Event("UID:s1\r\nRECURRENCE-ID;TZID=America/New_York:20240109T230000\r\nSUMMARY:Changed\r\n"
                     "DTSTART;TZID=America/New_York:20240109T200000\r\nDTEND;TZID=America/New_York:20240109T210000\r\n")));
    ASSERT_TRUE(m);
    const auto& bag = m->get_property_bag();
    ASSERT_NE(f.Named(kPSETIDAppointment, kRecurring, kBoolean), 0u);
    EXPECT_NE(bag.read_4byte_value(f.Named(kPSETIDAppointment, kRecurring, kBoolean)), 0u);
    EXPECT_EQ(bag.read_4byte_value(f.Named(kPSETIDAppointment, kSubType, kBoolean)), 0u);
    const auto blob = bag.read_variable_value(f.Named(kPSETIDAppointment, kRecur, kBinary));
    const auto pattern = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
    ASSERT_TRUE(pattern && pattern->RecurrencePattern);
    const auto& p = *pattern->RecurrencePattern;
    const auto day = [](int y, int mo, int d) { return uint32_t((Utilities::CivilDaysFromDate(y, mo, d) + 134774) * 1440); };
    EXPECT_EQ(p.DeletedInstanceDates, (std::vector<uint32_t>{day(2024, 1, 6), day(2024, 1, 7), day(2024, 1, 9)}));
    EXPECT_EQ(p.ModifiedInstanceDates, (std::vector<uint32_t>{day(2024, 1, 9)}));
    ASSERT_EQ(pattern->ExceptionInfo.size(), 1u);
    EXPECT_EQ(pattern->ExceptionInfo[0].Subject, "Changed");
    EXPECT_EQ(pattern->ExceptionInfo[0].OriginalStartDate, day(2024, 1, 9) + 23 * 60);
    EXPECT_EQ(pattern->ExceptionInfo[0].StartDateTime, day(2024, 1, 9) + 20 * 60);
    // Clip range: the blob's first and last day, local midnight in New York.
    EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, f.Named(kPSETIDAppointment, kClipStart, kSysTime)), 1704430800);
    std::unique_ptr<icu::TimeZone> newYork(icu::TimeZone::createTimeZone("America/New_York"));
    EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, f.Named(kPSETIDAppointment, kClipEnd, kSysTime)),
              Utilities::LocalToUTC(Utilities::MinutesSince1601ToUnix(p.EndDate), newYork.get(), true));
    EXPECT_EQ(p.EndDate, day(2024, 1, 14));
    EXPECT_NE(f.Named(kPSETIDAppointment, kZoneDefinitionRecur, kBinary), 0u);
    EXPECT_FALSE(U(bag.read_string_prop(f.Named(kPSETIDAppointment, kTimeZoneDescription, kUnicode))).empty());
    // Read back: the changed occurrence is an override, the deleted days are gone.
    const auto events = EventLines(f.ToICS(*m));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(LineOf(events[1], "RECURRENCE-ID"), "RECURRENCE-ID;TZID=America/New_York:20240109T230000");
    EXPECT_EQ(LineOf(events[1], "SUMMARY"), "SUMMARY:Changed");
}

// A changed occurrence as its own event says it: its DURATION for its length, STATUS:CANCELLED
// as an occurrence deleted, a RECURRENCE-ID at another time of the occurrence's day for the
// occurrence the series has then.
TEST(ICSToPSTAppointment, ChangedOccurrencesAsTheirEventsSayThem)
{
    const auto day = [](int d) { return uint32_t((Utilities::CivilDaysFromDate(2024, 1, d) + 134774) * 1440); };
    struct Case {
        const char* override;  // the changed occurrence's lines after its UID
        std::vector<uint32_t> deleted;
        size_t exceptions;
        uint32_t original, start, end;  // of the one exception
    } cases[] = {
        {"RECURRENCE-ID:20240103T100000Z\r\nDTSTART:20240103T140000Z\r\nDURATION:PT2H\r\n", {day(3)}, 1,
         day(3) + 600, day(3) + 840, day(3) + 960},
        {"RECURRENCE-ID:20240103T100000Z\r\nSTATUS:CANCELLED\r\nDTSTART:20240103T100000Z\r\n", {day(3)}, 0, 0, 0, 0},
        {"RECURRENCE-ID:20240104T080000Z\r\nDTSTART:20240104T150000Z\r\nDTEND:20240104T153000Z\r\n", {day(4)}, 1,
         day(4) + 600, day(4) + 900, day(4) + 930},
    };
    for (const Case& c : cases) {
        CalendarFile f;
        const auto m = Restore(f, WholeCalendar(Event("UID:c\r\nSUMMARY:Daily\r\nDTSTART:20240101T100000Z\r\n"
                                                      "DTEND:20240101T110000Z\r\nRRULE:FREQ=DAILY;COUNT=6\r\n") +
                                                Event(std::string("UID:c\r\nSUMMARY:Changed\r\n") + c.override)));
        ASSERT_TRUE(m) << c.override;
        const auto blob = m->get_property_bag().read_variable_value(f.Named(kPSETIDAppointment, kRecur, kBinary));
        const auto pattern = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
        ASSERT_TRUE(pattern && pattern->RecurrencePattern) << c.override;
        EXPECT_EQ(pattern->RecurrencePattern->DeletedInstanceDates, c.deleted) << c.override;
        EXPECT_EQ(pattern->ExceptionInfo.size(), c.exceptions) << c.override;
        if (c.exceptions == 0 || pattern->ExceptionInfo.empty())
            continue;
        EXPECT_EQ(pattern->ExceptionInfo[0].OriginalStartDate, c.original) << c.override;
        EXPECT_EQ(pattern->ExceptionInfo[0].StartDateTime, c.start) << c.override;
        EXPECT_EQ(pattern->ExceptionInfo[0].EndDateTime, c.end) << c.override;
    }
}

// The single-event table: importance from PRIORITY, all day only for a DATE start, end from
// DURATION, reminder from TRIGGER with libical's reading, attendees with their names.
TEST(ICSToPSTAppointment, PropertyTable)
{
    struct Case {
        const char* lines;
        int32_t importance;
        bool allDay;
        int32_t duration;
        int32_t reminder;  // -1: none
    } cases[] = {
        {"PRIORITY:1\r\nDTSTART:20240610T100000Z\r\nDTEND:20240611T100000Z\r\n", 2, false, 1440, -1},
        {"PRIORITY:4\r\nDTSTART:20240610T100000Z\r\nDTEND:20240610T113000Z\r\n", 2, false, 90, -1},
        {"PRIORITY:5\r\nDTSTART;VALUE=DATE:20240610\r\n", 1, true, 1440, -1},
        {"PRIORITY:9\r\nDTSTART:20240610T100000Z\r\nDURATION:PT2H\r\n", 0, false, 120, -1},
        {"PRIORITY:x\r\nDTSTART:20240610T100000Z\r\nBEGIN:VALARM\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n", 1, false, 0, 60},
        {"DTSTART:20240610T100000Z\r\nBEGIN:VALARM\r\nTRIGGER:-pt5m\r\nEND:VALARM\r\n", 1, false, 0, 5},
        {"DTSTART:20240610T100000Z\r\nBEGIN:VALARM\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n", 1, false, 0, 1440},
        {"DTSTART:20240610T100000Z\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240610T090000Z\r\nEND:VALARM\r\n", 1,
         false, 0, 15},
        // All-day over a change of daylight time: still all day, 3 days.
        {"DTSTART;VALUE=DATE:20240330\r\nDTEND;VALUE=DATE:20240402\r\n", 1, true, 4320, -1},
    };
    for (const Case& c : cases) {
        CalendarFile f;
        const auto m = Restore(f, WholeCalendar(Event(std::string("UID:p\r\nSUMMARY:P\r\n") + c.lines)));
        ASSERT_TRUE(m) << c.lines;
        const auto& bag = m->get_property_bag();
        EXPECT_EQ(int32_t(bag.read_4byte_value(kImportanceTag)), c.importance) << c.lines;
        EXPECT_EQ(bag.read_4byte_value(f.Named(kPSETIDAppointment, kSubType, kBoolean)) != 0, c.allDay) << c.lines;
        const uint32_t duration = f.Named(kPSETIDAppointment, kDuration, kLong);
        EXPECT_EQ(duration && bag.prop_exists(duration) ? int32_t(bag.read_4byte_value(duration)) : 0, c.duration) << c.lines;
        const uint32_t delta = f.Named(kPSETIDCommon, kReminderDelta, kLong);
        EXPECT_EQ(delta && bag.prop_exists(delta) ? int32_t(bag.read_4byte_value(delta)) : -1, c.reminder) << c.lines;
        EXPECT_EQ(bag.read_4byte_value(f.Named(kPSETIDAppointment, kRecurring, kBoolean)), 0u);
    }
}

// Several events in one text: the one without RECURRENCE-ID is the appointment, whatever its
// place; a further plain event or another series' override is left out, never merged.
TEST(ICSToPSTAppointment, MasterIsTheEventWithoutRecurrenceId)
{
    CalendarFile f;
    const auto m = Restore(
        f, WholeCalendar(Event("UID:x\r\nRECURRENCE-ID:20240611T100000Z\r\nSUMMARY:Override\r\nDTSTART:20240611T150000Z\r\n") +
                         Event("UID:x\r\nSUMMARY:Master\r\nDTSTART:20240610T100000Z\r\nDTEND:20240610T110000Z\r\n"
                               "RRULE:FREQ=DAILY;COUNT=3\r\n") +
                         Event("UID:other\r\nSUMMARY:Stray\r\nDTSTART:20250101T100000Z\r\n")));
    ASSERT_TRUE(m);
    const auto& bag = m->get_property_bag();
    EXPECT_EQ(U(bag.read_string_prop(kSubjectTag)), "Master");
    EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, f.Named(kPSETIDAppointment, kStartWhole, kSysTime)), 1718013600);
    const auto events = EventLines(f.ToICS(*m));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(LineOf(events[1], "SUMMARY"), "SUMMARY:Override");
}

// An occurrence whose series is not in the text (a backup keeps each archive item apart) is a
// single appointment at its own times, all-day included; nothing recurring.
TEST(ICSToPSTAppointment, OccurrenceWithoutItsSeriesIsASingleAppointment)
{
    struct Case {
        std::string lines;
        int64_t start;
        bool allDay;
    } cases[] = {
        {"UID:x\r\nRECURRENCE-ID:20240611T100000Z\r\nSUMMARY:Moved\r\nDTSTART:20240611T150000Z\r\n"
         "DTEND:20240611T160000Z\r\n",
         1718118000, false},
        {"UID:y\r\nRECURRENCE-ID;VALUE=DATE:20210701\r\nSUMMARY:Moved\r\nDTSTART;VALUE=DATE:20210701\r\n"
         "DTEND;VALUE=DATE:20210702\r\n",
         1625097600, true},
    };
    for (const Case& c : cases) {
        CalendarFile f;
        const auto m = Restore(f, WholeCalendar(Event(c.lines)));
        ASSERT_TRUE(m) << c.lines;
        const auto& bag = m->get_property_bag();
        EXPECT_EQ(U(bag.read_string_prop(kSubjectTag)), "Moved");
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, f.Named(kPSETIDAppointment, kStartWhole, kSysTime)), c.start)
            << c.lines;
        EXPECT_EQ(bag.read_4byte_value(f.Named(kPSETIDAppointment, kRecurring, kBoolean)), 0u) << c.lines;
        const uint32_t allDay = f.Named(kPSETIDAppointment, kSubType, kBoolean);
        EXPECT_EQ(allDay && bag.prop_exists(allDay) && bag.read_4byte_value(allDay) != 0, c.allDay) << c.lines;
    }
}

// A text that does not parse or holds no event is refused and leaves the message as the folder
// made it.
TEST(ICSToPSTAppointment, RefusedTextsWriteNothing)
{
    for (const std::string& ics : {std::string("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"),
                                   std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nX;:v\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")}) {
        CalendarFile f;
        const auto m = Restore(f, ics, 2);
        ASSERT_TRUE(m);
        EXPECT_EQ(f.Named(kPSETIDAppointment, kStartWhole, kSysTime), 0u) << ics;
        EXPECT_FALSE(m->get_property_bag().prop_exists(kSubjectTag)) << ics;
    }
}

}  // namespace VelmoorTest::calendar::icspst

namespace VelmoorTest::calendar::icspst {

// The series written by the engine as libpff reads it: pffexport -d lists PidLidRecurring set and
// the blob's bytes as ours, and pypff finds the appointment with the same values.
TEST(ICSToPSTAppointment, PffexportAndPypffReadTheSeries)
{
    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport is not installed";
    CalendarFile f;
    const auto m = Restore(f, WholeCalendar(RoundTrips()[0].calendar));
    ASSERT_TRUE(m);
    const uint32_t recur = f.Named(kPSETIDAppointment, kRecur, kBinary);
    const uint32_t recurring = f.Named(kPSETIDAppointment, kRecurring, kBoolean);
    const auto blob = m->get_property_bag().read_variable_value(recur);
    f.file.reset();
    RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(f.dir / "px") + " " + Quoted(f.path));
    std::filesystem::path item;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.dir / "px.export"))
        if (entry.path().filename() == "ItemValues.txt" && entry.path().string().find("Calendar") != std::string::npos)
            item = entry.path();
    ASSERT_FALSE(item.empty());
    const auto values = ParseItemValues(item);
    ASSERT_TRUE(values.count(recur)) << item;
    EXPECT_EQ(values.at(recur), blob);
    ASSERT_TRUE(values.count(recurring));
    ASSERT_FALSE(values.at(recurring).empty());
    EXPECT_EQ(values.at(recurring)[0], 1);

    // pypff: the appointment of the calendar folder, its subject, the flag and the blob's bytes.
    if (std::system("/usr/bin/python3 -c 'import pypff' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-pypff is not installed";
    const auto script = f.dir.WriteFile("read.py",
                                        "import sys, pypff\n"
                                        "f = pypff.file(); f.open(sys.argv[1])\n"
                                        "def walk(folder):\n"
                                        "    for m in folder.sub_messages:\n"
                                        "        print('subject', m.subject)\n"
                                        "        for rs in m.record_sets:\n"
                                        "            for e in rs.entries:\n"
                                        "                if e.entry_type == int(sys.argv[2]): print('blob', e.data.hex())\n"
                                        "                if e.entry_type == int(sys.argv[3]): print('recurring', e.data.hex())\n"
                                        "    for sub in folder.sub_folders: walk(sub)\n"
                                        "walk(f.get_root_folder())\n");
    const CommandResult run = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(f.path) + " " +
                                         std::to_string(recur >> 16) + " " + std::to_string(recurring >> 16));
    std::string hex;
    for (const uint8_t b : blob) {
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    EXPECT_NE(run.output.find("subject Weekly\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("blob " + hex + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("recurring 01"), std::string::npos) << run.output;
}

}  // namespace VelmoorTest::calendar::icspst

namespace VelmoorTest::calendar::icspst {

// Archived event items (each text with its series' overrides) restore through a writable PST
// store's calendar folder; our reader backs them up again as the same occurrences and readpst
// lists the appointments. A text that does not parse is refused and leaves no appointment.
TEST(ICSToPSTAppointment, EventItemsRestoreThroughTheStoresCalendarFolder)
{
    RegisterConverters();
    TempDir dir;
    const auto path = dir / "restored.pst";
    const auto trips = RoundTrips();
    std::vector<std::string> items = {trips[0].calendar, trips[2].calendar, trips[6].calendar,
                                      "BEGIN:VEVENT\r\nSUMMARY:Half\r\nX;:bad\r\nEND:VEVENT\r\n"};
    {
        auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Restore", nullptr, 0, u"");
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
        std::shared_ptr<IAssetFolderMutable> calendar;
        ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeCalendarEvent, true, nullptr, nullptr, calendar), 0);
        for (size_t k = 0; k < items.size(); ++k) {
            auto item = std::make_shared<ICSCalendarEventAsset>(
                std::make_shared<std::vector<uint8_t>>(items[k].begin(), items[k].end()));
            EXPECT_EQ(calendar->UpdateAsset(item, nullptr, nullptr, nullptr, "").status == 0, k + 1 < items.size())
                << items[k];
        }
        calendar->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(store->CloseStore(nullptr, nullptr), 0);
    }
    std::string ours;
    {
        auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Read", nullptr, 0, u"");
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        const auto folder = store->GetRootFolder(0)->GetSubFolderByName(u"Calendar");
        ASSERT_TRUE(folder);
        size_t count = 0;
        auto it = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        ASSERT_TRUE(it && it->Initialize() == 0);
        for (; it->IsValid(); it->Increment(), ++count) {
            const auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(it->Dereference()->GetAsset());
            ASSERT_TRUE(event);
            std::ostringstream text;
            EXPECT_EQ(event->ConvertToICS(text, 0, false, nullptr, nullptr), 0);
            ours += text.str();
        }
        EXPECT_EQ(count, 3u);
        ASSERT_EQ(store->CloseStore(nullptr, nullptr), 0);
    }
    // The three items' occurrences, summaries and attendee names come back.
    const Expansion before = Expand(WholeCalendar(items[0] + items[1] + items[2]));
    const Expansion after = Expand(WholeCalendar(ours));
    EXPECT_EQ(after.attendees, before.attendees) << ours;
    EXPECT_EQ(EventLines(ours).size(), 5u) << ours;
    EXPECT_EQ(ours.find("Half"), std::string::npos);

    if (!HaveTool("/usr/bin/readpst"))
        GTEST_SKIP() << "readpst is not installed";
    const auto out = dir / "readpst";
    std::filesystem::create_directories(out);
    const CommandResult run = RunCommand("/usr/bin/readpst -q -j 0 -r -o " + Quoted(out) + " " + Quoted(path));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string listed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            listed += std::string(std::istreambuf_iterator<char>(in), {});
        }
    for (const char* value : {"SUMMARY:Weekly", "SUMMARY:Review", "SUMMARY:Meeting"})
        EXPECT_NE(listed.find(value), std::string::npos) << value << "\n" << listed;
}

}  // namespace VelmoorTest::calendar::icspst

#include "tests/converters/recurrence/DateutilExpansion.h"
#include "tests/support/LogCapture.h"

namespace VelmoorTest::calendar::icspst {

// The master event's DTSTART and recurrence lines of a text, as dateutil is given a series.
DateutilSeries SeriesOf(const std::string& text)
{
    DateutilSeries series;
    const auto events = EventLines(text);
    if (events.empty())
        return series;
    const std::string start = LineOf(events[0], "DTSTART");
    const size_t tzid = start.find(";TZID=");
    const size_t colon = start.rfind(':');
    series.zone = tzid == std::string::npos ? "UTC" : start.substr(tzid + 6, colon - tzid - 6);
    series.dtstart = start.substr(colon + 1, 15);
    for (const std::string& line : events[0])
        for (const char* name : {"RRULE", "EXDATE", "RDATE"})
            if (line.rfind(name, 0) == 0 && (line[std::strlen(name)] == ':' || line[std::strlen(name)] == ';'))
                series.lines += "\r\n" + line;
    return series;
}

// A table of rules into PST and back: a rule the Outlook pattern can express comes back as the
// same occurrences as dateutil expands from the original lines (only the rule kept where the
// pattern holds one of two); a rule it cannot is a single appointment, and every rule left out
// is named in the log with the event's summary.
TEST(ICSToPSTAppointment, RulesComeBackAsDateutilExpandsThem)
{
    struct Case {
        const char* zone;
        const char* start;        // wall clock in the zone
        std::string lines;        // the master's recurrence lines, each ending in CR LF
        std::string kept;         // the lines whose occurrences the PST holds; empty: a single appointment
        const char* logged;       // a rule the log names as left out, or null
    };
    const std::string april = "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\n";
    const Case cases[] = {
        // Monthly rules kept to one month, and yearly ones on a weekday of a month.
        {"Europe/Berlin", "20240407T100000", "RRULE:FREQ=MONTHLY;BYDAY=1SU;BYMONTH=4\r\n", "=", nullptr},
        {"America/New_York", "20240310T090000", "RRULE:FREQ=MONTHLY;BYDAY=2SU;BYMONTH=3;COUNT=5\r\n", "=", nullptr},
        {"Europe/Berlin", "20240101T090000", "RRULE:FREQ=MONTHLY;INTERVAL=2;BYMONTH=5;BYMONTHDAY=15;UNTIL=20300101T000000Z\r\n",
         "=", "(2024-01-01 09:00) is no occurrence of its rule: the series begins on its first occurrence (2024-05-15 09:00)"},
        {"Europe/Berlin", "20240101T090000", "RRULE:FREQ=MONTHLY;INTERVAL=5;BYMONTH=6;BYDAY=-1FR\r\n", "=",
         "(2024-01-01 09:00) is no occurrence of its rule: the series begins on its first occurrence (2024-06-28 09:00)"},
        {"Europe/Berlin", "20240101T090000", april, "=",
         "(2024-01-01 09:00) is no occurrence of its rule: the series begins on its first occurrence (2024-04-07 09:00)"},
        {"America/New_York", "20241128T120000", "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH;COUNT=4\r\n", "=", nullptr},
        // The nth weekday as a week of month days, and the last of a run of days.
        {"Australia/Sydney", "20240512T080000", "RRULE:FREQ=YEARLY;BYMONTH=5;BYDAY=SU;BYMONTHDAY=8,9,10,11,12,13,14\r\n", "=",
         nullptr},
        {"Europe/Berlin", "20240126T150000", "RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=-7,-6,-5,-4,-3,-2,-1;COUNT=6\r\n", "=",
         nullptr},
        {"Pacific/Chatham", "20240131T120000", "RRULE:FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=8\r\n", "=",
         nullptr},
        // Starts that are no occurrence of their rule: the series begins on its first one, and
        // the log says so.
        {"Europe/Berlin", "20240107T070000", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=7\r\n", "=",
         "(2024-01-07 07:00) is no occurrence of its rule: the series begins on its first occurrence (2024-01-08 07:00)"},
        {"Europe/Berlin", "20240103T090000", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;COUNT=5\r\n", "=",
         "(2024-01-03 09:00) is no occurrence of its rule: the series begins on its first occurrence (2024-01-16 09:00)"},
        // EXDATEs delete the occurrence that starts then, in their own zone or in UTC.
        {"Europe/Berlin", "20240101T100000",
         "RRULE:FREQ=DAILY;COUNT=6\r\nEXDATE;TZID=Europe/Berlin:20240103T100000\r\n"
         "EXDATE;TZID=Europe/Berlin:20240104T000000\r\nEXDATE:20240105T090000Z\r\n",
         "=", nullptr},
        // Series of any length: 1,500 days to an end date, counts of 2,000 and 1,100.
        {"Europe/Berlin", "20240101T090000", "RRULE:FREQ=DAILY;UNTIL=20280208T235959Z\r\n", "=", nullptr},
        {"America/New_York", "20240101T183000", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=2000\r\n", "=", nullptr},
        {"Pacific/Chatham", "20240131T120000", "RRULE:FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=1100\r\n", "=",
         nullptr},
        // Two rules: the one the pattern holds, the other named in the log.
        {"Europe/Berlin", "20240407T100000", april + "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n", april,
         "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"},
        {"Europe/Berlin", "20240404T100000", "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15\r\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=4\r\n",
         "RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=4\r\n", "FREQ=MONTHLY;BYMONTHDAY=1,15"},
        {"Europe/Berlin", "20240407T100000", april + april, "=", nullptr},
        {"America/New_York", "20240101T090000",
         "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;UNTIL=20240701T000000Z\r\n"
         "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH,FR;UNTIL=20240701T000000Z\r\n",
         "=", nullptr},
        {"Europe/Berlin", "20240101T090000", "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3\r\nRRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=3\r\n",
         "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3\r\n", "FREQ=WEEKLY;BYDAY=TU;COUNT=3"},
        // Dates no Outlook series holds.
        {"Europe/Berlin", "20240101T100000", "RRULE:FREQ=DAILY;COUNT=3\r\nRDATE;TZID=Europe/Berlin:20240110T100000\r\n",
         "RRULE:FREQ=DAILY;COUNT=3\r\n", "RDATE"},
        // Rules no Outlook series holds.
        {"Europe/Berlin", "20240107T100000", "RRULE:FREQ=MONTHLY;BYDAY=1SU,1MO\r\n", "", "FREQ=MONTHLY;BYDAY=1SU,1MO"},
        {"Europe/Berlin", "20240101T100000", "RRULE:FREQ=WEEKLY;BYMONTH=4\r\n", "", "FREQ=WEEKLY;BYMONTH=4"},
        {"UTC", "20240101T100000", "RRULE:FREQ=HOURLY;COUNT=3\r\n", "", "FREQ=HOURLY;COUNT=3"},
    };
    const auto crlfToLines = [](const std::string& lines) {
        std::string out;
        for (size_t at = 0; at < lines.size();) {
            const size_t end = lines.find("\r\n", at);
            out += "\r\n" + lines.substr(at, end - at);
            at = end + 2;
        }
        return out;
    };
    std::vector<DateutilSeries> expected, ours;
    std::vector<size_t> converted;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const std::string summary = "Rule case " + std::to_string(k);
        const std::string start = std::string(c.zone) == "UTC" ? std::string(":") + c.start + "Z"
                                                                : std::string(";TZID=") + c.zone + ":" + c.start;
        CalendarFile f;
        LogCapture log(DraveneCommon::LogError);
        const auto m = Restore(f, WholeCalendar(Event("UID:r" + std::to_string(k) + "\r\nSUMMARY:" + summary +
                                                      "\r\nDTSTART" + start + "\r\nDURATION:PT1H\r\n" + c.lines)));
        ASSERT_TRUE(m) << c.lines;
        const bool recurring = m->get_property_bag().read_4byte_value(f.Named(kPSETIDAppointment, kRecurring, kBoolean)) != 0;
        EXPECT_EQ(recurring, !c.kept.empty()) << c.lines;
        const std::string text = log.Text();
        if (c.logged) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << c.lines << text;
            EXPECT_NE(text.find("\"" + summary + "\""), std::string::npos) << c.lines << text;
        } else {
            EXPECT_EQ(text.find("ICSToPSTAppointmentConverter"), std::string::npos) << c.lines << text;
        }
        if (!recurring || c.kept.empty())
            continue;
        const std::string back = f.ToICS(*m);
        ours.push_back(SeriesOf(back));
        expected.push_back({c.zone, c.start, crlfToLines(c.kept == "=" ? c.lines : c.kept)});
        converted.push_back(k);
    }
    const auto a = ExpandWithDateutil(expected, true);
    const auto b = ExpandWithDateutil(ours, true);
    ASSERT_EQ(a.size(), converted.size());
    ASSERT_EQ(b.size(), converted.size());
    for (size_t i = 0; i < converted.size(); ++i) {
        EXPECT_FALSE(a[i].empty() || a[i][0].rfind("<", 0) == 0) << cases[converted[i]].lines;
        EXPECT_EQ(b[i], a[i]) << cases[converted[i]].lines << ours[i].dtstart << ours[i].lines;
    }
    // The long series are compared to their ends.
    for (const std::string total : {"#1500", "#2000", "#1100"})
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [&](const auto& words) { return !words.empty() && words.back() == total; }))
            << total;
}

}  // namespace VelmoorTest::calendar::icspst

namespace VelmoorTest::calendar::icspst {

// What the appointment leaves out is named in the refusals that the run's log gets, an event
// without a summary by its UID, one without either by its start: a rule no series holds, a
// monthly day that the series moves to a shorter month's end, the rule a changed occurrence
// starts, an earlier revision of the event (the latest one, by SEQUENCE, is the series).
TEST(ICSToPSTAppointment, WhatIsLeftOutIsNamed)
{
    const struct Case {
        const char* name;
        std::string events;
        const char* refusal;  // a text among the plan's refusals
        int64_t start;        // the series' start, Unix seconds
    } cases[] = {
        {"rule of an event without a summary",
         Event("UID:no-summary\r\nDTSTART:20240101T100000Z\r\nRRULE:FREQ=HOURLY;COUNT=3\r\n"),
         "the rule \"FREQ=HOURLY;COUNT=3\" of \"UID no-summary\" is no Outlook series: written as a single appointment",
         1704103200},
        {"rule of an event without a summary or UID",
         Event("DTSTART;TZID=America/Los_Angeles:19970905T090000\r\nRRULE:FREQ=MONTHLY;COUNT=10;BYDAY=FR\r\n"),
         "the rule \"FREQ=MONTHLY;COUNT=10;BYDAY=FR\" of \"DTSTART 19970905T090000\" is no Outlook series: written as a "
         "single appointment",
         873475200},
        {"monthly day that shorter months lack",
         Event("UID:m31\r\nSUMMARY:Month end check\r\nDTSTART:20240131T080000Z\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=31\r\n"),
         "the rule \"FREQ=MONTHLY;BYMONTHDAY=31\" of \"Month end check\" skips the months without day 31: an Outlook series "
         "has its occurrence on their last day instead",
         1706688000},
        {"rule of a changed occurrence",
         Event("UID:split\r\nSUMMARY:Split\r\nDTSTART;VALUE=DATE:20240701\r\nRRULE:FREQ=WEEKLY;UNTIL=20240720;INTERVAL=2;BYDAY=MO\r\n") +
             Event("UID:split\r\nSUMMARY:Split\r\nRECURRENCE-ID;VALUE=DATE:20240715\r\nDTSTART;VALUE=DATE:20240729\r\n"
                   "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO\r\n"),
         "the rule \"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO\" of a changed occurrence of \"Split\" is left out: an Outlook series holds one rule",
         1719792000},
        {"revisions of one event",
         Event("UID:rev\r\nSUMMARY:Revised\r\nSEQUENCE:1\r\nDTSTART:20240729T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n") +
             Event("UID:rev\r\nSUMMARY:Revised\r\nSEQUENCE:2\r\nDTSTART:20240730T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"),
         "a further event of \"Revised\" without RECURRENCE-ID (SEQUENCE 1, the series is SEQUENCE 2) is left out",
         1722330000},
        {"two events of one UID, each with its own summary",
         Event("UID:same\r\nSUMMARY:Pick up bicycle\r\nDTSTART:20260321T063000Z\r\nDTEND:20260321T073000Z\r\n") +
             Event("UID:same\r\nSUMMARY:Morning ride\r\nDTSTART:20260328T070000Z\r\nDTEND:20260328T133000Z\r\n"),
         "a further event \"Morning ride\" of \"Pick up bicycle\" without RECURRENCE-ID (SEQUENCE 0, the series is "
         "SEQUENCE 0) is left out",
         1774074600},
        {"revisions of one changed occurrence",
         Event("UID:occ\r\nSUMMARY:Daily\r\nDTSTART:20240101T100000Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\n") +
             Event("UID:occ\r\nRECURRENCE-ID:20240103T100000Z\r\nSEQUENCE:2\r\nSUMMARY:Older\r\nDTSTART:20240103T110000Z\r\n") +
             Event("UID:occ\r\nRECURRENCE-ID:20240103T100000Z\r\nSEQUENCE:5\r\nSUMMARY:Newer\r\nDTSTART:20240103T150000Z\r\n"),
         "an earlier revision (SEQUENCE 2) of the changed occurrence \"Older\" of \"Daily\" is left out", 1704103200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ICSToPSTAppointmentConverter converter(nullptr);
        ICSToPSTAppointmentConverter::Plan plan;
        std::istringstream text(WholeCalendar(c.events));
        ASSERT_EQ(converter.Prepare(text, plan), 0);
        EXPECT_NE(std::find(plan.refusals.begin(), plan.refusals.end(), c.refusal), plan.refusals.end())
            << ::testing::PrintToString(plan.refusals);
        EXPECT_EQ(plan.start, c.start);
        // Of the revisions of a changed occurrence, the latest is the one kept.
        std::set<std::string> subjects;
        if (plan.pattern)
            for (const ExceptionInfoStruct& info : plan.pattern->ExceptionInfo)
                subjects.insert(info.Subject);
        EXPECT_EQ(subjects.count("Older"), 0u);
        EXPECT_EQ(subjects.count("Newer"), c.events.find("SUMMARY:Newer") != std::string::npos ? 1u : 0u);
    }
}

}  // namespace VelmoorTest::calendar::icspst

namespace VelmoorTest::calendar::icspst {

// Empty parameter values, which RFC 5545 allows (Oracle's and others' writers put them), are read
// as empty: the event is written with its times, summary and attendees, an empty TZID a floating
// time as one without TZID.
TEST(ICSToPSTAppointment, EmptyParameterValuesAreRead)
{
    const struct Case {
        const char* name;
        std::string lines;
        int64_t start;
    } cases[] = {
        {"TZID=", "DTSTART;TZID=:20240610T100000\r\nDTEND;TZID=:20240610T110000\r\n", 1718013600},
        {"X-TITLE=", "DTSTART:20240610T100000Z\r\nDTEND:20240610T110000Z\r\n"
                     "ATTACH;X-TITLE=;FMTTYPE=text/html:https://example.com/agenda\r\n", 1718013600},
        {"X-ORACLE-PERSONAL-COMMENT=", "DTSTART:20101025T170000Z\r\nDTEND:20101025T180000Z\r\n"
                                       "ATTENDEE;X-ORACLE-PERSONAL-COMMENT-RTF=AA==;X-ORACLE-PERSONAL-COMMENT=;X-O\r\n"
                                       " RACLE-ISTIMEOK=TRUE;CUTYPE=INDIVIDUAL;RSVP\r\n =FALSE;CN=Ann Lee;PARTSTAT=ACCEPTED:mailto:ann@example.com\r\n",
         1288026000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarFile f;
        const auto m = Restore(f, WholeCalendar(Event("UID:empty\r\nSUMMARY:Empty values\r\n" + c.lines)));
        ASSERT_TRUE(m);
        const auto& bag = m->get_property_bag();
        EXPECT_EQ(U(bag.read_string_prop(kSubjectTag)), "Empty values");
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, f.Named(kPSETIDAppointment, kStartWhole, kSysTime)), c.start);
        const Expansion back = Expand(WholeCalendar(f.ToICS(*m)));
        EXPECT_EQ(back.occurrences.size(), 1u);
        if (c.lines.find("ATTENDEE") != std::string::npos) {
            EXPECT_EQ(back.attendees, std::set<std::string> {"Ann Lee"});
        }
    }
}

}  // namespace VelmoorTest::calendar::icspst

namespace VelmoorTest::calendar::icspst {

// A changed occurrence whose form is not the series' own, an all-day day (DATE start and
// RECURRENCE-ID, two days long) of a timed series or a timed hour of an all-day one, comes back
// in its own form, as libical reads it, at its own times.
TEST(ICSToPSTAppointment, ChangedOccurrenceKeepsItsOwnAllDayForm)
{
    const struct Case {
        const char* name;
        std::string series, changed;
        bool changedAllDay;
        const char *start, *end;  // of the changed occurrence as libical gives them
    } cases[] = {
        {"all-day day of a timed series",
         "DTSTART:20241027T100000Z\r\nDTEND:20241027T110000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n",
         "RECURRENCE-ID;VALUE=DATE:20241028\r\nDTSTART;VALUE=DATE:20241030\r\nDTEND;VALUE=DATE:20241101\r\n", true,
         "20241030", "20241101"},
        {"all-day day without end of a timed series",
         "DTSTART:20241027T100000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\n",
         "RECURRENCE-ID:20241028T100000Z\r\nDTSTART;VALUE=DATE:20241029\r\n", true, "20241029", "20241030"},
        {"all-day days of an all-day series",
         "DTSTART;VALUE=DATE:20241027\r\nDTEND;VALUE=DATE:20241028\r\nRRULE:FREQ=DAILY;COUNT=3\r\n",
         "RECURRENCE-ID;VALUE=DATE:20241028\r\nDTSTART;VALUE=DATE:20241030\r\nDURATION:P2D\r\n", true, "20241030",
         "20241101"},
        {"timed hour of an all-day series",
         "DTSTART;VALUE=DATE:20241027\r\nDTEND;VALUE=DATE:20241028\r\nRRULE:FREQ=DAILY;COUNT=3\r\n",
         "RECURRENCE-ID;VALUE=DATE:20241028\r\nDTSTART:20241028T150000Z\r\nDTEND:20241028T160000Z\r\n", false,
         "20241028T150000Z", "20241028T160000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarFile f;
        const auto m = Restore(f, WholeCalendar(Event("UID:ad\r\nSUMMARY:Offsite\r\n" + c.series) +
                                                Event("UID:ad\r\nSUMMARY:Moved\r\n" + c.changed)));
        ASSERT_TRUE(m);
        const std::string back = WholeCalendar(f.ToICS(*m));
        icalcomponent* root = icalparser_parse_string(back.c_str());
        ASSERT_TRUE(root) << back;
        int seen = 0;
        for (icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); e;
             e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
                continue;
            ++seen;
            const icaltimetype start = icalcomponent_get_dtstart(e);
            const icaltimetype end = icalcomponent_get_dtend(e);
            EXPECT_EQ(start.is_date != 0, c.changedAllDay) << back;
            EXPECT_EQ(end.is_date != 0, c.changedAllDay) << back;
            EXPECT_STREQ(icaltime_as_ical_string(start), c.start) << back;
            EXPECT_STREQ(icaltime_as_ical_string(end), c.end) << back;
            EXPECT_STREQ(icalcomponent_get_summary(e), "Moved");
        }
        EXPECT_EQ(seen, 1) << back;
        icalcomponent_free(root);
    }
}

}  // namespace VelmoorTest::calendar::icspst

namespace VelmoorTest::calendar::icspst {

// A calendar of iTIP replies beside the event (one VEVENT per answering attendee, of the event's
// UID and SEQUENCE, as a mail program keeps the REPLYs): every attendee is a recipient with the
// answer given, as libical reads the event back; a revision with a start of its own stays out.
TEST(ICSToPSTAppointment, RepliesBesideTheEventAddTheirAttendees)
{
    const std::string reply = "UID:r@example.com\r\nSEQUENCE:1\r\nORGANIZER:MAILTO:A@example.com\r\n"
                              "REQUEST-STATUS:2.0;Success\r\nDTSTAMP:19970612T190000Z\r\n";
    CalendarFile f;
    LogCapture log(DraveneCommon::LogError);
    const auto m = Restore(
        f, WholeCalendar(Event(reply + "SUMMARY:Review\r\nDTSTART:20240610T100000Z\r\nDTEND:20240610T110000Z\r\n"
                                       "ATTENDEE;PARTSTAT=ACCEPTED;CN=Bea:Mailto:B@example.com\r\n") +
                         Event(reply + "ATTENDEE;PARTSTAT=DECLINED;CN=Cy:Mailto:C@example.com\r\n") +
                         Event(reply + "ATTENDEE;PARTSTAT=ACCEPTED;CN=Xa:Mailto:X@example.com\r\n") +
                         Event(reply + "ATTENDEE;PARTSTAT=TENTATIVE;CN=Bea:Mailto:b@EXAMPLE.com\r\n") +
                         Event(reply + "ATTENDEE;PARTSTAT=DECLINED;CN=Yu:Mailto:Y@example.com\r\n") +
                         Event("UID:r@example.com\r\nSEQUENCE:0\r\nSUMMARY:Review\r\nDTSTART:20240601T100000Z\r\n"
                               "ATTENDEE;CN=Old:Mailto:old@example.com\r\n")));
    ASSERT_TRUE(m);
    const std::string back = WholeCalendar(f.ToICS(*m));
    icalcomponent* root = icalparser_parse_string(back.c_str());
    ASSERT_TRUE(root) << back;
    std::map<std::string, icalparameter_partstat> answers;
    icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    ASSERT_TRUE(event) << back;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        icalparameter* partstat = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER);
        answers[icalproperty_get_attendee(p)] = partstat ? icalparameter_get_partstat(partstat) : ICAL_PARTSTAT_NONE;
    }
    icalcomponent_free(root);
    EXPECT_EQ(answers, (std::map<std::string, icalparameter_partstat> {
                           {"MAILTO:B@example.com", ICAL_PARTSTAT_TENTATIVE},
                           {"MAILTO:C@example.com", ICAL_PARTSTAT_DECLINED},
                           {"MAILTO:X@example.com", ICAL_PARTSTAT_ACCEPTED},
                           {"MAILTO:Y@example.com", ICAL_PARTSTAT_DECLINED},
                       }))
        << back;
    EXPECT_NE(log.Text().find("a further event of \"Review\" without RECURRENCE-ID (SEQUENCE 0, the series is SEQUENCE 1)"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("SEQUENCE 1, the series"), std::string::npos) << log.Text();
}

}  // namespace VelmoorTest::calendar::icspst
