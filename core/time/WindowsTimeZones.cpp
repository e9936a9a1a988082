/*
 * Translates Windows zone names: ICU's data gives the IANA id, while the two shared tables give
 * the Windows id and display name.
 */
#include "core/time/WindowsTimeZones.h"

#include <unicode/timezone.h>

#include <utility>

#include "core/time/TimeZoneNameMap.h"

namespace Utilities {

std::string WindowsZoneIdToIANA(const std::string& windowsId)
{
    if (windowsId.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString iana;
    // An id ICU does not know leaves iana empty without an error, so the result is empty either
    // way.
    icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(windowsId), "001", iana, status);
    std::string result;
    if (U_SUCCESS(status))
        iana.toUTF8String(result);
    return result;
}

bool LookupTimeZoneIdByDisplayName(std::string displayName, std::pair<std::string, std::string>& zone)
{
    const auto* entry = WindowsTimeZoneTable::Instance().FindByDisplayName(DisplayNameKey(std::move(displayName)));
    if (entry == nullptr)
        return false;
    zone = *entry;
    return true;
}

bool LookupTimeZoneByWindowsId(std::string windowsId, std::pair<std::string, std::string>& zone)
{
    // Aliases come first, since a retired id must be swapped for its current one before the table
    // look-up; other ids pass unchanged.
    if (const std::string* current = WindowsTimeZoneAliases::Instance().Find(windowsId))
        windowsId = *current;
    const auto* entry = WindowsTimeZoneTable::Instance().FindById(windowsId);
    if (entry == nullptr)
        return false;
    zone = *entry;
    return true;
}

}  // namespace Utilities
