// The zone of an Outlook appointment from its two zone properties: the zone's description (a
// Windows display name) and its rule structure (bias and daylight rule, as Windows keeps them).
#pragma once

#include <memory>
#include <string>

#include <unicode/timezone.h>

namespace DraveneMIMEEngineCommon {

// The IANA zone the description names; failing that, the IANA zone whose offsets match the rule
// structure through a year (the city of a Windows zone first, by its display name); failing that,
// the rule structure's own zone, named by the description (no zone of the system's database has
// it: its writer adds its VTIMEZONE, OwnVTimeZone). Null for UTC and for a zone that is none of
// these (the event is then written in UTC, which keeps its instants).
std::unique_ptr<icu::TimeZone> AppointmentZone(const std::string& descriptionUTF8, const std::string& ruleBytes);

}  // namespace DraveneMIMEEngineCommon
