#include "platform/ZoneRules.h"

#include <filesystem>

#include <unicode/putil.h>
#include <unicode/timezone.h>

namespace DVPlatform {

namespace {

std::string ChooseZoneRules()
{
    const std::string folder = VELMOOR_ZONE_RULES_DIR;
    std::error_code error;
    const bool compiled = std::filesystem::is_regular_file(folder + "/zoneinfo64.res", error);
    if (compiled) {
        UErrorCode status = U_ZERO_ERROR;
        u_setTimeZoneFilesDirectory(folder.c_str(), &status);
    }
    UErrorCode status = U_ZERO_ERROR;
    const char* version = icu::TimeZone::getTZDataVersion(status);
    const std::string versionText = U_SUCCESS(status) && version != nullptr ? version : "unknown";
    if (compiled)
        return "[Info] Time-zone rules: tz data " + versionText + " of the system, from " + folder;
    return "[Info] Time-zone rules: ICU's built-in tz data " + versionText + " (no compiled rules in " + folder + ")";
}

}  // namespace

const std::string& UseSystemZoneRules()
{
    static const std::string line = ChooseZoneRules();
    return line;
}

}  // namespace DVPlatform
