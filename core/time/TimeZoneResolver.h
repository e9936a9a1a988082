// Turns the zone names that mail and calendar sources write into ICU zones: Windows display names
// of any Windows generation, Windows ids (current, retired, or written without their spaces) and
// IANA ids.
#pragma once

#include <memory>
#include <string>

// Callers own the zones they get, so they need the whole type.
#include <unicode/timezone.h>

namespace Utilities {

// The IANA id that `name` stands for, tried as a Windows display name, then as a Windows id, then
// as an IANA id; empty when it is none of them or names a zone ICU has no rules for.
std::string ResolveTimeZoneId(const std::string& name);

// The zone that `name` stands for (as `ResolveTimeZoneId`); never null. A name that stands for
// no zone gives UTC, and the log says so once per name: an item is never lost over its zone name.
std::unique_ptr<icu::TimeZone> ResolveTimeZone(const std::string& name);

}  // namespace Utilities
