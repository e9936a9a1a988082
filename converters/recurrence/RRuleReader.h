// An iCalendar RRULE read into the recurrence structure of an Outlook appointment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "core/time/ZoneArgument.h"

namespace DraveneMIMEEngineCommon {

// `rule` is the RRULE value ("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10", any letter case); `start` and
// `end` the event's first occurrence (Unix seconds); `zone` the event's zone (its DTSTART TZID,
// else the caller's; null: UTC), in which the series' days and times of day are counted. Null,
// with a log line, for a rule the Outlook pattern cannot hold (HOURLY, BYSETPOS lists, an
// INTERVAL below 1, a COUNT that is not a number...): the caller then stores a single
// appointment. A series of any length is one: its end is counted by arithmetic on the pattern's
// steps, and one that reaches past 4500 ends there. Deleted dates are the caller's to add.
std::shared_ptr<AppointmentRecurrencePatternStruct> RRuleToAppointmentRecurrencePatternStruct(
    const std::string& rule, int64_t start, int64_t end, const icu::TimeZone* zone);

// The one rule whose occurrences are those of all `rules` together, when there is one: weekly or
// daily rules that differ in their days alone, without a COUNT (which counts each rule's own
// occurrences). Nothing for fewer than two rules or any other set.
std::optional<std::string> MergeRRules(const std::vector<std::string>& rules);

}  // namespace DraveneMIMEEngineCommon
