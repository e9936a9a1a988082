// Where ICU takes its time-zone rules from. ICU's built-in rules are those of the tz release it
// shipped with; the build compiles the system's tzdata into ICU's form, so that appointments in
// zones whose rules changed since are placed as the rest of the system places them.
#pragma once

#include <string>

namespace DVPlatform {

// Points ICU at the compiled rules of the build, when they are there. Call before the first
// zone is made (later zones may come from either set of rules); further calls change nothing.
// Returns the line the start logs: the tz data version ICU uses and where it comes from.
const std::string& UseSystemZoneRules();

}  // namespace DVPlatform
