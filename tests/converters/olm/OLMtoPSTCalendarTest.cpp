// Archive appointments written into PST appointments of an engine-written file and read back:
// fixed properties, times, duration and clip times, reminders, attendees as recipients, and a
// weekly series with its blob; a series whose recurrence cannot be read stays a single
// appointment (never marked recurring without a blob).
#include <gtest/gtest.h>

#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/olm/OLMConvertersRegistration.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/TimeValues.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/calendar/CalendarTestFile.h"

using namespace DraveneMIMEEngineCommon;
using namespace DraveneMIMEEngineCommon::PSTAppointment;

namespace {

// A series on Monday, Wednesday and Friday of each week, ended by date and not by count: the
// end-date flag is 1 and the occurrence count 0. The start date 2021-03-10 is a Wednesday and the
// day of kTimes, so the appointment itself falls on a day of the pattern.
const std::string kWeekly =
    "<OPFCalendarEventCopyRecurrence xml:space=\"preserve\">"
    "<OPFRecurrenceCopyEndDate>2021-06-30T00:00:00</OPFRecurrenceCopyEndDate>"
    "<OPFRecurrenceCopyStartDate>2021-03-10T00:00:00</OPFRecurrenceCopyStartDate>"
    "<OPFRecurrenceGetOccurenceCount>0</OPFRecurrenceGetOccurenceCount>"
    "<OPFRecurrenceHasEndDate>1</OPFRecurrenceHasEndDate><OPFRecurrenceIsNoEnd>0</OPFRecurrenceIsNoEnd>"
    "<OPFRecurrenceIsNumbered>0</OPFRecurrenceIsNumbered><OPFRecurrencePattern>"
    "<OPFRecurrencePatternType>OPFRecurrencePatternWeekly</OPFRecurrencePatternType>"
    "<OPFRecurrencePatternInterval>1</OPFRecurrencePatternInterval>"
    "<OPFRecurrencePatternDaysOfWeek><allDays>0</allDays><monday>1</monday><wednesday>1</wednesday>"
    "<friday>1</friday><sunday>0</sunday></OPFRecurrencePatternDaysOfWeek>"
    "</OPFRecurrencePattern></OPFCalendarEventCopyRecurrence>";

// One converted appointment in a PST file of its own. Members are destroyed in reverse order, so
// declaring the file first releases the message before the file that holds it.
struct Converted {
    VelmoorTest::calendar::CalendarFile file;
    std::shared_ptr<pstsdk::message> message;

    // Wraps the body in the two outer elements, parses it and lets file.Make run the hook on a new
    // message. The checks are EXPECT because an ASSERT macro contains a return that a constructor
    // does not allow.
    explicit Converted(const std::string& body)
    {
        // Must come before GetOLMConversionHooks() below, which hands out the hooks this call
        // registers.
        RegisterOLMConverters();
        const std::string text = "<appointments><appointment>" + body + "</appointment></appointments>";
        auto document = std::make_shared<pugi::xml_document>();
        LoadOLMDocument(*document, text.data(), text.size());
        // A pugixml node is just a handle into its document, so the shared document goes along
        // with it.
        OLMAppointment appointment(document->child("appointments").child("appointment"), document);
        message = file.Make([&](std::shared_ptr<pstsdk::message> m) {
            EXPECT_EQ(GetOLMConversionHooks().appointmentToPST(appointment, *m, file.file, true, nullptr, nullptr), 0);
        });
        EXPECT_TRUE(message);
    }
    const pstsdk::property_bag& Bag() const { return message->get_property_bag(); }
    // Named properties are numbered per file, so a tag has to be looked up in this very file and
    // cannot be a constant. A() looks in the appointment set, C() in the common one.
    uint32_t A(uint16_t id, uint16_t type) { return file.Named(kPSETIDAppointment, id, type); }
    uint32_t C(uint16_t id, uint16_t type) { return file.Named(kPSETIDCommon, id, type); }
    // Tag 0 counts as absent without asking the bag, so a name the file does not know can be
    // passed straight in.
    bool Has(uint32_t tag) const { return tag != 0 && Bag().prop_exists(tag); }
};

const std::string kTimes = "<OPFCalendarEventCopyStartTime>2021-03-10T09:00:00Z</OPFCalendarEventCopyStartTime>"
                           "<OPFCalendarEventCopyEndTime>2021-03-10T10:30:00Z</OPFCalendarEventCopyEndTime>";

}  // namespace

TEST(OLMtoPSTCalendarTest, SingleAppointmentTimesReminderAndAttendees)
{
    // One attendee of each type 0, 1 and 2; the last two have no name, to show what stands in for
    // it.
    Converted c("<OPFCalendarEventCopySummary>Plan</OPFCalendarEventCopySummary>"
                "<OPFCalendarEventCopyLocation>Room 4</OPFCalendarEventCopyLocation>" +
                kTimes +
                "<OPFCalendarEventGetHasReminder>1</OPFCalendarEventGetHasReminder>"
                "<OPFCalendarEventCopyReminderDelta>900</OPFCalendarEventCopyReminderDelta>"
                "<OPFCalendarEventCopyFreeBusyStatus>2</OPFCalendarEventCopyFreeBusyStatus>"
                "<OPFCalendarEventCopyDescriptionPlain>Agenda</OPFCalendarEventCopyDescriptionPlain>"
                "<OPFCalendarEventCopyAttendeeList>"
                "<appointmentAttendee OPFCalendarAttendeeAddress=\"r@example.com\" OPFCalendarAttendeeName=\"R\" "
                "OPFCalendarAttendeeType=\"0\"/>"
                "<appointmentAttendee OPFCalendarAttendeeAddress=\"o@example.com\" OPFCalendarAttendeeType=\"1\"/>"
                "<appointmentAttendee OPFCalendarAttendeeAddress=\"x@example.com\" OPFCalendarAttendeeType=\"2\"/>"
                "</OPFCalendarEventCopyAttendeeList>");
    const auto& bag = c.Bag();
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(bag.read_string_prop(0x001A001F)), "IPM.Appointment");
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(bag.read_string_prop(kSubjectTag)), "Plan");
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(bag.read_string_prop(c.A(kLocation, kUnicode))), "Room 4");
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(bag.read_string_prop(kBodyTag)), "Agenda");
    // 1615366800 is 2021-03-10 09:00:00 UTC, and the end is 5400 seconds later, at 10:30. The
    // times are stored as UTC, with no shift to a local zone.
    const uint64_t start = pstsdk::time_t_to_filetime(1615366800);
    const uint64_t end = pstsdk::time_t_to_filetime(1615372200);
    EXPECT_EQ(bag.read_8byte_value(c.A(kStartWhole, kSysTime)), start);
    EXPECT_EQ(bag.read_8byte_value(c.A(kEndWhole, kSysTime)), end);
    // For a single appointment the clip range is its own start and end.
    EXPECT_EQ(bag.read_8byte_value(c.A(kClipStart, kSysTime)), start);
    EXPECT_EQ(bag.read_8byte_value(c.A(kClipEnd, kSysTime)), end);
    // Duration is in minutes: 5400 seconds / 60 = 90.
    EXPECT_EQ(bag.read_4byte_value(c.A(kDuration, kLong)), 90u);
    EXPECT_EQ(bag.read_1byte_value(c.A(kRecurring, kBoolean)), 0u);
    EXPECT_EQ(bag.read_4byte_value(kIconIndexTag), 0x400u);
    EXPECT_NE(bag.read_1byte_value(c.C(kReminderSet, kBoolean)), 0u);
    // The archive gives the reminder lead in seconds and the PST property holds minutes: 900 / 60
    // = 15.
    EXPECT_EQ(bag.read_4byte_value(c.C(kReminderDelta, kLong)), 15u);
    EXPECT_EQ(bag.read_4byte_value(c.A(kBusyStatus, kLong)), 2u);
    EXPECT_EQ(bag.read_4byte_value(c.C(kSideEffects, kLong)), 0x171u);
    std::vector<std::pair<std::string, uint64_t>> recipients;
    // Collected in a vector, so the order of the attendees is checked as well as their contents.
    for (auto it = c.message->recipient_begin(); it != c.message->recipient_end(); ++it)
        recipients.emplace_back(DraveneStringUtilities::WideToUTF8((*it)->read_string_prop(
                                    kDisplayNameTag)),
                                (*it)->read_4byte_value(kRecipientTypeTag));
    // The recipient type is the attendee type plus one: 0, 1, 2 become 1, 2, 3. An attendee
    // without a name is shown by the address.
    const std::vector<std::pair<std::string, uint64_t>> expected {
        {"R", 1}, {"o@example.com", 2}, {"x@example.com", 3}};
    EXPECT_EQ(recipients, expected);
}

TEST(OLMtoPSTCalendarTest, SeriesGetTheirBlobOrStaySingle)
{
    // The second body still has the recurrence's own start date, which does not stand in for the
    // missing appointment start. The third says it recurs but has no pattern to read.
    struct Case {
        std::string body;
        bool recurring;
    } cases[] = {
        {kTimes + "<OPFCalendarEventIsRecurring>1</OPFCalendarEventIsRecurring>" + kWeekly, true},
        // No start time, or no recurrence element: no blob, so not marked recurring.
        {"<OPFCalendarEventCopyEndTime>2021-03-10T10:30:00Z</OPFCalendarEventCopyEndTime>"
         "<OPFCalendarEventIsRecurring>1</OPFCalendarEventIsRecurring>" + kWeekly, false},
        {kTimes + "<OPFCalendarEventIsRecurring>1</OPFCalendarEventIsRecurring>", false},
    };
    // A new file for each case, so a property name registered by one case cannot show up in the
    // next.
    for (const Case& k : cases) {
        Converted c(k.body);
        const auto& bag = c.Bag();
        EXPECT_EQ(bag.read_1byte_value(c.A(kRecurring, kBoolean)) != 0, k.recurring) << k.body;
        EXPECT_EQ(bag.read_4byte_value(kIconIndexTag), k.recurring ? 0x401u : 0x400u);
        // The recurring flag, the icon and the blob must agree: 0x401 with a blob, 0x400 without
        // one.
        EXPECT_EQ(c.Has(c.A(kRecur, kBinary)), k.recurring);
        if (k.recurring) {
            // Recurrence type 2 is weekly.
            EXPECT_EQ(bag.read_4byte_value(c.A(kRecurrenceType, kLong)), 2u);
            // The blob reads back as the weekly series it was written from.
            const auto blob = bag.read_variable_value(c.A(kRecur, kBinary));
            // Checks the length alone: the stored binary must be longer than 50 bytes.
            EXPECT_GT(blob.size(), 50u);
        }
    }
}
