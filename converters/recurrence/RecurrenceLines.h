// The iCalendar recurrence lines (RRULE, EXDATE, and RDATE or the moved occurrences) of an
// appointment whose recurrence is held in an AppointmentRecurrencePatternStruct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "core/time/ZoneArgument.h"

namespace Utilities {
class ZoneClock;
}

namespace DraveneMIMEEngineCommon {

// One moved or changed occurrence, which the caller writes as a further VEVENT with a
// RECURRENCE-ID of `OriginalStart` and the subject, location and times of its exception records.
struct RepeatInformation_ {
    int64_t Start = 0;  // Unix seconds
    int64_t End = 0;
    int64_t OriginalStart = 0;
    size_t ExceptionIndex = 0;  // into ExceptionInfo and ExtendedException

    bool operator==(const RepeatInformation_&) const = default;
};

using RepeatInformationList = std::vector<RepeatInformation_>;

// Writes the recurrence lines, each beginning with CR LF, into `out`. `zone` is the zone whose
// wall clock the blob's minutes hold and in which the caller writes DTSTART (null: UTC); EXDATE
// values take DTSTART's form: a DATE for an all-day series, else a date-time with the zone's
// TZID (or in UTC with "Z" for UTC itself). With `writeRDates` the moved occurrences are written
// as an RDATE line; otherwise they are returned (null when there are none) and their original
// days get no EXDATE, because the caller overrides them. A pattern iCalendar cannot express
// (another calendar, an empty day mask, an interval of 0, an unknown kind) writes nothing,
// returns null and logs why: the caller then writes a single event.
std::shared_ptr<RepeatInformationList> AppointmentRecurrencePatternToRRule(
    const AppointmentRecurrencePatternStruct& pattern, const icu::TimeZone* zone, std::ostream& out,
    bool writeRDates, bool allDay = false);

// The same lines appended to `text`.
std::shared_ptr<RepeatInformationList> AppointmentRecurrencePatternToRRule(
    const AppointmentRecurrencePatternStruct& pattern, const icu::TimeZone* zone, std::string& text,
    bool writeRDates, bool allDay = false);

// The TZID the lines above write for times of `zone`; empty for UTC itself, whose times they write
// with "Z".
std::string RecurrenceZoneId(const icu::TimeZone& zone);

// The same lines in the zone of `clock` with its RecurrenceZoneId `tzid`, for a writer that keeps
// both for the many series of a zone.
std::shared_ptr<RepeatInformationList> AppointmentRecurrencePatternToRRule(
    const AppointmentRecurrencePatternStruct& pattern, Utilities::ZoneClock& clock, std::string_view tzid,
    std::string& text, bool writeRDates, bool allDay = false);

// The day codes ("SU" to "SA") of the bits set in `mask`, from 0x01 Sunday on, joined by ",".
void AppendRRuleDayList(uint32_t mask, std::string& text);

}  // namespace DraveneMIMEEngineCommon
