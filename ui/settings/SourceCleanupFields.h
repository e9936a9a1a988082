// The automatic clean-up of a server source as the profile settings window edits it, read from
// and written to the profile's stored filter: one "before" entry holding either minus a number of
// days or a date in the user's short date format.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VMRAppCommon {

struct SourceCleanupFields {
    // -1 not offered, 0 none, 1 older than a number of days, 2 older than a date.
    int mode = -1;
    int days = 0;
    // Seconds since 1970 (mode 2).
    int64_t date = 0;
    // A stored date that does not read in the user's current date format (the locale changed
    // since it was written). It is written back as it stands until the user changes the clean-up
    // section, so opening and saving the window never turns it into another date.
    std::string keptText;
};

using CleanupFilter = std::vector<std::pair<std::string, std::string>>;

// The clean-up offered to a backup profile of a server source that is not archived: "none", 365
// days, and the start of the day a year before `now`, unless the stored filter (read with
// filterResult 0) holds exactly one "before" entry. Not offered: mode -1.
SourceCleanupFields ReadSourceCleanup(bool offered, int filterResult, const CleanupFilter& filter, int64_t now);

// The filter to store: nothing for modes other than 1 and 2.
CleanupFilter SourceCleanupFilter(const SourceCleanupFields& fields);

}  // namespace VMRAppCommon
