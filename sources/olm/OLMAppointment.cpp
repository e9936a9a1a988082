/*
 * Reads one calendar event out of its XML element. The constructor settles the event's zone, and
 * the getters find child elements by number through the table of names below. ElementOfTag turns
 * property tags into the same numbers, so a read by tag and a read by number end at the same
 * child. Attendees are parsed once, on the first ask, while the other readers here go back to the
 * element on each call. The recurrence readers need the start and end as minutes of the day, so
 * they turn the instants into wall-clock time first.
 */
#include "sources/olm/OLMAppointment.h"

#include <cstdlib>
#include <iterator>
#include <utility>

#include "converters/recurrence/OPFRecurrenceReader.h"
#include "core/text/VCardText.h"
#include "core/time/TimeZoneCache.h"
#include "core/time/TimeZoneResolver.h"
#include "core/time/ZoneArithmetic.h"

namespace DraveneMIMEEngineCommon {

namespace {

// An archive names the same few zones on thousands of appointments: the name's id is
// remembered by the resolver and the zone copied from the shared one, where each appointment
// searched the Windows zone table and read ICU's zone data again.
std::unique_ptr<icu::TimeZone> OLMZoneForDisplayName(const std::string& displayName,
                                                     std::shared_ptr<const icu::TimeZone>& shared)
{
    if (displayName.empty())
        return nullptr;
    const std::string iana = Utilities::ResolveTimeZoneId(displayName);
    if (iana.empty())
        return nullptr;
    shared = Utilities::NamedTimeZone(iana);
    if (!shared)
        return nullptr;
    // clone() hands over a new object: the event owns its copy, while `shared` holds on to the one
    // common to all events that name the zone.
    return std::unique_ptr<icu::TimeZone>(shared->clone());
}

int OLMMinutesOfDay(int64_t wallClock)
{
    // The remainder keeps the sign of the dividend, so a time before 1970 needs the correction.
    // For -60 it is -60, then 86340, which is 23 hours and 59 minutes: 1439. Odd seconds are
    // dropped, and the result stays within 0 to 1439.
    int64_t secondsOfDay = wallClock % 86400;
    if (secondsOfDay < 0)
        secondsOfDay += 86400;
    return static_cast<int>(secondsOfDay / 3600 * 60 + secondsOfDay % 3600 / 60);
}

namespace eventelements {

// The event's elements by number: what GetTagElement answers and the readers below read.
enum Element : int {
    // Each value is the index of its name in kElementNames, so both lists must keep the same
    // order, and a new element goes into both at the same place.
    kSummary, kOrganizer, kModDate, kFreeBusyStatus, kLocation, kStartTime, kEndTime, kIsAllDayEvent, kIsRecurring,
    kTimeZone, kReminderDelta, kHasReminder, kIsPrivate, kCategoryList, kDescriptionPlain, kRecurrenceId, kUUID,
    kRecurrence, kAttendeeList, kElementCount
};

constexpr const char* kElementNames[] {
    "OPFCalendarEventCopySummary",        "OPFCalendarEventCopyOrganizer",     "OPFCalendarEventCopyModDate",
    "OPFCalendarEventCopyFreeBusyStatus", "OPFCalendarEventCopyLocation",      "OPFCalendarEventCopyStartTime",
    "OPFCalendarEventCopyEndTime",        "OPFCalendarEventGetIsAllDayEvent",  "OPFCalendarEventIsRecurring",
    "OPFCalendarEventCopyTimeZone",       "OPFCalendarEventCopyReminderDelta", "OPFCalendarEventGetHasReminder",
    "OPFCalendarEventGetIsPrivate",       "OPFCalendarEventCopyCategoryList",  "OPFCalendarEventCopyDescriptionPlain",
    "OPFCalendarEventCopyRecurrenceId",   "OPFCalendarEventCopyUUID",          "OPFCalendarEventCopyRecurrence",
    "OPFCalendarEventCopyAttendeeList"};
// This compares the counts only. Two names swapped in the table would still compile and make the
// getters read each other's element.
static_assert(std::size(kElementNames) == kElementCount);
static_assert(std::size(kElementNames) <= OLMElementNames::kMostNames);

}  // namespace eventelements

const OLMElementNames& AppointmentElementNames()
{
    using namespace eventelements;
    // Built once, even when several threads make the first call, and alive until the program ends,
    // so the address given to each event's base stays valid.
    static const OLMElementNames names(kElementNames, kElementCount);
    return names;
}

}  // namespace

OLMAppointment::OLMAppointment(pugi::xml_node element, std::shared_ptr<pugi::xml_document> document)
    : IXMLPropertyContainer(element, &AppointmentElementNames()), document_(std::move(document))
{
    // The tests look for the element, not for its text: when the first one is present but empty or
    // names an unknown zone, the start and end zones are not tried and the event falls back to
    // UTC.
    pugi::xml_node zone = node.child("OPFCalendarEventCopyTimeZone");
    if (!zone)
        zone = node.child("OPFCalendarEventCopyStartTimeZone");
    if (!zone)
        zone = node.child("OPFCalendarEventCopyEndTimeZone");
    if (zone)
        timeZone_ = OLMZoneForDisplayName(zone.child_value(), sharedZone_);
    // Must be noted before the fallback below, after which timeZone_ is set in either case.
    ownTimeZone_ = timeZone_ != nullptr;
    // UTC rather than the machine's zone: the same archive converts alike on every machine.
    if (!timeZone_)
        timeZone_.reset(icu::TimeZone::createTimeZone("UTC"));
}

int OLMAppointment::GetTagElement(uint32_t tag)
{
    return ElementOfTag(tag);
}

int OLMAppointment::ElementOfTag(uint32_t tag)
{
    using namespace eventelements;
    // A tag may be a bare id or an id with its MAPI type in the low 16 bits: 0x0037001F is id
    // 0x0037 with type 0x001F. Only the forms listed here match, so 0x0060 alone gives -1.
    switch (tag) {
    case 0x0037:
    case 0x0037001F: return kSummary;
    case 0x0C1F:
    case 0x0C1F001F: return kOrganizer;
    case 0x3008:
    case 0x30080040: return kModDate;
    case 0x8205: return kFreeBusyStatus;
    case 0x8208: return kLocation;
    case 0x820D:
    case 0x00600040: return kStartTime;
    case 0x820E:
    case 0x00610040: return kEndTime;
    case 0x8215: return kIsAllDayEvent;
    case 0x8223: return kIsRecurring;
    case 0x8234: return kTimeZone;
    case 0x8501: return kReminderDelta;
    case 0x8503: return kHasReminder;
    case 0x8506: return kIsPrivate;
    default: return -1;
    }
}

uint64_t OLMAppointment::ListAndTextElements()
{
    using namespace eventelements;
    // kCategoryList is 13, for example, so its bit is 1 << 13, or 8192. The set has to follow the
    // readers it stands for when one of them starts to use another element.
    return OLMElementBits({kCategoryList, kAttendeeList, kDescriptionPlain, kRecurrenceId});
}

std::vector<std::string> OLMAppointment::GetCategories()
{
    using namespace eventelements;
    return ReadOLMCategories(Child(kCategoryList));
}

void OLMAppointment::GetDescriptionPlain(std::string& text)
{
    text = DescriptionPlainText();
}

void OLMAppointment::GetText(uint32_t tag, std::string& text, bool escapeForICalendar)
{
    // Cleared first, so that a property the event lacks cannot leave the caller's earlier text in
    // place.
    text.clear();
    if (GetString(tag, text) && escapeForICalendar)
        text = DraveneStringUtilities::FoldLongLines(text);
}

void OLMAppointment::GetRecurrenceId(std::string& text)
{
    text = RecurrenceIdText();
}

const char* OLMAppointment::DescriptionPlainText()
{
    using namespace eventelements;
    // pugixml answers "" for a missing child. The pointer leads into the document's own memory and
    // is good only while the document lives and this text is unchanged.
    return Child(kDescriptionPlain).child_value();
}

const char* OLMAppointment::RecurrenceIdText()
{
    using namespace eventelements;
    return Child(kRecurrenceId).child_value();
}

void OLMAppointment::GetUUID(std::string& text)
{
    using namespace eventelements;
    text = Child(kUUID).child_value();
}

bool OLMAppointment::GetRecurrenceMinutes(int& startMinutes, int& endMinutes)
{
    int64_t start = 0;
    int64_t end = 0;
    // Both times are needed. On failure the caller's two values are left as they were.
    if (!GetTime(0x00600040, start) || !GetTime(0x00610040, end))
        return false;
    startMinutes = OLMMinutesOfDay(Utilities::UTCToLocal(start, timeZone_.get(), true));
    endMinutes = OLMMinutesOfDay(Utilities::UTCToLocal(end, timeZone_.get(), true));
    return true;
}

std::shared_ptr<AppointmentRecurrencePatternStruct> OLMAppointment::GetRecurrencePattern(const icu::TimeZone* zone)
{
    using namespace eventelements;
    int startMinutes = 0;
    int endMinutes = 0;
    // The minutes come from the event's own zone even when `zone` names another one for the dates.
    // They are never negative, so the casts below lose nothing.
    if (!Child(kRecurrence) || !GetRecurrenceMinutes(startMinutes, endMinutes))
        return nullptr;
    return XMLToAppointmentRecurrencePatternStruct(node, uint32_t(startMinutes), uint32_t(endMinutes),
                                                   zone ? zone : timeZone_.get());
}

bool OLMAppointment::ReadRecurrencePattern(int64_t start, int64_t end, Utilities::ZoneClock* clock,
                                           AppointmentRecurrencePatternStruct& pattern,
                                           RecurrencePatternStruct& recurrencePattern)
{
    using namespace eventelements;
    // Without a clock the instant itself serves as wall-clock time, which makes the minutes UTC.
    const auto wallClock = [clock](int64_t instant) { return clock ? clock->WallClock(instant) : instant; };
    return ReadOPFRecurrence(Child(kRecurrence), uint32_t(OLMMinutesOfDay(wallClock(start))),
                             uint32_t(OLMMinutesOfDay(wallClock(end))), clock, pattern, recurrencePattern);
}

void OLMAppointment::BuildAttendees()
{
    using namespace eventelements;
    // A flag rather than a test for an empty list, so that an event without attendees is not
    // walked again on each call.
    if (attendeesRead_)
        return;
    attendeesRead_ = true;
    for (pugi::xml_node child = Child(kAttendeeList).first_child(); child;
         child = child.next_sibling("appointmentAttendee")) {
        const pugi::xml_attribute address = child.attribute("OPFCalendarAttendeeAddress");
        // Only a missing address attribute drops the attendee; one that is present but empty is
        // kept.
        if (!address)
            continue;
        OLMAppointmentAttendee attendee;
        attendee.address = address.value();
        // Attributes that are absent read as "", false and 0. The role follows from the type
        // alone: type 0 gives 0, type 2 gives 1.
        attendee.name = child.attribute("OPFCalendarAttendeeName").value();
        attendee.responseRequested = child.attribute("OPFCalendarAttendeeResponseRequested").as_bool();
        attendee.type = std::atoi(child.attribute("OPFCalendarAttendeeType").value());
        attendee.role = attendee.type != 0 ? 1 : 0;
        attendees_.push_back(std::move(attendee));
    }
}

std::vector<OLMAppointmentAttendee>::const_iterator OLMAppointment::AttendeesBegin()
{
    // Begin and end both make sure the list is built, so they may be called in either order, and
    // the second call does not disturb the first one's iterator.
    BuildAttendees();
    return attendees_.cbegin();
}

std::vector<OLMAppointmentAttendee>::const_iterator OLMAppointment::AttendeesEnd()
{
    BuildAttendees();
    return attendees_.cend();
}

}  // namespace DraveneMIMEEngineCommon
