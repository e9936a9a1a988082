// An Outlook for Mac calendar event as one iCalendar VEVENT (no VCALENDAR lines and no VTIMEZONE:
// whoever writes the whole file adds them). A recurring event carries its RRULE; the records hold
// no changed or deleted occurrences that could be read, so none are written.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "sources/olk/OLKCalendar.h"

namespace DraveneMIMEEngineCommon {

template <int V>
class OLKAppointmentToICSConverter {
public:
    // Writes the VEVENT, all or nothing; 0 on success, 2 when the record cannot be read.
    // `itemKey` makes the UID of an event that has none, so that a second conversion gives the
    // same text.
    int Convert(std::ostream& output, const std::shared_ptr<olkintp::OLKCalenderEvent<V>>& event,
                const std::string& itemKey = {});

    // The VEVENT appended to `out`.
    void WriteEvent(std::string& out, const olkintp::OLKCalenderEvent<V>& event, const std::string& itemKey);
    void WriteAttendees(std::string& out, const olkintp::OLKCalenderEvent<V>& event);
    void WriteDescription(std::string& out, const olkintp::OLKCalenderEvent<V>& event);
    // The RRULE (and EXDATE) lines in the event's zone; nothing, with a log line, when the event
    // has no rule or the rule no pattern.
    void WriteRecurrenceRules(std::string& out, const olkintp::OLKCalenderEvent<V>& event, const icu::TimeZone* zone,
                              bool allDay);
};

// The zone of an event's wall-clock values: its own zone name resolved, else UTC (null); never
// the machine's.
std::unique_ptr<icu::TimeZone> OLKEventZone(const std::string& zoneName);

// A time the records give when they hold no real one (0, the first second of 2001 or of 1904).
bool IsOLKUnknownTime(int64_t time);

}  // namespace DraveneMIMEEngineCommon
