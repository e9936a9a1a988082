// ICU zones by name, built once and shared: building a zone reads ICU's zone data, and a calendar
// names the same few zones thousands of times.
#pragma once

#include <memory>
#include <string>

#include "core/time/ZoneArgument.h"

namespace Utilities {

// The zone ICU knows by `id` (an IANA id or a custom "GMT+hh:mm"), null when ICU does not know
// the name. The zone is immutable and may be used by many threads at once (only its const
// members are reachable).
std::shared_ptr<const icu::TimeZone> NamedTimeZone(const std::string& id);

}  // namespace Utilities
