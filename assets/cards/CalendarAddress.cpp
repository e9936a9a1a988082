#include "assets/cards/CalendarAddress.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>

#include "assets/cards/CalendarTimeZones.h"
#include "assets/cards/VCFProperty.h"
#include "core/text/StringConversions.h"
#include "core/time/ICalDates.h"
#include "core/time/TimeZoneResolver.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::string WithoutQuotes(const std::string& text)
{
    if (text.size() > 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

bool IsKnownZone(const std::string& id)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    return zone && *zone != icu::TimeZone::getUnknown();
}

// The zone name to hand on for a TZID: the TZID itself when ICU knows it, else the IANA id of the
// Windows zone it names (by display name or id), else the TZID (which then falls back to the
// default zone). A calendar names the same few zones thousands of times, so answers are remembered.
std::string ResolveZoneName(const std::string& tzid)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> resolved;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = resolved.find(tzid);
        if (found != resolved.end())
            return found->second;
    }
    std::string zone = tzid;
    if (!IsKnownZone(tzid)) {
        std::string iana = Utilities::ResolveTimeZoneId(tzid);
        if (!iana.empty())
            zone = std::move(iana);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Bounded: hostile files could name endless distinct zones.
    if (resolved.size() < 1024)
        resolved.emplace(tzid, zone);
    return zone;
}

}  // namespace

CalAddressInfo ParseCalAddress(const ContentLineParameters& parameters, const std::string& value)
{
    CalAddressInfo info;
    for (const auto& [name, parameter] : parameters) {
        if (ContentLineEqualsIgnoringCase(name, "CN")) {
            info.name = DraveneStringUtilities::UTF8ToWide(UnescapeContentLineText(WithoutQuotes(parameter)));
        } else if (ContentLineEqualsIgnoringCase(name, "RSVP")) {
            info.rsvp = ContentLineEqualsIgnoringCase(parameter, "true");
        } else if (ContentLineEqualsIgnoringCase(name, "PARTSTAT")) {
            if (ContentLineEqualsIgnoringCase(parameter, "TENTATIVE"))
                info.partStat = 1;
            else if (ContentLineEqualsIgnoringCase(parameter, "DECLINED"))
                info.partStat = 2;
            else if (ContentLineEqualsIgnoringCase(parameter, "ACCEPTED"))
                info.partStat = 3;
        } else if (ContentLineEqualsIgnoringCase(name, "CUTYPE")) {
            if (ContentLineEqualsIgnoringCase(parameter, "GROUP"))
                info.cuType = 1;
            else if (ContentLineEqualsIgnoringCase(parameter, "RESOURCE"))
                info.cuType = 2;
            else
                info.cuType = 3;
        } else if (ContentLineEqualsIgnoringCase(name, "ROLE")) {
            if (ContentLineEqualsIgnoringCase(parameter, "OPT-PARTICIPANT"))
                info.role = 2;
            else if (ContentLineEqualsIgnoringCase(parameter, "REQ-PARTICIPANT"))
                info.role = 1;
        }
    }
    std::string address = UnescapeContentLineText(value);
    if (address.size() >= 7 && ContentLineEqualsIgnoringCase(address.substr(0, 7), "mailto:"))
        address.erase(0, 7);
    info.address = DraveneStringUtilities::UTF8ToWide(address);
    return info;
}

std::string TZIDParameter(const ContentLineParameters& parameters)
{
    for (const auto& [name, parameter] : parameters) {
        if (ContentLineEqualsIgnoringCase(name, "TZID"))
            return WithoutQuotes(parameter);
    }
    return {};
}

int64_t ParseEventDateTime(const ContentLineParameters& parameters, const std::string& value, bool& dateOnly,
                           const CalendarTimeZones* ownZones)
{
    std::string zone = TZIDParameter(parameters);
    if (!zone.empty() && ownZones != nullptr) {
        if (const icu::TimeZone* own = ownZones->Find(zone))
            return Utilities::ParseICalDateTimeInZone(value, own, dateOnly);
    }
    if (InUnreadableZone(parameters, ownZones)) {
        dateOnly = value.size() == 8;
        return 0;
    }
    if (!zone.empty())
        zone = ResolveZoneName(zone);
    return Utilities::ParseICalDateTimeWithTZID(value, zone, dateOnly);
}

bool InUnreadableZone(const ContentLineParameters& parameters, const CalendarTimeZones* ownZones)
{
    if (ownZones == nullptr)
        return false;
    const std::string zone = TZIDParameter(parameters);
    return !zone.empty() && ownZones->Find(zone) == nullptr && ownZones->Refused(zone) &&
           !IsKnownZone(ResolveZoneName(zone));
}

}  // namespace DraveneMIMEEngineCommon
