// The structured column texts of the profile tables from hostile text: each reader, then the
// writer of what was read and the reader again, which must give the same values back.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "core/log/GlobalLog.h"
#include "profiles/engine/AssetCountDay.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/team/ProfileColumnTexts.h"

using namespace VMRAppCommon;

namespace {

// A trap ends the process at once. It is not a C++ exception, so the catch block around the server
// configuration check cannot swallow a failed check.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const std::string text(reinterpret_cast<const char*>(data), size);

    uint64_t total = 0;
    std::vector<AssetCountDay> days;
    if (ParseAssetCounts(text, total, days)) {
        // Starts at 1, not 0: if the total read was 0, a second parse that succeeds without
        // setting its total is caught.
        uint64_t total2 = 1;
        std::vector<AssetCountDay> days2;
        Require(ParseAssetCounts(FormatAssetCounts(total, days), total2, days2));
        // Sizes are compared first because the loop indexes days2 by the length of days.
        Require(total2 == total && days2.size() == days.size());
        for (size_t i = 0; i < days.size(); ++i)
            Require(days2[i].day == days[i].day && days2[i].count == days[i].count);
    }

    ProfileSyncStatus status;
    if (status.FromText(text, 0)) {
        ProfileSyncStatus again;
        Require(again.FromText(status.ToText(), 0));
        Require(again.status == status.status && again.time == status.time);
    }

    auto schedules = ParseScheduleInfo(text);
    // The round trip is checked only if the first id has neither '|' nor a newline. However many
    // schedules were read, the text written from them must read back as exactly one, equal to the
    // first.
    if (!schedules.empty() && schedules[0].id.find_first_of("|\n") == std::string::npos) {
        auto again = ParseScheduleInfo(FormatScheduleInfo(schedules));
        Require(again.size() == 1);
        Require(again[0].id == schedules[0].id && again[0].flags == schedules[0].flags &&
                again[0].kind == schedules[0].kind && again[0].seconds == schedules[0].seconds &&
                again[0].weekdays == schedules[0].weekdays);
    }

    std::vector<int64_t> ids;
    // The first read gets a predicate that holds for even ids (4 passes, 7 does not), the second
    // gets none; both lists must match, order included.
    if (ParseSpaceLocations(text, [](int64_t id) { return id % 2 == 0; }, ids)) {
        std::vector<int64_t> again;
        Require(ParseSpaceLocations(FormatSpaceLocations(ids), nullptr, again) && again == ids);
    }

    uint64_t flags = 0;
    // Flags that were read must already be in stored form: StoredFlags may not change them again.
    if (ReadStoredFlags(text, flags))
        Require(flags == StoredFlags(flags));

    try {
        if (auto configuration = ParseServerConfiguration(text)) {
            const std::string written = FormatServerConfiguration(*configuration);
            // An empty text is an accepted answer of the writer and ends the check; otherwise host
            // name and port must survive.
            if (!written.empty()) {
                auto again = ParseServerConfiguration(written);
                Require(again && again->ServerHostName == configuration->ServerHostName &&
                        again->Port == configuration->Port);
            }
        }
    } catch (const std::exception&) {
        // A number element that is not a number is refused with the conversion's error.
    }
    return 0;
}
