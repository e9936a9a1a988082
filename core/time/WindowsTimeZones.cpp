#include "core/time/WindowsTimeZones.h"

#include <unicode/timezone.h>

#include "core/time/TimeZoneNameMap.h"

namespace Utilities {

std::string WindowsZoneIdToIANA(const std::string& windowsId)
{
    if (windowsId.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString iana;
    icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(windowsId), "001", iana, status);
    std::string result;
    if (U_SUCCESS(status))
        iana.toUTF8String(result);
    return result;
}

bool LookupTimeZoneIdByDisplayName(std::string displayName, std::pair<std::string, std::string>& zone)
{
    size_t utc = displayName.find("UTC");
    if (utc != std::string::npos)
        displayName.replace(utc, 3, "GMT");
    const auto* entry = TimeZoneNameMap::Instance().FindByDisplayName(displayName);
    if (entry == nullptr)
        return false;
    zone = *entry;
    return true;
}

bool LookupTimeZoneByWindowsId(std::string windowsId, std::pair<std::string, std::string>& zone)
{
    if (const std::string* current = RetiredTimeZoneIdMap::Instance().Find(windowsId))
        windowsId = *current;
    const auto* entry = TimeZoneNameMap::Instance().FindById(windowsId);
    if (entry == nullptr)
        return false;
    zone = *entry;
    return true;
}

}  // namespace Utilities
