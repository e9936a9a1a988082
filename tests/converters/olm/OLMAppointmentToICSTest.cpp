// Archive appointments as iCalendar VEVENTs: the line table, times in the event's own zone (UTC
// with "Z" without one), all-day dates and recurrence ids, attendees whose names hold quotes and
// line breaks, alarms only with a trigger, a series with its rule, and the whole calendar read by
// libical without errors.
#include <gtest/gtest.h>

#include <sstream>

#include "converters/olm/OLMConvertersRegistration.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/calendar/CalendarTestFile.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::calendar::EventLines;
using VelmoorTest::calendar::LineOf;

namespace {

// A zone is given as a display name, not an IANA id; the expected lines carry it as Europe/Berlin.
// The "UTC+01:00" in the text is not a fixed offset: in July 08:30Z must come out as 10:30, two
// hours ahead.
const std::string kBerlin =
    "<OPFCalendarEventCopyTimeZone>(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"
    "</OPFCalendarEventCopyTimeZone>";

// Wraps the body as the single appointment of a document, converts it through the registered hook
// and returns the text written. The body is spliced in as raw XML, so values must already be
// escaped; line breaks go in as &#13;&#10; because an XML parser turns a literal CR LF into a lone
// LF.
std::string Events(const std::string& body)
{
    // Runs on each call, several times in one process, so registering has to bear repetition.
    RegisterOLMConverters();
    const std::string text = "<appointments><appointment>" + body + "</appointment></appointments>";
    // pugi nodes are only handles into their document's memory, so the appointment is given shared
    // ownership of the document along with its node.
    auto document = std::make_shared<pugi::xml_document>();
    LoadOLMDocument(*document, text.data(), text.size());
    OLMAppointment appointment(document->child("appointments").child("appointment"), document);
    std::ostringstream out;
    // EXPECT rather than ASSERT, since gtest's fatal checks cannot be used in a function that
    // returns a value. After a failure the text is still returned and the caller's checks run on
    // it.
    EXPECT_EQ(GetOLMConversionHooks().appointmentToICS(out, appointment, true, 3, nullptr, nullptr), 0);
    return out.str();
}

}  // namespace

TEST(OLMAppointmentToICSTest, LineTableZonesAndEscaping)
{
    // In the all-day case 22:00Z on 30 June is midnight of 1 July in Berlin, so the day must be
    // taken after moving to the zone; the end, 2 July, is exclusive. A modification time of
    // 10:00+02:00 becomes 08:00Z and also serves as DTSTAMP. A line break turns into \n in the
    // summary but is dropped from an attendee's name, where double quotes become single ones. A
    // reminder of 900 seconds gives -PT15M, and a reminder without a delta gives no alarm.
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> lines;   // each must be present
        std::vector<std::string> absent;  // no line may start with these
    } cases[] = {
        {"own zone", kBerlin + "<OPFCalendarEventCopyUUID>abc</OPFCalendarEventCopyUUID>"
                               "<OPFCalendarEventCopyStartTime>2021-07-01T08:30:00Z</OPFCalendarEventCopyStartTime>"
                               "<OPFCalendarEventCopyEndTime>2021-07-01T09:45:00Z</OPFCalendarEventCopyEndTime>"
                               "<OPFCalendarEventCopyModDate>2021-06-01T10:00:00+02:00</OPFCalendarEventCopyModDate>",
         {"UID:abc", "X-ENTOURAGE_UUID:abc", "DTSTART;TZID=Europe/Berlin:20210701T103000",
          "DTEND;TZID=Europe/Berlin:20210701T114500", "LAST-MODIFIED:20210601T080000Z",
          "DTSTAMP:20210601T080000Z"},
         {"PRIORITY", "BEGIN:VALARM"}},
        {"no zone: UTC", "<OPFCalendarEventCopyStartTime>2021-07-01T08:30:00Z</OPFCalendarEventCopyStartTime>",
         {"DTSTART:20210701T083000Z"}, {"DTEND"}},
        {"all day", kBerlin + "<OPFCalendarEventGetIsAllDayEvent>1</OPFCalendarEventGetIsAllDayEvent>"
                              "<OPFCalendarEventCopyStartTime>2021-06-30T22:00:00Z</OPFCalendarEventCopyStartTime>"
                              "<OPFCalendarEventCopyEndTime>2021-07-01T22:00:00Z</OPFCalendarEventCopyEndTime>"
                              "<OPFCalendarEventCopyRecurrenceId>2021-06-30T22:00:00Z"
                              "</OPFCalendarEventCopyRecurrenceId>",
         {"DTSTART;VALUE=DATE:20210701", "DTEND;VALUE=DATE:20210702", "RECURRENCE-ID;VALUE=DATE:20210701"}, {}},
        {"attendees and text",
         "<OPFCalendarEventCopySummary>A, B; C&#13;&#10;BEGIN:VALARM</OPFCalendarEventCopySummary>"
         "<OPFCalendarEventCopyAttendeeList>"
         "<appointmentAttendee OPFCalendarAttendeeAddress=\"r@example.com\" "
         "OPFCalendarAttendeeName=\"Ann &quot;A&quot;&#13;&#10;X-EVIL:1\" OPFCalendarAttendeeType=\"2\" "
         "OPFCalendarAttendeeResponseRequested=\"1\"/></OPFCalendarEventCopyAttendeeList>"
         "<OPFCalendarEventGetHasReminder>1</OPFCalendarEventGetHasReminder>",
         {"SUMMARY:A\\, B\\; C\\nBEGIN:VALARM",
          "ATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"Ann 'A'X-EVIL:1\";RSVP=TRUE;CUTYPE=RESOURCE:MAILTO:r@example.com"},
         {"X-EVIL", "BEGIN:VALARM", "TRIGGER"}},
        {"reminder", "<OPFCalendarEventGetHasReminder>1</OPFCalendarEventGetHasReminder>"
                     "<OPFCalendarEventCopyReminderDelta>900</OPFCalendarEventCopyReminderDelta>",
         {"BEGIN:VALARM", "TRIGGER:-PT15M", "ACTION:DISPLAY", "END:VALARM"}, {}},
    };
    for (const Case& c : cases) {
        const std::string text = Events(c.body);
        const auto events = EventLines(text);
        // Fatal, because events[0] is read below; a failure here also skips the remaining cases.
        ASSERT_EQ(events.size(), 1u) << c.what << "\n" << text;
        // Lines are compared whole but in any order, and further lines in the event do not fail
        // the case.
        for (const auto& line : c.lines)
            EXPECT_NE(std::find(events[0].begin(), events[0].end(), line), events[0].end())
                << c.what << ": " << line << "\n" << text;
        // An empty result from LineOf stands for no line with that prefix. "X-EVIL" may therefore
        // occur inside the attendee's line, but may not begin one.
        for (const auto& prefix : c.absent)
            EXPECT_EQ(LineOf(events[0], prefix), "") << c.what << ": " << prefix << "\n" << text;
        // Converts a second time from a fresh document: a random UID would differ here, even in
        // the cases that give no UUID of their own.
        EXPECT_EQ(text, Events(c.body)) << "the same event gives the same text";
        // The string checks look at chosen lines only; libical parses the event as a whole, and
        // the count of one shows that no value opened a second event.
        const auto reading = VelmoorTest::calendar::ReadWithLibical(VelmoorTest::calendar::WholeCalendar(text));
        EXPECT_EQ(reading.events, 1) << c.what;
        EXPECT_EQ(reading.errors, 0) << c.what << "\n" << text;
    }
}

// The fields most events lack, each alone beside a summary: an event without any of them passes
// over them at once, and one with any of them writes it.
TEST(OLMAppointmentToICSTest, EachRareFieldAloneIsWritten)
{
    // None of these events has a start time or a zone, so the recurrence id is a UTC date-time
    // here, not the bare date of the all-day case. The attendee has neither name nor response
    // flag: CN is left out, while RSVP=FALSE is still written.
    struct Case {
        std::string field, line;
    } cases[] = {
        {"<OPFCalendarEventGetIsPrivate>1</OPFCalendarEventGetIsPrivate>", "CLASS:PRIVATE"},
        {"<OPFCalendarEventCopyFreeBusyStatus>2</OPFCalendarEventCopyFreeBusyStatus>", "TRANSP:OPAQUE"},
        {"<OPFCalendarEventCopyCategoryList><category OPFCategoryCopyName=\"Red\"/></OPFCalendarEventCopyCategoryList>",
         "CATEGORIES:Red"},
        {"<OPFCalendarEventCopyOrganizer>o@example.com</OPFCalendarEventCopyOrganizer>",
         "ORGANIZER:MAILTO:o@example.com"},
        {"<OPFCalendarEventCopyAttendeeList><appointmentAttendee OPFCalendarAttendeeAddress=\"a@example.com\"/>"
         "</OPFCalendarEventCopyAttendeeList>",
         "ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=FALSE:MAILTO:a@example.com"},
        {"<OPFCalendarEventCopyDescriptionPlain>Agenda</OPFCalendarEventCopyDescriptionPlain>", "DESCRIPTION:Agenda"},
        {"<OPFCalendarEventCopyRecurrenceId>2021-06-30T22:00:00Z</OPFCalendarEventCopyRecurrenceId>",
         "RECURRENCE-ID:20210630T220000Z"},
    };
    for (const Case& c : cases) {
        // One rare field at a time: if the writer's early check forgot a field, an event with
        // several of them would get past it through another one and hide the gap.
        const std::string text = Events("<OPFCalendarEventCopySummary>S</OPFCalendarEventCopySummary>" + c.field);
        const auto events = EventLines(text);
        ASSERT_EQ(events.size(), 1u) << c.field << "\n" << text;
        EXPECT_NE(std::find(events[0].begin(), events[0].end(), c.line), events[0].end()) << c.field << "\n" << text;
    }
}

// A daily series with interval 2, bounded by an end date: the flags say it is neither endless nor
// numbered, so the occurrence count of 0 is no limit.
TEST(OLMAppointmentToICSTest, SeriesWriteTheirRule)
{
    const std::string text = Events(
        kBerlin +
        "<OPFCalendarEventCopyStartTime>2021-03-10T08:00:00Z</OPFCalendarEventCopyStartTime>"
        "<OPFCalendarEventCopyEndTime>2021-03-10T08:15:00Z</OPFCalendarEventCopyEndTime>"
        "<OPFCalendarEventIsRecurring>1</OPFCalendarEventIsRecurring>"
        "<OPFCalendarEventCopyRecurrence xml:space=\"preserve\">"
        "<OPFRecurrenceCopyEndDate>2021-06-30T00:00:00</OPFRecurrenceCopyEndDate>"
        "<OPFRecurrenceCopyStartDate>2021-03-10T00:00:00</OPFRecurrenceCopyStartDate>"
        "<OPFRecurrenceGetOccurenceCount>0</OPFRecurrenceGetOccurenceCount>"
        "<OPFRecurrenceHasEndDate>1</OPFRecurrenceHasEndDate><OPFRecurrenceIsNoEnd>0</OPFRecurrenceIsNoEnd>"
        "<OPFRecurrenceIsNumbered>0</OPFRecurrenceIsNumbered><OPFRecurrencePattern>"
        "<OPFRecurrencePatternType>OPFRecurrencePatternDaily</OPFRecurrencePatternType>"
        "<OPFRecurrencePatternInterval>2</OPFRecurrencePatternInterval>"
        "</OPFRecurrencePattern></OPFCalendarEventCopyRecurrence>");
    const auto events = EventLines(text);
    ASSERT_EQ(events.size(), 1u) << text;
    // rfind with position 0 matches only at the start, so this is a prefix test, and a missing
    // RRULE, returned as "", fails it. What follows the interval is not compared here; libical
    // only has to parse it without errors.
    EXPECT_EQ(LineOf(events[0], "RRULE:").rfind("RRULE:FREQ=DAILY;INTERVAL=2", 0), 0u) << text;
    const auto reading = VelmoorTest::calendar::ReadWithLibical(VelmoorTest::calendar::WholeCalendar(text));
    EXPECT_EQ(reading.errors, 0) << text;
}
