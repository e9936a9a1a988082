#include "core/time/TimeZoneResolver.h"

#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/log/GlobalLog.h"
#include "core/time/TimeZoneCache.h"
#include "core/time/WindowsTimeZones.h"

namespace Utilities {

namespace {

std::string SpacelessUpper(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != ' ')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Calendar parameter values can reach us without their white space ("W.EuropeStandardTime"): the
// Windows ids that ICU knows, keyed the same way.
const std::map<std::string, std::string>& WindowsIdsWithoutSpaces()
{
    static const std::map<std::string, std::string> ids = [] {
        std::map<std::string, std::string> map;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> zones(icu::TimeZone::createEnumeration(status));
        if (U_FAILURE(status) || !zones)
            return map;
        while (const icu::UnicodeString* id = zones->snext(status)) {
            if (U_FAILURE(status))
                break;
            UErrorCode windowsStatus = U_ZERO_ERROR;
            icu::UnicodeString windowsId;
            icu::TimeZone::getWindowsID(*id, windowsId, windowsStatus);
            if (U_FAILURE(windowsStatus) || windowsId.isEmpty())
                continue;
            std::string text;
            windowsId.toUTF8String(text);
            // Windows ids hold no '/': WindowsStep counts on it to pass IANA ids by.
            if (text.find('/') == std::string::npos)
                map.emplace(SpacelessUpper(text), text);
        }
        return map;
    }();
    return ids;
}

std::unique_ptr<icu::TimeZone> KnownZone(const std::string& id)
{
    if (id.empty())
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    // ICU answers an id it does not know with "Etc/Unknown", which behaves as UTC; the id itself
    // names that zone too, and from compiled rules it does not compare equal to ICU's constant.
    icu::UnicodeString zoneId;
    if (!zone || *zone == icu::TimeZone::getUnknown() || zone->getID(zoneId) == UNICODE_STRING_SIMPLE("Etc/Unknown"))
        return nullptr;
    return zone;
}

std::string IANAIdOfWindowsId(const std::string& windowsId)
{
    std::string iana = WindowsToOlsonTimeZoneId(windowsId);
    return KnownZone(iana) ? iana : std::string();
}

std::string WindowsStep(const std::string& name)
{
    std::pair<std::string, std::string> row;
    if (LookupTimeZoneByWindowsId(name, row)) {
        if (std::string iana = IANAIdOfWindowsId(row.first); !iana.empty())
            return iana;
    }
    if (std::string iana = IANAIdOfWindowsId(name); !iana.empty())
        return iana;
    // An IANA id ("Europe/Berlin") matches no Windows id: the table of those, which takes a walk of
    // every zone ICU knows, is not built for it.
    if (name.find('/') != std::string::npos)
        return {};
    const auto& spaceless = WindowsIdsWithoutSpaces();
    const auto found = spaceless.find(SpacelessUpper(name));
    return found == spaceless.end() ? std::string() : IANAIdOfWindowsId(found->second);
}

// True the first time a name is reported; the set is bounded, as hostile input could bring
// endless distinct names.
bool FirstReport(const std::string& name)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.count(name) != 0)
        return false;
    if (reported.size() < 1024)
        reported.insert(name);
    return true;
}

// A name from outside as one short log line.
std::string Printable(const std::string& name)
{
    std::string out = name.substr(0, 200);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return out;
}

std::string LookUpTimeZoneId(const std::string& name)
{
    std::pair<std::string, std::string> row;
    if (LookupTimeZoneIdByDisplayName(name, row)) {
        if (std::string iana = WindowsStep(row.first); !iana.empty())
            return iana;
    }
    if (std::string iana = WindowsStep(name); !iana.empty())
        return iana;
    if (KnownZone(name))
        return name;
    // A TZID that begins with a solidus names a zone of a global registry: libical and Evolution
    // put the IANA id behind a prefix of their own ("/softwarestudio.org/Olson_20011030_5/
    // America/New_York", "/Europe/Stockholm"). The longest known tail is the zone; no zone's name
    // is longer than the bound.
    if (name.size() > 1 && name[0] == '/' && name.size() <= 256)
        for (size_t slash = 0; slash != std::string::npos; slash = name.find('/', slash + 1))
            if (const std::string tail = name.substr(slash + 1); KnownZone(tail))
                return tail;
    return std::string();
}

}  // namespace

std::string ResolveTimeZoneId(const std::string& name)
{
    if (name.empty())
        return {};
    // Calendars name the same few zones on thousands of items, and each look-up walks ICU's zone
    // data; the answer for a name never changes. Names come from outside data: the memo is bounded
    // in entries and keeps no name longer than any zone's.
    static std::shared_mutex mutex;
    static std::unordered_map<std::string, std::string> known;
    {
        std::shared_lock lock(mutex);
        if (const auto found = known.find(name); found != known.end())
            return found->second;
    }
    std::string id = LookUpTimeZoneId(name);
    std::unique_lock lock(mutex);
    if (known.size() < 1024 && name.size() <= 256)
        known.emplace(name, id);
    return id;
}

std::unique_ptr<icu::TimeZone> ResolveTimeZone(const std::string& name)
{
    // A copy of the shared zone costs less than reading the zone from ICU's data again.
    if (const std::string id = ResolveTimeZoneId(name); !id.empty())
        if (const std::shared_ptr<const icu::TimeZone> zone = NamedTimeZone(id))
            return std::unique_ptr<icu::TimeZone>(zone->clone());
    if (FirstReport(name))
        DV_LOG(DraveneCommon::LogAlways, "%s [Info] Unknown time zone \"%s\", times in it are read as UTC.\n",
               Printable(name).c_str());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("Etc/UTC"));
}

}  // namespace Utilities
