// The recurrence XML of Outlook for Mac events (written from the data folder's recurrence records
// and found inside OLM appointments) read into the recurrence structure of an Outlook appointment.
#pragma once

#include <cstdint>
#include <memory>

#include <pugixml.hpp>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "core/time/ZoneArgument.h"

namespace Utilities {
class ZoneClock;
}

namespace DraveneMIMEEngineCommon {

// `node`'s child "OPFCalendarEventCopyRecurrence" holds the recurrence; its dates are UTC
// instants, counted in the structure as wall-clock minutes of `zone` (null: the process default
// zone) with the offset in force at each instant. The start and end dates become their local days.
// The two minutes of the day are the event's start and end. Null, with a log line, when the node
// has no recurrence; the XML carries no exceptions, so the structure has none.
std::shared_ptr<AppointmentRecurrencePatternStruct> XMLToAppointmentRecurrencePatternStruct(
    const pugi::xml_node& node, uint32_t startMinuteOfDay, uint32_t endMinuteOfDay, const icu::TimeZone* zone);

// The same read of the recurrence element itself into structures the caller owns (a series is
// read for every recurring event), with its dates counted in the zone of `clock` (null: UTC);
// `pattern`'s RecurrencePattern points at `recurrencePattern` without owning it. False, with both
// as they were, when `recurrence` is null.
bool ReadOPFRecurrence(const pugi::xml_node& recurrence, uint32_t startMinuteOfDay, uint32_t endMinuteOfDay,
                       Utilities::ZoneClock* clock, AppointmentRecurrencePatternStruct& pattern,
                       RecurrencePatternStruct& recurrencePattern);

// The pattern alone; null when the node has no recurrence.
std::shared_ptr<RecurrencePatternStruct> XMLToRecurrencePatternStruct(const pugi::xml_node& node,
                                                                      const icu::TimeZone* zone);

}  // namespace DraveneMIMEEngineCommon
