// One archive appointment as iCalendar VEVENTs (no VCALENDAR wrapper: the collecting store adds
// it with the VTIMEZONEs it needs). Times are written in the event's own zone with its TZID; an
// event without a zone of its own is written in UTC with "Z" and an "[Info]" line, so the text
// never depends on the machine. An all-day event writes DATE values (its RECURRENCE-ID too),
// LAST-MODIFIED and DTSTAMP are UTC. Every value passes through the shared card-text forms, so
// text from the archive never starts a content line or breaks a parameter.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "assets/Asset.h"
#include "converters/recurrence/RecurrenceLines.h"
#include "core/text/ScratchText.h"
#include "core/time/ZoneOffsets.h"
#include "sources/olm/OLMAppointment.h"

namespace DraveneStringUtilities {
class TextWriter;
}

namespace DraveneMIMEEngineCommon {

class OLMAppointmentToICSConverter {
public:
    virtual ~OLMAppointmentToICSConverter() = default;

    // 0 with the events written to `out`; nothing is written otherwise.
    virtual int Convert(std::ostream& out, OLMAppointment& appointment, CancelPtr cancel, LoggerPtr logger);

protected:
    // One VEVENT; for the series itself (no occurrence) the changed occurrences its recurrence
    // lines leave to further VEVENTs.
    std::shared_ptr<RepeatInformationList> WriteEvent(DraveneStringUtilities::TextWriter& text,
                                                      OLMAppointment& appointment,
                                                      const RepeatInformation_* occurrence);
    void WriteAttendees(DraveneStringUtilities::TextWriter& text, OLMAppointment& appointment);
    // A time line in the event's zone (UTC without one).
    void AppendTimeLine(DraveneStringUtilities::TextWriter& text, std::string_view name, int64_t time, bool allDay);

    const icu::TimeZone* zone_ = nullptr;  // null: UTC
    // Of zone_, empty or null without it: its TZID value, the TZID of its series (RecurrenceZoneId)
    // and its clock, kept for the zone that the events of one name share, or else made for the
    // event alone in the own* members.
    std::string_view zoneParameter_;
    std::string_view seriesZoneId_;
    Utilities::ZoneClock* clock_ = nullptr;
    std::string ownZoneParameter_;
    std::string ownSeriesZoneId_;
    std::optional<Utilities::ZoneClock> ownClock_;
    // The thread's buffer rather than a new one for each converted event.
    DraveneStringUtilities::ScratchText uidLease_;
    std::string& uid_ = uidLease_.Text();
    LoggerPtr logger_;
};

}  // namespace DraveneMIMEEngineCommon
