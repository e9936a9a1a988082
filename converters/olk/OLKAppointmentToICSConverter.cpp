/*
 * Turns one calendar event into the text of a VEVENT. Convert builds all of it in a string through
 * WriteEvent and writes to the stream once, so a missing record leaves the output untouched.
 * WriteEvent resolves the event's zone a single time; start, end, all-day dates and the recurrence
 * rule are then expressed in that zone, with null standing for UTC. Properties are appended with a
 * leading CR LF and no trailing one, so the next append starts a new line, and a text property
 * that comes out empty is taken back by cutting the string to its earlier length.
 */
#include "converters/olk/OLKAppointmentToICSConverter.h"

#include <pugixml.hpp>
#include <unicode/timezone.h>

#include "assets/mime/TextFormatConversions.h"
#include "converters/contacts/CardText.h"
#include "converters/olk/OPFRecurrenceWriter.h"
#include "converters/recurrence/OPFRecurrenceReader.h"
#include "converters/recurrence/RecurrenceLines.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/time/BasicDateTime.h"
#include "core/time/TimeZoneResolver.h"
#include "core/time/ZoneOffsets.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace olkics {

std::string ZoneId(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

// A zero raw offset alone does not make a zone UTC: Europe/London has one too, but its summer time
// calls for a TZID.
bool IsUTCZone(const icu::TimeZone* zone)
{
    return zone == nullptr || (zone->getRawOffset() == 0 && !zone->useDaylightTime());
}

// The zone wall clocks are shifted by: null for UTC and for a zone that keeps UTC's clock. Asking
// a zone whether it keeps summer time walks its rules, so each event asks once.
const icu::TimeZone* WallZone(const icu::TimeZone* zone)
{
    return IsUTCZone(zone) ? nullptr : zone;
}

// ICU counts in milliseconds while the event's times are seconds: a raw offset of 3600000 and a
// dst of 3600000 add 7200 to `time`. When the offsets cannot be had, the time stays unshifted.
int64_t ShiftedSeconds(int64_t time, const icu::TimeZone* wallZone)
{
    if (wallZone == nullptr)
        return time;
    int32_t raw = 0, dst = 0;
    return Utilities::ZoneOffsetAt(*wallZone, static_cast<UDate>(time) * 1000.0, raw, dst)
               ? time + (static_cast<int64_t>(raw) + dst) / 1000
               : time;
}

void AppendUTCProperty(std::string& out, const char* name, int64_t time)
{
    out += "\r\n";
    out += name;
    out += ':';
    Utilities::AppendBasicDateTime(out, time, false);
    out += 'Z';
}

// `zoneParameter` is the TZID value of `wallZone` (unused when that is null).
void AppendTimeProperty(std::string& out, const char* name, int64_t time, const icu::TimeZone* wallZone,
                        const std::string& zoneParameter, bool allDay)
{
    if (!allDay && wallZone == nullptr) {
        AppendUTCProperty(out, name, time);
        return;
    }
    out += "\r\n";
    out += name;
    if (allDay) {
        out += ";VALUE=DATE:";
    } else {
        out += ";TZID=";
        out += zoneParameter;
        out += ':';
    }
    // All-day dates need the shift too: midnight of 1 July in Berlin is 22:00 UTC on 30 June, and
    // the unshifted value would give the day before.
    Utilities::AppendBasicDateTime(out, ShiftedSeconds(time, wallZone), allDay);
}

// `name` and the escaped value of `wide`, or nothing when the value comes out empty.
void AppendTextLine(std::string& out, const char* name, const std::u16string& wide)
{
    // `name` brings its own CR LF, so cutting back to `mark` leaves neither an empty property nor
    // a blank line.
    const size_t mark = out.size();
    out += name;
    const size_t at = out.size();
    AppendCardTextValue(out, wide);
    if (out.size() == at)
        out.resize(mark);
}

}  // namespace olkics
}  // namespace

bool IsOLKUnknownTime(int64_t time)
{
    return time == 0 || time == 978307200 || time == -2082844800;
}

std::unique_ptr<icu::TimeZone> OLKEventZone(const std::string& zoneName)
{
    if (zoneName.empty())
        return nullptr;
    return Utilities::ResolveTimeZone(zoneName);
}

template <int V>
int OLKAppointmentToICSConverter<V>::Convert(std::ostream& output,
                                             const std::shared_ptr<olkintp::OLKCalenderEvent<V>>& event,
                                             const std::string& itemKey)
{
    if (!event)
        return 2;
    std::string text;
    WriteEvent(text, *event, itemKey);
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    // 2 also stands for a stream that failed on the write.
    return output ? 0 : 2;
}

template <int V>
void OLKAppointmentToICSConverter<V>::WriteEvent(std::string& out, const olkintp::OLKCalenderEvent<V>& event,
                                                 const std::string& itemKey)
{
    using namespace olkics;
    std::string zoneName;
    event.GetTimeZoneName(zoneName);
    // `wallZone` below points into `zone`, which must therefore live to the end of the method.
    const std::unique_ptr<icu::TimeZone> zone = OLKEventZone(zoneName);
    const icu::TimeZone* wallZone = WallZone(zone.get());
    const std::string zoneParameter = wallZone != nullptr ? CardParameterValue(ZoneId(*wallZone)) : std::string();
    const bool allDay = event.IsAllDayEvent();

    out += "BEGIN:VEVENT";
    std::string uid;
    if (!event.GetUID(uid) || uid.empty())
        uid = CardStableUID(itemKey);
    out += "\r\nUID:";
    AppendCardTextValue(out, uid);
    out += "\r\nX-ENTOURAGE_UUID:";
    AppendCardTextValue(out, uid);
    int64_t time = 0;
    if (event.GetCreationTime(time) && !IsOLKUnknownTime(time)) {
        AppendUTCProperty(out, "CREATED", time);
        AppendUTCProperty(out, "DTSTAMP", time);
    }
    if (event.GetLastModifiedTime(time) && !IsOLKUnknownTime(time))
        AppendUTCProperty(out, "LAST-MODIFIED", time);
    if (event.GetStartTime(time))
        AppendTimeProperty(out, "DTSTART", time, wallZone, zoneParameter, allDay);
    if (event.GetEndTime(time))
        AppendTimeProperty(out, "DTEND", time, wallZone, zoneParameter, allDay);
    out += "\r\nCLASS:PUBLIC";
    uint32_t transparency = 0;
    // Only the value 1 leaves the time free; any other status blocks it. Without a status no
    // TRANSP line is written.
    if (event.GetBusyStatus(transparency))
        out += transparency == 1 ? "\r\nTRANSP:TRANSPARENT" : "\r\nTRANSP:OPAQUE";
    out += "\r\nPRIORITY:";
    out += std::to_string(CardPriority(CardImportance::Normal));
    std::u16string wide;
    if (event.GetSubject(wide))
        AppendTextLine(out, "\r\nSUMMARY:", wide);
    WriteAttendees(out, event);
    WriteDescription(out, event);
    wide.clear();
    if (event.GetLocation(wide))
        AppendTextLine(out, "\r\nLOCATION:", wide);
    if (event.IsRecurring())
        WriteRecurrenceRules(out, event, zone.get(), allDay);
    uint32_t minutes = 0;
    // 15 minutes give TRIGGER:-PT15M, counted back from the event's start. The alarm's UID is made
    // from the event's, so it too is the same in a second conversion.
    if (event.GetReminderMinutes(minutes)) {
        out += "\r\nBEGIN:VALARM\r\nX-WR-ALARMUID:";
        out += CardStableUID(uid + "/alarm");
        out += "\r\nTRIGGER:-PT";
        out += std::to_string(minutes);
        out += "M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM";
    }
    out += "\r\nEND:VEVENT\r\n";
}

template <int V>
void OLKAppointmentToICSConverter<V>::WriteAttendees(std::string& out, const olkintp::OLKCalenderEvent<V>& event)
{
    const bool rsvp = event.IsResponseRequested();
    for (const auto& attendee : event.GetAttendees()) {
        if (!attendee)
            continue;
        const uint32_t type = olkintp::OLKAttendeeGetType<V>(*attendee);
        out += "\r\nATTENDEE";
        // Type 2 is a resource: it counts as a required participant here and gets CUTYPE=RESOURCE
        // further down. A type other than 0, 1 and 2 gets no ROLE.
        if (type == 0 || type == 2)
            out += ";ROLE=REQ-PARTICIPANT";
        else if (type == 1)
            out += ";ROLE=OPT-PARTICIPANT";
        // `mark` lies before the parameter and `at` after its opening quote: an unchanged size
        // means an empty name, and the whole CN is cut off again.
        const size_t mark = out.size();
        out += ";CN=\"";
        const size_t at = out.size();
        AppendCardParameterValue(out, DraveneStringUtilities::UTF16ToUTF8(olkintp::OLKAttendeeGetName<V>(*attendee)));
        if (out.size() == at)
            out.resize(mark);
        else
            out += '"';
        out += rsvp ? ";RSVP=TRUE" : ";RSVP=FALSE";
        if (type == 2)
            out += ";CUTYPE=RESOURCE";
        // An address is a URI: nothing in it may end the line.
        out += ":MAILTO:";
        AppendCardParameterValue(out, olkintp::OLKAttendeeGetAddress<V>(*attendee));
    }
}

template <int V>
void OLKAppointmentToICSConverter<V>::WriteDescription(std::string& out, const olkintp::OLKCalenderEvent<V>& event)
{
    std::u16string html;
    if (!event.GetDescription(html) || html.empty())
        return;
    std::string plain;
    if (!ConvertHTMLToPlainText(DraveneStringUtilities::UTF16ToUTF8(html), plain))
        return;
    const size_t mark = out.size();
    // The value starts on a continuation line. CR LF and a blank are a fold, which a reader
    // removes, so the text itself gains no blank.
    out += "\r\nDESCRIPTION:\r\n ";
    const size_t at = out.size();
    AppendCardTextValue(out, plain);
    if (out.size() == at)
        out.resize(mark);
}

template <int V>
void OLKAppointmentToICSConverter<V>::WriteRecurrenceRules(std::string& out, const olkintp::OLKCalenderEvent<V>& event,
                                                           const icu::TimeZone* zone, bool allDay)
{
    int64_t start = 0, end = 0;
    event.GetStartTime(start);
    event.GetEndTime(end);
    const icu::TimeZone* wallZone = olkics::WallZone(zone);
    // The double remainder keeps times before 1970 in range: -3600 plus 86400 is 82800, which is
    // minute 1380 (23:00). A single remainder would stay negative and wrap in the unsigned result.
    const auto minuteOfDay = [&](int64_t time) {
        const int64_t wall = olkics::ShiftedSeconds(time, wallZone);
        return static_cast<uint32_t>(((wall % 86400) + 86400) % 86400 / 60);
    };
    std::shared_ptr<AppointmentRecurrencePatternStruct> pattern;
    if (const auto rule = event.GetRecurrence()) {
        // The rule's zone is the event's, already resolved; the XML is only parsed again here, so
        // it is written in UTF-8.
        std::string xml;
        if (rule->data)
            xml = WriteOPFEventRecurrenceUTF8<V>(olkintp::OLKPropertyData(rule->data, false), zone, 0);
        pugi::xml_document document;
        // The text is the writer's own, elements holding digits, dates and fixed names: it is
        // parsed where it lies, without the references and white-space nodes it never holds.
        document.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_minimal, pugi::encoding_utf8);
        // The reader's null zone is the machine's: UTC stands in for an event without one.
        const icu::TimeZone* readZone = zone != nullptr ? zone : icu::TimeZone::getGMT();
        pattern = XMLToAppointmentRecurrencePatternStruct(document, minuteOfDay(start), minuteOfDay(end), readZone);
    }
    // Null for an event without a rule, or when the reader made no pattern of the XML. Returning
    // here keeps the rest of the VEVENT, only without a recurrence.
    if (!pattern) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: OLKAppointmentToICSConverter<V>::WriteRecurrenceRules - Empty recurrence pattern.\n");
        return;
    }
    // What the user loses is said where the default level shows it.
    DV_LOG(DraveneCommon::LogAlways,
           "%s [Info] Changed and deleted occurrences of an Outlook for Mac series are not carried over.\n");
    AppointmentRecurrencePatternToRRule(*pattern, zone != nullptr ? zone : icu::TimeZone::getGMT(), out, false, allDay);
}

// The member bodies stand in this source file, so a further value of V has to be instantiated here
// to link.
template class OLKAppointmentToICSConverter<0>;
template class OLKAppointmentToICSConverter<1>;

}  // namespace DraveneMIMEEngineCommon
