// The time zone of the whole process, set in both places code reads it: ICU's default zone and
// the C runtime's local time (TZ and tzset). Tests that mean a zone set it here, so that no
// result can depend on which of the two a function happens to consult.
#pragma once

#include <string>

namespace DVPlatform {

// Sets both to the IANA zone `id`. False, with nothing changed, when ICU does not know the id.
// Not thread-safe: call while no other thread reads the zone.
bool SetProcessTimeZone(const std::string& id);

}  // namespace DVPlatform
