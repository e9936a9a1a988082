/*
 * Answers the application-information interface from texts fixed at build time and from shared
 * helpers for the version, the build number, the local data path and date parsing; the class keeps
 * no state.
 */
#include "app/VMRAppInfo.h"

#include "app/SystemInfo.h"
#include "core/time/PatternDates.h"

#ifndef VELMOOR_BUILD_DATE
// Used only when the build does not define the macro itself. A definition from the build must keep
// this layout, month name, two-digit day and year, because GetBuildDate parses it with that
// pattern.
#define VELMOOR_BUILD_DATE "Jan 01 2026"
#endif

namespace VMRAppCommon {

// Settings of the build.
namespace {
constexpr const char* kWebAddress = "www.orvane.com";
constexpr const char* kDownloadURL = "https://www.orvane.com/velmoor/download";
constexpr const char* kSupportEmail = "support@orvane.com";
}  // namespace

std::string VMRAppInfo::GetProductName() const
{
    return "Velmoor";
}

std::string VMRAppInfo::GetWebAddress() const
{
    return kWebAddress;
}

std::string VMRAppInfo::GetDownloadURL() const
{
    return kDownloadURL;
}

std::string VMRAppInfo::GetVersionString() const
{
    return GetProductVersionString();
}

uint32_t VMRAppInfo::GetBuildNumber() const
{
    return static_cast<uint32_t>(GetProductBuildNumber());
}

std::u16string VMRAppInfo::GetAppDataFolder() const
{
    return GetLocalAppDataPath() + u"\\Orvane\\Velmoor-AppData";
}

time_t VMRAppInfo::GetBuildDate() const
{
    return static_cast<time_t>(Utilities::ParseDateTime(VELMOOR_BUILD_DATE, "MMM dd yyyy", nullptr));
}

std::string VMRAppInfo::GetSupportEmail() const
{
    return kSupportEmail;
}

}  // namespace VMRAppCommon
