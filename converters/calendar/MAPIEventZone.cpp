#include "converters/calendar/MAPIEventZone.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/simpletz.h>
#include <unicode/strenum.h>

#include "core/log/GlobalLog.h"
#include "core/time/TimeZoneCache.h"
#include "core/time/TimeZoneResolver.h"
#include "core/time/WindowsTimeZones.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace mapizone {

constexpr size_t kRuleSize = 48;

int32_t Long(const std::string& bytes, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
                                static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                                static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
                                static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

int Short(const std::string& bytes, size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

bool IsUTC(const icu::TimeZone& zone)
{
    return zone.getRawOffset() == 0 && !zone.useDaylightTime();
}

// The zone the rule structure describes, as ICU rules; null when the structure is not one.
std::unique_ptr<icu::TimeZone> RuleZone(const std::string& bytes)
{
    if (bytes.size() < kRuleSize)
        return nullptr;
    const int32_t bias = Long(bytes, 0);
    const int32_t standardBias = Long(bytes, 4);
    const int32_t daylightBias = Long(bytes, 8);
    // SYSTEMTIME: year, month, day of week, day (the week of the month, 5 the last), hour, minute.
    const size_t standard = 14;
    const size_t daylight = 32;
    if (bias < -24 * 60 || bias > 24 * 60 || standardBias < -24 * 60 || standardBias > 24 * 60 ||
        daylightBias < -24 * 60 || daylightBias > 24 * 60)
        return nullptr;
    const int32_t raw = -(bias + standardBias) * 60 * 1000;
    const int startMonth = Short(bytes, daylight + 2);
    const int endMonth = Short(bytes, standard + 2);
    if (startMonth == 0 || endMonth == 0 || daylightBias == standardBias)
        return std::make_unique<icu::SimpleTimeZone>(raw, icu::UnicodeString(u"rule"));
    const auto week = [&](size_t at) { return Short(bytes, at + 6) >= 5 ? -1 : Short(bytes, at + 6); };
    const auto dayOfWeek = [&](size_t at) { return Short(bytes, at + 4) % 7 + 1; };
    const auto time = [&](size_t at) { return (Short(bytes, at + 8) * 60 + Short(bytes, at + 10)) * 60 * 1000; };
    if (startMonth > 12 || endMonth > 12 || week(daylight) == 0 || week(standard) == 0)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    auto zone = std::make_unique<icu::SimpleTimeZone>(
        raw, icu::UnicodeString(u"rule"), static_cast<int8_t>(startMonth - 1), static_cast<int8_t>(week(daylight)),
        static_cast<int8_t>(dayOfWeek(daylight)), time(daylight), static_cast<int8_t>(endMonth - 1),
        static_cast<int8_t>(week(standard)), static_cast<int8_t>(dayOfWeek(standard)), time(standard), (standardBias - daylightBias) * 60 * 1000, status);
    return U_SUCCESS(status) ? std::move(zone) : nullptr;
}

std::string MatchIn(icu::StringEnumeration& ids, const icu::TimeZone& rule);

// An IANA zone with the same offsets as `rule` at two points of every month of this year and
// the next; empty when none has.
std::string MatchingZoneId(const icu::TimeZone& rule)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t raw = rule.getRawOffset();
    // Fixed offsets have no location; their Etc/GMT zones are searched when no place matches.
    for (const USystemTimeZoneType type : {UCAL_ZONE_TYPE_CANONICAL_LOCATION, UCAL_ZONE_TYPE_CANONICAL}) {
        status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createTimeZoneIDEnumeration(type, nullptr, &raw, status));
        if (U_FAILURE(status) || !ids)
            continue;
        if (std::string id = MatchIn(*ids, rule); !id.empty())
            return id;
    }
    return {};
}

// For the zone ICU gives as a Windows zone's world region ("Europe/Berlin" for W. Europe Standard
// Time), that Windows zone's display name; empty for any other zone. Among zones with the same
// rules these are the names a user knows, and Windows lists them by display name.
std::string WindowsDisplayName(const icu::UnicodeString& id)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString windowsId;
    icu::TimeZone::getWindowsID(id, windowsId, status);
    if (U_FAILURE(status) || windowsId.isEmpty())
        return {};
    icu::UnicodeString golden;
    icu::TimeZone::getIDForWindowsID(windowsId, "001", golden, status);
    if (U_FAILURE(status) || golden != id)
        return {};
    std::string windows;
    windowsId.toUTF8String(windows);
    std::pair<std::string, std::string> zone;
    if (!Utilities::LookupTimeZoneByWindowsId(windows, zone) || zone.second.empty())
        return windows;
    return zone.second;
}

std::string MatchIn(icu::StringEnumeration& ids, const icu::TimeZone& rule)
{
    UErrorCode status = U_ZERO_ERROR;
    // Every six hours of a year: transitions a week or a few hours apart tell zones apart.
    const UDate start = icu::Calendar::getNow();
    std::string first;
    std::string best;
    std::string bestName;
    for (const icu::UnicodeString* id = ids.snext(status); U_SUCCESS(status) && id; id = ids.snext(status)) {
        std::unique_ptr<icu::TimeZone> candidate(icu::TimeZone::createTimeZone(*id));
        if (!candidate || candidate->getRawOffset() != rule.getRawOffset())
            continue;
        bool same = true;
        for (int step = 0; same && step < 4 * 366; ++step) {
            const UDate at = start + step * (6 * 3600000.0);
            int32_t raw1 = 0, dst1 = 0, raw2 = 0, dst2 = 0;
            UErrorCode s1 = U_ZERO_ERROR, s2 = U_ZERO_ERROR;
            candidate->getOffset(at, false, raw1, dst1, s1);
            rule.getOffset(at, false, raw2, dst2, s2);
            same = U_SUCCESS(s1) && U_SUCCESS(s2) && raw1 + dst1 == raw2 + dst2;
        }
        if (!same)
            continue;
        std::string text;
        id->toUTF8String(text);
        if (first.empty())
            first = text;
        if (const std::string name = WindowsDisplayName(*id); !name.empty() && (best.empty() || name < bestName)) {
            best = text;
            bestName = name;
        }
    }
    return best.empty() ? first : best;
}

// The name of a zone of the appointment's own rules that has no description: its standard offset.
std::string OwnZoneName(const icu::TimeZone& rule)
{
    const int32_t minutes = rule.getRawOffset() / 60000;
    const int32_t size = minutes < 0 ? -minutes : minutes;
    char text[40];
    std::snprintf(text, sizeof text, "Zone UTC%c%02d:%02d", minutes < 0 ? '-' : '+', int(size / 60), int(size % 60));
    return text;
}

// A copy of the shared zone of the id: copying is cheaper than reading the zone from ICU's data.
std::unique_ptr<icu::TimeZone> ZoneCopy(const std::string& id)
{
    const std::shared_ptr<const icu::TimeZone> zone = Utilities::NamedTimeZone(id);
    return zone ? std::unique_ptr<icu::TimeZone>(zone->clone()) : nullptr;
}

}  // namespace mapizone
}  // namespace

std::unique_ptr<icu::TimeZone> AppointmentZone(const std::string& descriptionUTF8, const std::string& ruleBytes)
{
    using namespace mapizone;
    std::unique_ptr<icu::TimeZone> zone;
    if (!descriptionUTF8.empty())
        if (const std::string id = Utilities::ResolveTimeZoneId(descriptionUTF8); !id.empty())
            zone = ZoneCopy(id);
    if (!zone) {
        const std::unique_ptr<icu::TimeZone> rule = RuleZone(ruleBytes);
        if (rule && IsUTC(*rule))
            return nullptr;
        if (rule) {
            // Calendars name the same few zones on every item; the search walks all of ICU's.
            static std::mutex mutex;
            static std::map<std::string, std::string> known;
            const std::string key = ruleBytes.substr(0, kRuleSize);
            std::string id;
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (const auto it = known.find(key); it != known.end()) {
                    id = it->second;
                    found = true;
                }
            }
            if (!found) {
                id = MatchingZoneId(*rule);
                std::lock_guard<std::mutex> lock(mutex);
                if (known.size() < 256)
                    known.emplace(key, id);
            }
            if (!id.empty())
                zone = ZoneCopy(id);
            // A zone of its own (a calendar's "US-Eastern" of old rules): its rules place the
            // wall clock of the series blob, where UTC would move every daylight-time occurrence.
            if (!zone) {
                zone.reset(rule->clone());
                zone->setID(icu::UnicodeString::fromUTF8(descriptionUTF8.empty() ? OwnZoneName(*rule) : descriptionUTF8));
            }
        }
    }
    if (!zone && (!descriptionUTF8.empty() || !ruleBytes.empty()))
        DV_LOG(DraveneCommon::LogDiagnostic, "%s MAPIToICSConverter: zone of the appointment unknown, its times are written in UTC: %s\n",
               descriptionUTF8.c_str());
    if (zone && IsUTC(*zone))
        return nullptr;
    return zone;
}

}  // namespace DraveneMIMEEngineCommon
