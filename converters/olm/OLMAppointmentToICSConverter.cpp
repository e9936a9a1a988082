#include "converters/olm/OLMAppointmentToICSConverter.h"


#include <charconv>
#include <optional>
#include <string_view>

#include "converters/calendar/EventLines.h"
#include "converters/contacts/CardText.h"
#include "converters/olm/OLMItemUID.h"
#include "core/log/Logger.h"
#include "core/text/ScratchText.h"
#include "core/text/StringConversions.h"
#include "core/text/TextWriter.h"
#include "core/time/ISO8601Instant.h"

namespace DraveneMIMEEngineCommon {

using namespace std::string_view_literals;
using DraveneStringUtilities::TextWriter;

namespace {

constexpr uint32_t kSummary = 0x0037001F;
constexpr uint32_t kOrganizer = 0x0C1F001F;
constexpr uint32_t kModified = 0x30080040;
constexpr uint32_t kBusyStatus = 0x8205;
constexpr uint32_t kLocation = 0x8208;
constexpr uint32_t kStart = 0x820D;
constexpr uint32_t kEnd = 0x820E;
constexpr uint32_t kAllDay = 0x8215;
constexpr uint32_t kRecurring = 0x8223;
constexpr uint32_t kReminderDelta = 0x8501;
constexpr uint32_t kHasReminder = 0x8503;
constexpr uint32_t kPrivate = 0x8506;

// By the element's number, found once per tag: each of an event's dozen reads went through the
// kind's look-up of its tag.
template <uint32_t Tag>
int Element()
{
    static const int element = OLMAppointment::ElementOfTag(Tag);
    return element;
}

template <uint32_t Tag>
std::string_view Raw(OLMAppointment& appointment)
{
    return appointment.RawTextOf(Element<Tag>());
}

// The TZID value and the clock of an event's zone. The events that name one zone share one zone
// object: the last one is held with its value and its clock, and an event of the same zone takes
// them without the comparison of zone rules a lookup by the zone itself makes.
struct SharedZoneState {
    std::shared_ptr<const icu::TimeZone> zone;
    std::string parameter;
    std::string seriesZoneId;
    std::optional<Utilities::ZoneClock> clock;
};

SharedZoneState& StateOf(const std::shared_ptr<const icu::TimeZone>& shared)
{
    thread_local SharedZoneState last;
    if (last.zone != shared) {
        last.parameter = EventZoneParameter(*shared);
        last.seriesZoneId = RecurrenceZoneId(*shared);
        last.clock.emplace(*shared);
        last.zone = shared;
    }
    return last;
}

}  // namespace

int OLMAppointmentToICSConverter::Convert(std::ostream& out, OLMAppointment& appointment, CancelPtr,
                                          LoggerPtr logger)
{
    logger_ = std::move(logger);
    // The UID first, by a search: an event without one of its own is hashed, and the hash's walk
    // files its children for the reads below.
    appointment.GetUUID(uid_);
    if (uid_.empty()) {
        // The same event gives the same UID on every run: backups compare items by content.
        AppendOLMItemUID(uid_, appointment);
    } else {
        appointment.PrepareForManyReads();
    }
    zone_ = appointment.HasOwnTimeZone() ? appointment.GetTimeZone() : nullptr;
    clock_ = nullptr;
    zoneParameter_ = {};
    seriesZoneId_ = {};
    if (zone_) {
        if (const std::shared_ptr<const icu::TimeZone>& shared = appointment.GetSharedTimeZone()) {
            SharedZoneState& state = StateOf(shared);
            zoneParameter_ = state.parameter;
            seriesZoneId_ = state.seriesZoneId;
            clock_ = &*state.clock;
        } else {
            ownZoneParameter_ = EventZoneParameter(*zone_);
            ownSeriesZoneId_ = RecurrenceZoneId(*zone_);
            zoneParameter_ = ownZoneParameter_;
            seriesZoneId_ = ownSeriesZoneId_;
            clock_ = &ownClock_.emplace(*zone_);
        }
    }
    if (!zone_ && logger_)
        logger_->Log(u"[Info] The event names no known time zone; its times are written in UTC.", true, true);
    TextWriter text;
    const auto occurrences = WriteEvent(text, appointment, nullptr);
    if (occurrences)
        for (const RepeatInformation_& occurrence : *occurrences)
            WriteEvent(text, appointment, &occurrence);
    out.write(text.Text().data(), static_cast<std::streamsize>(text.Size()));
    return out ? 0 : 2;
}

std::shared_ptr<RepeatInformationList> OLMAppointmentToICSConverter::WriteEvent(TextWriter& text,
                                                                                 OLMAppointment& appointment,
                                                                                 const RepeatInformation_* occurrence)
{
    bool allDay = false;
    appointment.GetBoolOf(Element<kAllDay>(), allDay);
    text.Append("BEGIN:VEVENT\r\nUID:"sv);
    const size_t uidAt = text.Size();
    AppendCardTextValue(text, uid_);
    const size_t uidLength = text.Size() - uidAt;
    text.Append("\r\nX-ENTOURAGE_UUID:"sv);
    text.AppendOwn(uidAt, uidLength);
    int64_t time = 0;
    const std::string_view modified = Raw<kModified>(appointment);
    char modifiedUTC[Utilities::kPlainFormAsBasicUTCLength];
    if (!modified.empty() && Utilities::WritePlainFormAsBasicUTC(modified.data(), modified.size(), modifiedUTC)) {
        // The form of nearly every archive's dates: its digits put in place, without the instant
        // made and written out again.
        text.Append("\r\nLAST-MODIFIED:"sv);
        text.Append(modifiedUTC, sizeof modifiedUTC);
        text.Append("\r\nDTSTAMP:"sv);
        text.Append(modifiedUTC, sizeof modifiedUTC);
    } else if (appointment.GetTimeOf(Element<kModified>(), time)) {
        constexpr std::string_view kModifiedHead = "\r\nLAST-MODIFIED";
        const size_t valueAt = text.Size() + kModifiedHead.size();
        AppendEventTimeLine(text, "LAST-MODIFIED", time, nullptr, false, {});
        // The same UTC value again (from its colon on), copied rather than made a second time.
        const size_t valueLength = text.Size() - valueAt;
        text.Append("\r\nDTSTAMP"sv);
        text.AppendOwn(valueAt, valueLength);
    }
    int64_t start = 0, end = 0;
    const bool hasStart =
        occurrence ? (start = occurrence->Start, true) : appointment.GetTimeOf(Element<kStart>(), start);
    const bool hasEnd = occurrence ? (end = occurrence->End, true) : appointment.GetTimeOf(Element<kEnd>(), end);
    if (hasStart)
        AppendTimeLine(text, "DTSTART", start, allDay);
    if (hasEnd)
        AppendTimeLine(text, "DTEND", end, allDay);
    // The fields from here to the recurrence that most events lack, by element bit: an event that
    // has none of them passes over their reads, which cost as much as a line written.
    static const uint64_t rareFields =
        OLMAppointment::ListAndTextElements() |
        OLMElementBits({Element<kPrivate>(), Element<kBusyStatus>(), Element<kOrganizer>()});
    const bool anyRare = !appointment.FiledNoneOfElements(rareFields);
    if (anyRare) {
        bool flag = false;
        if (appointment.GetBoolOf(Element<kPrivate>(), flag))
            flag ? text.Append("\r\nCLASS:PRIVATE"sv) : text.Append("\r\nCLASS:PUBLIC"sv);
        int32_t number = 0;
        if (appointment.GetLongOf(Element<kBusyStatus>(), number))
            number != 0 ? text.Append("\r\nTRANSP:OPAQUE"sv) : text.Append("\r\nTRANSP:TRANSPARENT"sv);
        if (const auto categories = appointment.GetCategories(); !categories.empty()) {
            text.Append("\r\nCATEGORIES:"sv);
            AppendCardTextList(text, categories);
        }
    }
    if (const std::string_view summary = Raw<kSummary>(appointment); !summary.empty()) {
        text.Append("\r\nSUMMARY:"sv);
        AppendCardTextValue(text, summary);
    }
    if (anyRare) {
        if (const std::string_view organizer = Raw<kOrganizer>(appointment); !organizer.empty())
            text.Append("\r\nORGANIZER:MAILTO:" + CardParameterValue(organizer));
        WriteAttendees(text, appointment);
        if (const std::string_view description = appointment.DescriptionPlainText(); !description.empty()) {
            text.Append("\r\nDESCRIPTION:"sv);
            AppendCardTextValue(text, description);
        }
    }
    if (const std::string_view location = Raw<kLocation>(appointment); !location.empty()) {
        text.Append("\r\nLOCATION:"sv);
        AppendCardTextValue(text, location);
    }

    std::shared_ptr<RepeatInformationList> occurrences;
    if (occurrence) {
        AppendTimeLine(text, "RECURRENCE-ID", occurrence->OriginalStart, allDay);
    } else {
        const char* recurrenceId = anyRare ? appointment.RecurrenceIdText() : "";
        int64_t original = 0;
        if (*recurrenceId != '\0' && ParseOLMDateTime(recurrenceId, original))
            AppendTimeLine(text, "RECURRENCE-ID", original, allDay);
        bool recurring = false;
        if (appointment.GetBoolOf(Element<kRecurring>(), recurring) && recurring) {
            AppointmentRecurrencePatternStruct pattern;
            RecurrencePatternStruct recurrencePattern;
            if (hasStart && hasEnd &&
                appointment.ReadRecurrencePattern(start, end, clock_, pattern, recurrencePattern)) {
                text.AppendWritten([&](std::string& lines) {
                    occurrences = clock_ ? AppointmentRecurrencePatternToRRule(pattern, *clock_, seriesZoneId_, lines,
                                                                               false, allDay)
                                         : AppointmentRecurrencePatternToRRule(pattern, nullptr, lines, false, allDay);
                });
            } else if (logger_) {
                logger_->Log(u"[Info] The event's recurrence could not be read; it is written as a single event.",
                             true, true);
            }
        }
    }
    bool reminder = false;
    int32_t delta = 0;
    // A VALARM needs a TRIGGER: a reminder without its delta is not written.
    if (appointment.GetBoolOf(Element<kHasReminder>(), reminder) && reminder &&
        appointment.GetLongOf(Element<kReminderDelta>(), delta)) {
        // Appended piece by piece: most events have a reminder, and a chain of temporaries each
        // copied the line so far.
        text.Append("\r\nBEGIN:VALARM\r\nX-WR-ALARMUID:"sv);
        AppendCardStableUID(text, uid_, "/alarm");
        text.Append("\r\nTRIGGER:-PT"sv);
        // As long as the quick copy of a piece reads.
        char minutes[32];
        const char* minutesEnd = std::to_chars(minutes, minutes + sizeof minutes, delta / 60).ptr;
        text.Append(minutes, static_cast<size_t>(minutesEnd - minutes));
        text.Append("M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM"sv);
    }
    text.Append("\r\nEND:VEVENT\r\n"sv);
    return occurrences;
}

void OLMAppointmentToICSConverter::AppendTimeLine(TextWriter& text, std::string_view name, int64_t time, bool allDay)
{
    if (clock_)
        AppendEventTimeLine(text, name, time, *clock_, allDay, zoneParameter_);
    else
        AppendEventTimeLine(text, name, time, nullptr, allDay, {});
}

void OLMAppointmentToICSConverter::WriteAttendees(TextWriter& text, OLMAppointment& appointment)
{
    for (auto it = appointment.AttendeesBegin(); it != appointment.AttendeesEnd(); ++it) {
        text.Append("\r\nATTENDEE"sv);
        it->type == 1 ? text.Append(";ROLE=OPT-PARTICIPANT"sv) : text.Append(";ROLE=REQ-PARTICIPANT"sv);
        if (const std::string name = CardParameterValue(it->name); !name.empty())
            text.Append(";CN=\"" + name + "\"");
        it->responseRequested ? text.Append(";RSVP=TRUE"sv) : text.Append(";RSVP=FALSE"sv);
        if (it->type != 0 && it->type != 1)
            text.Append(";CUTYPE=RESOURCE"sv);
        text.Append(":MAILTO:" + CardParameterValue(it->address));
    }
}

}  // namespace DraveneMIMEEngineCommon
