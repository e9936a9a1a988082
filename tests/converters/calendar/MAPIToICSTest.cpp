// Outlook appointments of the in-memory MAPI written as VEVENTs, wrapped in a VCALENDAR with
// their VTIMEZONEs and read back by libical and python3-icalendar: the provider's appointments,
// the published recurrence example with its changed occurrence, the edge cases of the event's
// lines, hostile text, and appointments that must fail whole.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <functional>

#include "converters/calendar/MAPIToICSConverter.h"
#include "core/time/VTimeZoneWriter.h"
#include "platform/ProcessTimeZone.h"
#include "tests/converters/contacts/MAPICardSupport.h"
#include "tests/converters/recurrence/PublishedRecurrenceBlobs.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"

// Named, not anonymous: the unity build joins this file with other converter tests.
namespace mapisimtest::icstest {

using namespace mapisimtest::cards;
using namespace DraveneMIMEEngineCommon;

// jsonValue goes into the JSON text as it stands, so a string has to come through Quote or Time,
// while numbers and booleans are passed bare, as in "true" for type 0x000B.
std::string Appt(const char* id, const char* type, const std::string& jsonValue)
{
    return Named(kAppointmentSet, id, type, jsonValue);
}

// The counterpart of Appt for kCommonSet, where the tests find the reminder properties 0x8501,
// 0x8503 and 0x8506; the same rule holds for jsonValue.
std::string Common(const char* id, const char* type, const std::string& jsonValue)
{
    return Named(kCommonSet, id, type, jsonValue);
}

// Adds the JSON quotes and escapes nothing, which is enough for a plain UTC time such as
// 2024-05-01T12:00:00Z. The result is meant for properties of type 0x0040 and must not be passed
// through Quote again.
std::string Time(const char* utc)
{
    return std::string("\"") + utc + "\"";
}

// Builds one entry for the third argument of Message. The row number comes first as 0x30000003, so
// props should not hold that tag again; everything else, such as kind, name and address, is up to
// the caller.
std::string Recipient(int row, const std::vector<std::string>& props)
{
    std::vector<std::string> all = {Prop("0x30000003", std::to_string(row))};
    all.insert(all.end(), props.begin(), props.end());
    return "{\"properties\": [" + Join(all) + "]}";
}

// Builds one entry for the second argument of Message, with the data as hex in the binary property
// 0x37010102. The property is present even for empty data, which one edge case relies on. In the
// cases below method 1 carries the data itself, method 2 stands for a reference, and flags of 2
// mark a hidden attachment.
std::string Attachment(int number, int method, const std::string& name, const std::string& type,
                       const std::string& data, int flags = 0)
{
    return "{\"properties\": [" +
           Join({Prop("0x0E210003", std::to_string(number)), Prop("0x37010102", Quote(Hex(data))),
                 Prop("0x37050003", std::to_string(method)), Text("0x3707001F", name), Text("0x370E001F", type),
                 Prop("0x7FFD0003", std::to_string(flags))}) +
           "]}";
}

// A zone in Windows' rule structure: bias (minutes west of UTC), then the month, week of the
// month (5 the last) and hour on a Sunday at which standard and daylight time begin.
std::string RuleBytes(int32_t bias, int standardMonth, int standardWeek, int standardHour, int daylightMonth,
                      int daylightWeek, int daylightHour)
{
    // The 48 bytes are three 32-bit biases at 0, 4 and 8, then a 16-bit year and a 16-byte
    // SYSTEMTIME for standard time (12 and 14), and the same pair for daylight time (30 and 32).
    // Fields not set below stay zero: a zero year makes the rule recur yearly, and a zero day of
    // the week is Sunday.
    std::string bytes(48, '\0');
    // Writes the low byte first whatever the byte order of the machine, as the structure is
    // little-endian.
    const auto put16 = [&](size_t at, int v) {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char((v >> 8) & 0xFF);
    };
    // Splits the value into two 16-bit halves, low half first. A negative bias keeps its two's
    // complement form: -60 becomes C4 FF FF FF.
    const auto put32 = [&](size_t at, int32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, (v >> 16) & 0xFFFF);
    };
    put32(0, bias);
    put32(4, 0);
    // The daylight bias is added to the base bias. With a base of -60 daylight time is at -120,
    // two hours east of UTC; with 300 it is at 240, four hours west.
    put32(8, -60);
    // Within a SYSTEMTIME the month is at offset 2, the day at 6 and the hour at 8. With a zero
    // year the day field holds the week of the month, so 5 means the last such Sunday.
    put16(14 + 2, standardMonth);
    put16(14 + 6, standardWeek);
    put16(14 + 8, standardHour);
    put16(32 + 2, daylightMonth);
    put16(32 + 6, daylightWeek);
    put16(32 + 8, daylightHour);
    return bytes;
}

// UTC+1, with standard time from the last Sunday of October at 03:00 and daylight time from the
// last Sunday of March at 02:00. Each hour is read on the clock that is about to end, so both
// changes fall at 01:00 UTC.
std::string BerlinRule()
{
    return RuleBytes(-60, 10, 5, 3, 3, 5, 2);
}

// Tests build a message as JSON, pass it to Convert for the bare VEVENT text, and give that text
// to ReadBoth, which wraps and parses it. ReadBoth returns the values python3-icalendar sees and
// leaves libical's view of the categories in a member, so categories must be looked at before the
// next ReadBoth.
class MAPIToICS : public SimTest {
protected:
    // A load failure is recorded without ending the test here, since gtest's fatal assertions need
    // a function returning void. The result of -1 then trips the caller's check for 0.
    std::pair<int32_t, std::string> Convert(const std::string& json)
    {
        std::string error;
        Ref<IMessage> message(mapisim::LoadMessage(store, json, error));
        EXPECT_TRUE(message.get()) << error;
        if (!message.get())
            return {-1, {}};
        return Convert(message.get());
    }

    // Uses a new converter for each message, so nothing carries over between conversions. The text
    // is returned along with the result even if that is not 0; callers check the result first.
    static std::pair<int32_t, std::string> Convert(IMessage* message)
    {
        MAPIToICSConverter converter(0);
        std::ostringstream out;
        const int32_t result = converter.Convert(out, nullptr, message);
        return {result, out.str()};
    }

    // The events as a whole-file writer stores them.
    static std::string Calendar(const std::string& events)
    {
        // The converter's text ends at END:VEVENT without a line end, so the CRLF before
        // END:VCALENDAR is supplied here. The events name their zones by TZID alone, and
        // AddMissingVTimeZones adds the definitions a reader needs to resolve them.
        return Utilities::AddMissingVTimeZones("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor//Test//EN\r\n" +
                                               events + "\r\nEND:VCALENDAR\r\n");
    }

    // libical parses the calendar without an error property, with `count` events; python3-icalendar
    // reads the same events.
    std::vector<Values> ReadBoth(const std::string& events, size_t count)
    {
        // Both readers get the same wrapped text. The checks in this method do not stop it, so a
        // calendar that libical rejects is still shown to python3-icalendar and both failures
        // appear in the report.
        const std::string calendar = Calendar(events);
        icalcomponent* parsed = icalparser_parse_string(calendar.c_str());
        EXPECT_NE(parsed, nullptr) << calendar;
        // Emptied before the parse is looked at, so that a failed parse cannot leave the
        // categories of an earlier calendar behind.
        categories.clear();
        if (parsed) {
            EXPECT_EQ(icalcomponent_count_errors(parsed), 0) << calendar;
            // python3-icalendar splits CATEGORIES at escaped commas too: libical reads them.
            for (icalcomponent* e = icalcomponent_get_first_component(parsed, ICAL_VEVENT_COMPONENT); e;
                 e = icalcomponent_get_next_component(parsed, ICAL_VEVENT_COMPONENT)) {
                // An event may have several CATEGORIES properties, and their values are joined in
                // the order libical gives them.
                std::string joined;
                for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_CATEGORIES_PROPERTY); p;
                     p = icalcomponent_get_next_property(e, ICAL_CATEGORIES_PROPERTY))
                    joined += (joined.empty() ? "" : "|") + std::string(icalproperty_get_categories(p));
                // An event without categories adds an empty string, which keeps the index here
                // equal to the event's position in the calendar.
                categories.push_back(joined);
            }
            EXPECT_EQ(static_cast<size_t>(icalcomponent_count_components(parsed, ICAL_VEVENT_COMPONENT)), count)
                << calendar;
            // Frees the whole tree, the events and properties walked above included. The
            // categories survive because they were copied into std::string.
            icalcomponent_free(parsed);
        }
        // Receives the reader's output, which is put in the failure message when the number of
        // events is wrong.
        std::string raw;
        std::vector<Values> events_ = ToValues(ReadWithPython(dir, "ics", calendar, raw));
        EXPECT_EQ(events_.size(), count) << raw << calendar;
        return events_;
    }

    VelmoorTest::TempDir dir;
    // The CATEGORIES of each event as libical reads them, joined by "|".
    std::vector<std::string> categories;
};

// The parentheses of the call keep the commas of the braced list from splitting the arguments of
// EXPECT_EQ, which a bare braced list would do.
std::vector<std::string> V(std::initializer_list<std::string> values)
{
    return values;
}

std::string Get(const Values& v, const std::string& name)
{
    const auto it = v.find(name);
    return it == v.end() || it->second.empty() ? "<none>" : it->second.front();
}

// The provider's two appointments, with the fields their fixtures leave out, in three process zones.
TEST_F(MAPIToICS, ProvidersAppointmentsAreInstantsWhateverTheProcessZone)
{
    const std::vector<std::string> extra = {
        Text("0x0C1A001F", "Ben Okafor"), Text("0x0C1F001F", "ben@example.com"), Text("0x0C1E001F", "SMTP"),
        Prop("0x30070040", Time("2024-02-01T10:00:00Z")), Prop("0x30080040", Time("2024-02-02T11:30:00Z")),
        Prop("0x00170003", "2"), Text("0x1000001F", "Agenda:\r\n\r\n- one, two; three"),
        Common("0x8506", "0x000B", "true"), Keywords({"Work", "Team, core"}),
    };
    // The lambda adds the zone description to a copy of extra, so the all-day appointment below is
    // built without it.
    const std::string recurring = WithProperties(
        Fixture("appointment-recurring.json"),
        [&] {
            auto all = extra;
            all.push_back(Appt("0x8234", "0x001F", Quote("(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna")));
            return all;
        }());
    const std::string allDay = WithProperties(Fixture("appointment-all-day.json"), extra);
    std::string error;
    // Each message is loaded once, before the process zone changes, and the same object is then
    // converted in each zone. A difference in the text can thus come from the conversion alone.
    Ref<IMessage> first(mapisim::LoadMessage(store, recurring, error));
    Ref<IMessage> second(mapisim::LoadMessage(store, allDay, error));
    ASSERT_TRUE(first.get() && second.get()) << error;
    std::vector<std::string> seen;
    for (const char* process : {"UTC", "America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(process);
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(process));
        std::string both;
        for (IMessage* message : {first.get(), second.get()}) {
            const auto [result, event] = Convert(message);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(event.rfind("BEGIN:VEVENT\r\n", 0), 0u);
            // Twelve characters are the CRLF and the ten of END:VEVENT.
            EXPECT_EQ(event.substr(event.size() - 12), "\r\nEND:VEVENT") << "no line end after the event";
            both += event;
        }
        seen.push_back(both);
    }
    // The process zone is global to the program, so UTC is put back before the remaining
    // conversions and later tests run.
    ASSERT_TRUE(DVPlatform::SetProcessTimeZone("UTC"));
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);

    const auto [result, event] = Convert(recurring);
    ASSERT_EQ(result, 0);
    // 09:00 UTC on 4 March is 10:00 in Berlin, as daylight time has not begun yet.
    EXPECT_NE(event.find("\r\nDTSTART;TZID=Europe/Berlin:20240304T100000\r\nDTEND;TZID=Europe/Berlin:20240304T101500"),
              std::string::npos) << event;
    // DTSTAMP repeats the creation time from 0x3007 and not the time of the conversion; the
    // comparison of the three texts above depends on such stable output.
    EXPECT_NE(event.find("\r\nCREATED:20240201T100000Z\r\nLAST-MODIFIED:20240202T113000Z\r\nDTSTAMP:20240201T100000Z"),
              std::string::npos) << event;
    const std::vector<Values> read = ReadBoth(event, 1);
    ASSERT_EQ(read.size(), 1u);
    const Values& v = read[0];
    EXPECT_EQ(Get(v, "SUMMARY"), "Daily stand-up");
    // The reader reports times in UTC, so the 10:00 Berlin wall time in the text comes back as
    // 09:00Z.
    EXPECT_EQ(Get(v, "DTSTART"), "20240304T090000Z");
    EXPECT_EQ(Get(v, "DTEND"), "20240304T091500Z");
    EXPECT_EQ(Get(v, "LOCATION"), "Room 4");
    EXPECT_EQ(Get(v, "CLASS"), "PRIVATE");
    EXPECT_EQ(Get(v, "TRANSP"), "OPAQUE");
    EXPECT_EQ(Get(v, "PRIORITY"), "1");
    EXPECT_EQ(Get(v, "DESCRIPTION"), "Agenda:\n\n- one, two; three");
    EXPECT_EQ(Get(v, "ORGANIZER"), "MAILTO:ben@example.com CN=Ben Okafor");
    // The parameters are in the order in which the reader lists them, not that of the event's
    // line, where ROLE comes before CN and RSVP before CUTYPE.
    EXPECT_EQ(v.at("ATTENDEE"), V({"MAILTO:ann@example.com CN=Ann Example ROLE=REQ-PARTICIPANT RSVP=TRUE",
                                   "MAILTO:cas@example.nl CN=Cas Vermeer ROLE=OPT-PARTICIPANT RSVP=TRUE",
                                   "MAILTO:room4@example.com CN=Room 4 ROLE=REQ-PARTICIPANT CUTYPE=RESOURCE RSVP=TRUE",
                                   "MAILTO:unknown@invalid CN=All staff ROLE=REQ-PARTICIPANT CUTYPE=GROUP RSVP=TRUE"}));
    EXPECT_NE(event.find("\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\n"), std::string::npos);
    // Daily from 4 March at 09:00 UTC, ten meetings (the fixture's blob).
    ASSERT_EQ(v.count("occurrences"), 1u);
    // The entry "occurrences" is no iCalendar property: it holds the starts the reader expands
    // from the recurrence rule.
    EXPECT_EQ(v.at("occurrences").size(), 10u);
    EXPECT_EQ(v.at("occurrences").front(), "20240304T090000Z");

    const auto [dayResult, day] = Convert(allDay);
    ASSERT_EQ(dayResult, 0);
    // DTEND of a date-only event is exclusive, so the 24th to the 25th is a single day.
    EXPECT_NE(day.find("\r\nDTSTART;VALUE=DATE:20241224\r\nDTEND;VALUE=DATE:20241225"), std::string::npos) << day;
    EXPECT_EQ(day.find("VALARM"), std::string::npos) << "reminder set false: no alarm";
    const std::vector<Values> dayRead = ReadBoth(day, 1);
    ASSERT_EQ(dayRead.size(), 1u);
    EXPECT_EQ(Get(dayRead[0], "DTSTART"), "20241224");
    // Holds what the ReadBoth just above found in the all-day event. The comma inside "Team, core"
    // must not split it, which is why the entries are joined by a bar.
    EXPECT_EQ(categories, V({"Work|Team, core"}));
}

// The published weekly example in Berlin, once named by its description and once by its rule
// structure alone: twelve meetings, the one of 16 April moved to 11:00 with its own subject and
// location, in libical and in python3-dateutil.
TEST_F(MAPIToICS, PublishedSeriesExpandsWithItsChangedOccurrence)
{
    // Daylight time began on 25 March 2007, so 08:00 UTC on the 26th is 10:00 in Berlin.
    const std::vector<std::string> base = {
        Text("0x0037001F", "Weekly"), Text("0x0C1F001F", "a@example.com"),
        Appt("0x820D", "0x0040", Time("2007-03-26T08:00:00Z")), Appt("0x820E", "0x0040", Time("2007-03-26T08:30:00Z")),
        Appt("0x8208", "0x001F", Quote("Room 1")), Appt("0x8216", "0x0102", Quote(VelmoorTest::kWeeklyWithExceptionBlob)),
    };
    // Mondays, Thursdays and Fridays over four weeks. The tenth entry is the moved meeting of 16
    // April, at 09:00 UTC where the others are at 08:00.
    std::vector<std::string> expected = {"20070326T080000Z", "20070329T080000Z", "20070330T080000Z",
                                         "20070402T080000Z", "20070405T080000Z", "20070406T080000Z",
                                         "20070409T080000Z", "20070412T080000Z", "20070413T080000Z",
                                         "20070416T090000Z", "20070419T080000Z", "20070420T080000Z"};
    // Each entry names the zone by one property alone, and both must lead to the same events.
    const std::vector<std::pair<const char*, std::string>> zones = {
        {"description", Appt("0x8234", "0x001F", Quote("W. Europe Standard Time"))},
        {"rule structure", Appt("0x8233", "0x0102", Quote(Hex(BerlinRule())))},
    };
    for (const auto& [how, zone] : zones) {
        SCOPED_TRACE(how);
        auto props = base;
        props.push_back(zone);
        const auto [result, events] = Convert(Message(props));
        ASSERT_EQ(result, 0);
        // Two events are expected: the series, and the changed occurrence as an event of its own.
        const std::vector<Values> read = ReadBoth(events, 2);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].at("occurrences"), expected) << events;
        // RECURRENCE-ID holds the start the rule would have given, 08:00 UTC, while DTSTART holds
        // the new one, 09:00. Readers use the former to find which occurrence to replace.
        EXPECT_EQ(Get(read[1], "RECURRENCE-ID"), "20070416T080000Z");
        EXPECT_EQ(Get(read[1], "SUMMARY"), "Simple Recurrence with exceptions");
        EXPECT_EQ(Get(read[1], "LOCATION"), "34/4141");
        EXPECT_EQ(Get(read[1], "DTSTART"), "20070416T090000Z");
        EXPECT_EQ(Get(read[1], "DTEND"), "20070416T093000Z");
        // The shared UID ties the changed occurrence to its series; with a different one, readers
        // would show an extra meeting and leave the old one in place.
        EXPECT_EQ(read[0].at("UID"), read[1].at("UID"));

        // libical: the master's lines from its own wall clock, the override in place.
        const size_t tz = events.find("DTSTART;TZID=");
        ASSERT_NE(tz, std::string::npos) << events;
        // The prefix "DTSTART;TZID=" is 13 characters long, and the zone's name runs from there to
        // the next colon.
        const std::string zoneId = events.substr(tz + 13, events.find(':', tz) - tz - 13);
        EXPECT_EQ(zoneId, "Europe/Berlin") << "the Windows zone's own city among zones of the same rules";
        // Cuts at the end of the first event, so the lines handed to libical hold the series
        // without its override. The move is passed separately, as a pair of the original and the
        // new wall time.
        const size_t master = events.find("\r\nEND:VEVENT");
        std::vector<std::string> wall = VelmoorTest::ExpandWithLibical(
            zoneId, "20070326T100000", events.substr(0, master), {{"20070416T100000", "20070416T110000"}});
        ASSERT_EQ(wall.size(), 12u) << events;
        EXPECT_EQ(wall[9], "20070416T110000");
    }

    // The published daily example: every third day from 7 April 2011 at 08:00 in Berlin, two
    // days deleted, eight meetings.
    const auto [result, events] = Convert(Message(
        {Text("0x0037001F", "Daily"), Appt("0x8234", "0x001F", Quote("W. Europe Standard Time")),
         Appt("0x820D", "0x0040", Time("2011-04-07T06:00:00Z")), Appt("0x820E", "0x0040", Time("2011-04-07T06:30:00Z")),
         Appt("0x8216", "0x0102", Quote(VelmoorTest::kDailyWithDeletionsBlob))}));
    ASSERT_EQ(result, 0);
    const std::vector<Values> read = ReadBoth(events, 1);
    ASSERT_EQ(read.size(), 1u);
    // Ten dates at steps of three days run from 7 April to 4 May. Those of 19 and 22 April are
    // deleted, which leaves these eight and the gap between the 16th and the 25th.
    EXPECT_EQ(read[0].at("occurrences"),
              V({"20110407T060000Z", "20110410T060000Z", "20110413T060000Z", "20110416T060000Z", "20110425T060000Z",
                 "20110428T060000Z", "20110501T060000Z", "20110504T060000Z"}))
        << events;
    EXPECT_EQ(VelmoorTest::ExpandWithLibical("Europe/Berlin", "20110407T080000", events).size(), 8u) << events;
}

// A zone known only by its rule structure is the Windows zone's own city among the zones whose
// offsets agree all year, so that readers place the times as Outlook did.
TEST_F(MAPIToICS, ZoneFromTheRuleStructureAlone)
{
    // One zone given by its rule structure, a start in UTC, and the zone name and wall time
    // expected for it. The first case is in summer: a bias of -60 and a daylight bias of -60 turn
    // 08:00 UTC into 10:00.
    struct Case {
        std::string rule;
        const char* start;
        const char* zone;
        const char* wall;
    } cases[] = {
        {BerlinRule(), "2024-07-01T08:00:00Z", "Europe/Berlin", "20240701T100000"},
        // Daylight time from the second Sunday of March: a week or more before Europe's.
        {RuleBytes(300, 11, 1, 2, 3, 2, 2), "2024-03-15T14:00:00Z", "America/New_York", "20240315T100000"},
    };
    // In the second case 15 March lies after the American change of 10 March 2024 and before the
    // European one of the 31st. Daylight time gives 300 - 60 = 240 minutes west, so 14:00 UTC is
    // 10:00; standard time would give 09:00.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // No description (0x8234) is set, so the rule bytes are the sole source for the zone.
        const auto [result, event] = Convert(Message({Appt("0x820D", "0x0040", Time(c.start)),
                                                      Appt("0x8233", "0x0102", Quote(Hex(c.rule)))}));
        ASSERT_EQ(result, 0);
        EXPECT_NE(event.find(std::string("\r\nDTSTART;TZID=") + c.zone + ":" + c.wall), std::string::npos) << event;
        const std::vector<Values> read = ReadBoth(event, 1);
        ASSERT_EQ(read.size(), 1u);
        // Picks the digits out of the ISO text: 2024-07-01T08:00:00Z becomes 20240701T080000Z.
        // Minutes and seconds are written as zeros, so a new case has to start on the full hour.
        EXPECT_EQ(Get(read[0], "DTSTART"), std::string(c.start).substr(0, 4) + c.start[5] + c.start[6] + c.start[8] +
                                               c.start[9] + "T" + c.start[11] + c.start[12] + "0000Z");
    }
}

// Each case converts one message and looks for pieces of the raw text, then has both readers parse
// the event, so a line must have the right spelling and also be valid in its place.
TEST_F(MAPIToICS, EdgeCasesOfTheEventLines)
{
    const std::string start = Appt("0x820D", "0x0040", Time("2024-05-01T12:00:00Z"));
    const std::string end = Appt("0x820E", "0x0040", Time("2024-05-01T13:00:00Z"));
    // Every text in present must occur in the event and none of those in absent may. The events
    // field defaults to 1, so a case needs to set it just for a different count.
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        size_t events = 1;
    };
    // The texts are matched before unfolding, so a folded line must be given with its CRLF and
    // space, as in "A,\r\n B". In the all-day case 22:00 UTC on 1 May is midnight of the 2nd at
    // UTC+2, so the day must come out as the 2nd. QUFB is the Base64 form of the three bytes
    // "AAA".
    const std::vector<Case> cases = {
        {"a timed event without a zone is written in UTC; LAST-MODIFIED has no VALUE", 
         Message({start, end, Prop("0x30080040", Time("2024-04-30T08:00:00Z"))}),
         {"\r\nDTSTART:20240501T120000Z\r\nDTEND:20240501T130000Z", "\r\nLAST-MODIFIED:20240430T080000Z"},
         {"VALUE=", "TZID"}},
        {"an all-day event without a zone keeps its day east of Greenwich",
         Message({Appt("0x820D", "0x0040", Time("2024-05-01T22:00:00Z")), Appt("0x820E", "0x0040", Time("2024-05-02T22:00:00Z")),
                  Appt("0x8215", "0x000B", "true")}),
         {"\r\nDTSTART;VALUE=DATE:20240502\r\nDTEND;VALUE=DATE:20240503"}, {}},
        {"reminder set but false: no alarm", Message({start, Common("0x8503", "0x000B", "false"), Common("0x8501", "0x0003", "30")}),
         {}, {"VALARM", "TRIGGER"}},
        {"reminder set without a delta: fifteen minutes", Message({start, Common("0x8503", "0x000B", "true")}),
         {"\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM"}, {}},
        {"an organizer without address or name", Message({start}), {"\r\nORGANIZER:MAILTO:unknown@invalid"}, {"CN="}},
        {"a recipient marked organizer gets no ATTENDEE; a BCC is a resource; a list a group",
         Message({start}, {},
                 {Recipient(0, {Prop("0x0C150003", "1"), Prop("0x5FFD0003", "3"), Text("0x3001001F", "Org"), Text("0x3003001F", "org@x.example")}),
                  Recipient(1, {Prop("0x0C150003", "3"), Text("0x3001001F", "Bcc"), Text("0x3003001F", "bcc@x.example")}),
                  Recipient(2, {Prop("0x0C150003", "3"), Prop("0x0FFE0003", "8"), Text("0x3001001F", "List")})}),
         {";CN=\"Bcc\";RSVP=TRUE;CUTYPE=RESOURCE:MAILTO:bcc@x.example",
          ";ROLE=REQ-PARTICIPANT;CN=\"List\";RSVP=TRUE;CUTYPE=GROUP:MAILTO:unknown@invalid"},
         {"org@x.example", "CUTYPE=RESOURCE:MAILTO:unknown"}},
        {"an Exchange recipient without SMTP or second address falls back to its stored address, else the placeholder",
         Message({start, Prop("0x0063000B", "false")}, {},
                 {Recipient(0, {Prop("0x0C150003", "1"), Text("0x3002001F", "EX"), Text("0x3003001F", "/o=x/cn=ex")}),
                  Recipient(1, {Prop("0x0C150003", "1"), Text("0x3002001F", "EX")}),
                  Recipient(2, {Prop("0x0C150003", "2"), Text("0x3002001F", "EX"), Text("0x3003001F", "/o=x/cn=y"),
                                Text("0x39FE001F", "y@x.example"), Prop("0x5FFF0003", "3")})}),
         {"RSVP=FALSE:MAILTO:/o=x/cn=ex", "RSVP=FALSE:MAILTO:unknown@invalid",
          ";ROLE=OPT-PARTICIPANT;RSVP=FALSE;PARTSTAT=ACCEPTED:MAILTO:y@x.example"},
         {"RSVP=TRUE"}},
        {"categories are separate values; an empty entry is none", Message({start, Keywords({"", "A", "", "B"})}),
         {"\r\nCATEGORIES:A,\r\n B\r\n"}, {"\\,", ":,", ",\r\n ,"}},
        {"an attachment without data gives no ATTACH", Message({start}, {Attachment(0, 1, "empty.txt", "text/plain", "")}),
         {}, {"ATTACH"}},
        {"attachments by reference, embedded or hidden give no ATTACH",
         Message({start}, {Attachment(0, 1, "a.txt", "text/plain", "AAA"), Attachment(1, 2, "ref.txt", "text/plain", "B"),
                           Attachment(2, 1, "hidden.txt", "text/plain", "C", 2)}),
         {"\r\nATTACH;FMTYPE=text/plain;X-FILENAME=\"a.txt\";ENCODING=BASE64;VALUE=BINARY:\r\n QUFB"},
         {"ref.txt", "hidden.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, event] = Convert(c.json);
        ASSERT_EQ(result, 0);
        for (const auto& text : c.present)
            EXPECT_NE(event.find(text), std::string::npos) << text << "\n" << event;
        for (const auto& text : c.absent)
            EXPECT_EQ(event.find(text), std::string::npos) << text << "\n" << event;
        ReadBoth(event, c.events);
    }
}

// Names, subjects, categories and file names that try to end their line, parameter or event
// come back whole, and the appointment stays one event.
TEST_F(MAPIToICS, HostileTextStaysInsideItsValue)
{
    // Combines the characters with a meaning in iCalendar (quote, semicolon, comma, colon,
    // backslash) with line breaks that would close the event and open a second one if they were
    // written raw.
    const std::string evil = "a\"b;c,d:e\\f\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:x";
    // A text value keeps every character through escaping; the one change is that CRLF comes back
    // as a single line feed.
    const std::string read = "a\"b;c,d:e\\f\nEND:VEVENT\nBEGIN:VEVENT\nSUMMARY:x";
    // A quoted parameter cannot hold a double quote or a line break, so the quote becomes an
    // apostrophe and the breaks vanish, which joins the lines.
    const std::string param = "a'b;c,d:e\\fEND:VEVENTBEGIN:VEVENTSUMMARY:x";
    const auto [result, event] = Convert(Message(
        {Text("0x0037001F", evil), Text("0x0C1A001F", evil), Text("0x0C1F001F", "o@x.example\r\nX-EVIL:1"),
         Appt("0x8208", "0x001F", Quote(evil)), Keywords({"b;c,d:e\\f\r\nEND:VEVENT", "plain"}), Text("0x1000001F", evil),
         Appt("0x820D", "0x0040", Time("2024-05-01T12:00:00Z"))},
        {Attachment(0, 1, evil, "text/plain\r\nX-EVIL:1", "data")},
        {Recipient(0, {Prop("0x0C150003", "1"), Text("0x3001001F", evil), Text("0x3003001F", "r@x.example\r\nX-EVIL:2")})}));
    ASSERT_EQ(result, 0);
    // Looks for X-EVIL at the start of a line. The characters may still appear within an address
    // or after a fold, where a space follows the CRLF, without forming a property.
    EXPECT_EQ(event.find("\r\nX-EVIL"), std::string::npos) << event;
    EXPECT_EQ(event.find("\r\nSUMMARY:x"), std::string::npos) << event;
    const std::vector<Values> events = ReadBoth(event, 1);
    ASSERT_EQ(events.size(), 1u);
    const Values& v = events[0];
    EXPECT_EQ(Get(v, "SUMMARY"), read);
    EXPECT_EQ(Get(v, "LOCATION"), read);
    EXPECT_EQ(Get(v, "DESCRIPTION"), read);
    // (libical does not split a list after a DQUOTE, so the list's entries hold none.)
    EXPECT_EQ(categories, V({"b;c,d:e\\f\nEND:VEVENT|plain"}));
    // The line break inside the address is dropped and the rest stays attached to it, so the
    // injected text ends up as part of the address.
    EXPECT_EQ(Get(v, "ORGANIZER"), "MAILTO:o@x.exampleX-EVIL:1 CN=" + param);
    EXPECT_EQ(Get(v, "ATTENDEE"), "MAILTO:r@x.exampleX-EVIL:2 CN=" + param + " ROLE=REQ-PARTICIPANT RSVP=TRUE");
    const std::string attach = Get(v, "ATTACH");
    const std::string name = " X-FILENAME=" + param;
    // Compares the end of the value alone, as the data and other parameters come before the file
    // name. The size is checked first because the subtraction is unsigned and would wrap for a
    // shorter value.
    EXPECT_TRUE(attach.size() > name.size() && attach.compare(attach.size() - name.size(), name.size(), name) == 0)
        << attach << "\n" << event;
}

// Each case makes one read fail during the conversion. The converter must then return 2 and leave
// the stream empty, so that a caller never gets an appointment lacking its body or an attachment.
TEST_F(MAPIToICS, AppointmentsThatCannotBeReadWholeFailWithNothingWritten)
{
    // The message has both a body and an attachment with data, so that each fault below has
    // something to strike.
    const std::string json = Message({Text("0x0037001F", "s"), Text("0x1000001F", "body")},
                                     {Attachment(0, 1, "a.txt", "text/plain", "AAA")});
    struct Case {
        const char* name;
        std::function<void(mapisim::Faults&)> fault;
    };
    const std::vector<Case> cases = {
        {"no property array", [](mapisim::Faults& f) { f.getPropsNullArray = MAPI_E_CALL_FAILED; }},
        {"the body does not open", [](mapisim::Faults& f) { f.openProperty = {PR_BODY_W, MAPI_E_NO_ACCESS}; }},
        {"an attachment's data does not open",
         [](mapisim::Faults& f) { f.openProperty = {PR_ATTACH_DATA_BIN, MAPI_E_NO_ACCESS}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Loaded anew for each case and before the fault is set, so the fault hits the conversion
        // and not the loading.
        Ref<IMessage> message(mapisim::LoadMessage(store, json, error));
        ASSERT_TRUE(message.get()) << error;
        c.fault(provider.faults());
        MAPIToICSConverter converter(0);
        std::ostringstream out;
        EXPECT_EQ(converter.Convert(out, nullptr, message.get()), 2);
        EXPECT_EQ(out.str(), "");
        // Clears the fault so that the next case meets its own alone. The checks after the fault
        // is set do not end the test, so this line is reached even when one of them fails.
        provider.faults() = {};
    }
}

}  // namespace mapisimtest::icstest
