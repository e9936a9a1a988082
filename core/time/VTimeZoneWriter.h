// VTIMEZONE components of iCalendar output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/time/ZoneArgument.h"

namespace Utilities {

// Writes ICU's VTIMEZONE of the zone for the time from 1970 on, ending in "\r\n". With a list
// of zone ids already written, a zone in the list is skipped (and counts as written) and a new
// one is added before it is built. False when ICU cannot build the component.
bool WriteVTimeZone(std::ostream& out, const icu::TimeZone& zone, std::vector<std::string>* written);

// The VTIMEZONE of a zone that no TZID names in the system's database (a zone an item brings
// rules of its own for, with an id of its own), for the item's text to carry before its events;
// empty for a zone the database has (AddMissingVTimeZones adds those) and when ICU cannot build
// the component.
std::string OwnVTimeZone(const icu::TimeZone& zone);

// `icalendarText` without its VTIMEZONE components whose TZID is among `ids` (zones a file being
// continued defines already). Nothing else of the text changes.
std::string WithoutVTimeZones(const std::string& icalendarText, const std::vector<std::string>& ids);

// The TZID parameter values of `icalendarText` in order of first use, and (in `defined`) the
// TZIDs its VTIMEZONE components define. Folded lines are read unfolded.
std::vector<std::string> UsedTimeZoneIds(const std::string& icalendarText, std::vector<std::string>* defined);

// `icalendarText` with one VTIMEZONE for each TZID that it uses and does not define, placed before
// its first VEVENT; a reader then needs no zone database of its own to place the times. A TZID
// may be an IANA id, a Windows id or a Windows display name; one that names no zone gets no
// component. `alreadyDefined` lists TZIDs to count as defined (written earlier to the same file).
// Nothing else of the text changes.
std::string AddMissingVTimeZones(const std::string& icalendarText,
                                 const std::vector<std::string>& alreadyDefined = {});

}  // namespace Utilities
