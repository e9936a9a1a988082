// The VEVENT lines the appointment converters of Outlook items (PST and MAPI) write alike: times
// in the appointment's zone, and the subject and location a changed occurrence keeps in the
// recurrence blob.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/timezone.h>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "core/time/ZoneOffsets.h"

namespace DraveneStringUtilities {
class TextWriter;
}

namespace DraveneMIMEEngineCommon {

// The wall clock of an instant in the zone (UTC when null): "yyyyMMdd" or "yyyyMMddTHHmmss".
std::string EventWallClockText(int64_t time, const icu::TimeZone* zone, bool dateOnly);
void AppendEventWallClockText(std::string& text, int64_t time, const icu::TimeZone* zone, bool dateOnly);

// The zone's id as UTF-8.
std::string EventZoneId(const icu::TimeZone& zone);

// An instant as a property line (beginning with CR LF): a DATE for an all-day event, the zone's
// wall clock with its TZID, or UTC with "Z". An all-day time without a zone is the local midnight
// of some unknown zone, within twelve hours of the day's midnight in UTC.
std::string EventTimeLine(const char* name, int64_t time, const icu::TimeZone* zone, bool allDay);
// The same with the zone's TZID parameter value made beforehand (EventZoneParameter), for a
// writer that puts several times of one zone.
std::string EventTimeLine(const char* name, int64_t time, const icu::TimeZone* zone, bool allDay,
                          std::string_view zoneParameter);
std::string EventZoneParameter(const icu::TimeZone& zone);
// The same line appended to `text`.
void AppendEventTimeLine(std::string& text, const char* name, int64_t time, const icu::TimeZone* zone, bool allDay,
                         std::string_view zoneParameter);
// The same line in the zone of `clock`, for a writer that keeps one clock for the many times of
// a zone.
void AppendEventTimeLine(std::string& text, const char* name, int64_t time, Utilities::ZoneClock& clock, bool allDay,
                         std::string_view zoneParameter);
// Both lines for a writer of many short pieces.
void AppendEventTimeLine(DraveneStringUtilities::TextWriter& text, std::string_view name, int64_t time,
                         const icu::TimeZone* zone, bool allDay, std::string_view zoneParameter);
void AppendEventTimeLine(DraveneStringUtilities::TextWriter& text, std::string_view name, int64_t time,
                         Utilities::ZoneClock& clock, bool allDay, std::string_view zoneParameter);

// A media type as a parameter value: only a plain type/subtype token is written.
bool IsEventMediaToken(const std::string& type);

// The UTF-8 subject and location of the changed occurrence `index` of `pattern` where its records
// override them (the wide text of the extended record first, else the 8-bit one); `subject` and
// `location` stay as given otherwise.
void ExceptionSubjectAndLocation(const AppointmentRecurrencePatternStruct& pattern, size_t index, std::string& subject,
                                 std::string& location);

// Whether the changed occurrence `index` of `pattern` is all day: its own record's flag where it
// overrides the series' (an all-day day of a timed series, or the reverse), else `seriesAllDay`.
bool ExceptionAllDay(const AppointmentRecurrencePatternStruct& pattern, size_t index, bool seriesAllDay);

}  // namespace DraveneMIMEEngineCommon
