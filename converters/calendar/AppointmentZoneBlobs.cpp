/*
 * Translates between an ICU time zone and the little-endian byte blobs in which Outlook stores a
 * zone. Reading takes the key name out of a definition and resolves it, falling back to the
 * description and the rule structure. Writing asks ICU for the yearly rules near a moment, turns
 * them into month, week and weekday transitions and appends these to both blobs. The Put helpers
 * only append, so the order of their calls is the layout of the bytes.
 */
#include "converters/calendar/AppointmentZoneBlobs.h"

#include <algorithm>

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/dtrule.h>
#include <unicode/tzrule.h>

#include "converters/calendar/MAPIEventZone.h"
#include "core/text/StringConversions.h"
#include "core/time/CivilDates.h"
#include "core/time/TimeZoneResolver.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace zoneblobs {

constexpr size_t kRuleStructureSize = 48;
constexpr size_t kDefinitionRuleSize = 66;

// Low byte first; bits above the lowest 16 are dropped, so 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Has no bounds check of its own: the caller makes sure that at + 1 lies inside the vector.
uint32_t Get16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
}

// The SYSTEMTIME of a yearly transition as Windows keeps it: month, day of week, the week of the
// month (5 for the last) and the wall-clock time before the change.
struct Transition {
    int month = 0;  // 1-12; 0: none
    int dayOfWeek = 0;
    int week = 0;
    int minutes = 0;
};

// Eight 16-bit fields, 16 bytes in all. The year is 0, which marks a transition that repeats
// yearly; seconds and milliseconds are 0 as well.
void PutSystemTime(std::vector<uint8_t>& out, const Transition& t)
{
    Put16(out, 0);
    Put16(out, uint32_t(t.month));
    Put16(out, uint32_t(t.dayOfWeek));
    Put16(out, uint32_t(t.week));
    Put16(out, uint32_t(t.minutes / 60));
    Put16(out, uint32_t(t.minutes % 60));
    Put16(out, 0);
    Put16(out, 0);
}

// `offsetBefore`: milliseconds from UTC of the wall clock before the transition; `raw` the zone's
// standard offset.
Transition FromRule(const icu::AnnualTimeZoneRule& rule, int32_t raw, int32_t offsetBefore)
{
    const icu::DateTimeRule* dateRule = rule.getRule();
    Transition t;
    if (!dateRule)
        return t;
    // ICU counts months from 0 and weekdays from 1 (Sunday), Windows months from 1 and weekdays
    // from 0; hence the + 1 here and the - 1 on the weekdays below.
    t.month = dateRule->getRuleMonth() + 1;
    const int day = dateRule->getRuleDayOfMonth();
    switch (dateRule->getDateRuleType()) {
    case icu::DateTimeRule::DOW: {
        const int n = dateRule->getRuleWeekInMonth();
        t.week = n < 0 || n > 4 ? 5 : n;
        t.dayOfWeek = dateRule->getRuleDayOfWeek() - 1;
        break;
    }
    case icu::DateTimeRule::DOW_GEQ_DOM:
        // The first such weekday on or after a day: day 8 gives (8 - 1) / 7 + 1 = 2, the second
        // one of the month.
        t.week = std::min((day - 1) / 7 + 1, 5);
        t.dayOfWeek = dateRule->getRuleDayOfWeek() - 1;
        break;
    case icu::DateTimeRule::DOW_LEQ_DOM:
        // On or before the month's last days is the last such weekday.
        t.week = day >= 28 ? 5 : std::max(1, day / 7);
        t.dayOfWeek = dateRule->getRuleDayOfWeek() - 1;
        break;
    case icu::DateTimeRule::DOM:
        // A fixed day: the weekday it falls on this year would drift; the week it lies in is
        // the nearest Windows can keep.
        t.week = std::min((day - 1) / 7 + 1, 5);
        t.dayOfWeek = 0;
        break;
    }
    // The result must be the wall clock before the change. A UTC time of 01:00 with an offset of
    // +1 h gives 02:00; a standard time needs only the daylight part, offsetBefore - raw.
    int64_t millis = dateRule->getRuleMillisInDay();
    switch (dateRule->getTimeRuleType()) {
    case icu::DateTimeRule::UTC_TIME:
        millis += offsetBefore;
        break;
    case icu::DateTimeRule::STANDARD_TIME:
        millis += offsetBefore - raw;
        break;
    case icu::DateTimeRule::WALL_TIME:
        break;
    }
    // Keeps the time inside one day. The inner addition is for negative values, as % keeps their
    // sign: -3600000 becomes 82800000, which is 23:00.
    millis = ((millis % 86400000) + 86400000) % 86400000;
    t.minutes = int(millis / 60000);
    return t;
}

std::string WindowsIdOf(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString windows;
    icu::TimeZone::getWindowsID(id, windows, status);
    std::string text;
    (U_SUCCESS(status) && !windows.isEmpty() ? windows : id).toUTF8String(text);
    return text;
}

}  // namespace zoneblobs
}  // namespace

std::string ZoneDefinitionKeyName(const std::vector<uint8_t>& definition)
{
    using namespace zoneblobs;
    // Major and minor version, header size, reserved, then the key name's length in characters.
    if (definition.size() < 8 || definition[0] != 0x02)
        return {};
    const size_t count = Get16(definition, 6);
    // The bytes after the first 8 must hold the whole name at two bytes a character, or the loop
    // below would read past the end.
    if (count == 0 || count > (definition.size() - 8) / 2)
        return {};
    std::u16string name;
    for (size_t k = 0; k < count; ++k)
        name += char16_t(Get16(definition, 8 + 2 * k));
    return DraveneStringUtilities::WideToUTF8(name);
}

std::unique_ptr<icu::TimeZone> AppointmentZoneFromProperties(const std::vector<uint8_t>& startDisplayDefinition,
                                                             const std::string& descriptionUTF8,
                                                             const std::vector<uint8_t>& ruleStructure)
{
    if (const std::string key = ZoneDefinitionKeyName(startDisplayDefinition); !key.empty())
        if (const std::string id = Utilities::ResolveTimeZoneId(key); !id.empty()) {
            std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
            // Offset 0 without daylight time is UTC, which this function reports as null.
            if (zone && zone->getRawOffset() == 0 && !zone->useDaylightTime())
                return nullptr;
            return zone;
        }
    // Reached when the definition has no key name or its name resolves to no zone id.
    return AppointmentZone(descriptionUTF8, std::string(ruleStructure.begin(), ruleStructure.end()));
}

AppointmentZoneBlobs MakeAppointmentZoneBlobs(const icu::TimeZone& zone, int64_t at, bool recurring)
{
    using namespace zoneblobs;
    AppointmentZoneBlobs blobs;
    blobs.windowsId = WindowsIdOf(zone);
    const int32_t raw = zone.getRawOffset();
    Transition standard;
    Transition daylight;
    int32_t dstSavings = 0;
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone)) {
        icu::InitialTimeZoneRule* initial = nullptr;
        icu::AnnualTimeZoneRule* toStandard = nullptr;
        icu::AnnualTimeZoneRule* toDaylight = nullptr;
        UErrorCode status = U_ZERO_ERROR;
        // ICU takes milliseconds and hands over ownership of the three rules, so they are deleted
        // below whether or not the call succeeded.
        basic->getSimpleRulesNear(static_cast<UDate>(at) * 1000.0, initial, toStandard, toDaylight, status);
        // Without both yearly rules the transitions keep month 0 and the daylight saving stays 0.
        if (U_SUCCESS(status) && toStandard && toDaylight) {
            dstSavings = toDaylight->getDSTSavings();
            // Each change is told in the clock that runs up to it: standard time before daylight
            // time starts, daylight time before it ends.
            daylight = FromRule(*toDaylight, raw, raw);
            standard = FromRule(*toStandard, raw, raw + dstSavings);
        }
        delete initial;
        delete toStandard;
        delete toDaylight;
    }
    // Division rounds toward zero, so a negative time is moved down first: -1 becomes -86400 /
    // 86400 = -1, the day before 1970. The clamp is the range of years a SYSTEMTIME can hold.
    const int64_t days = (at >= 0 ? at : at - 86399) / 86400;
    const uint32_t year = uint32_t(std::clamp<int64_t>(Utilities::CivilDateFromDays(days).year, 1601, 30827));
    // Windows counts the minutes from local time to UTC, with the opposite sign to ICU: +1 h
    // (3600000) gives -60.
    const int32_t bias = -raw / 60000;
    const int32_t daylightBias = -dstSavings / 60000;

    auto& rule = blobs.ruleStructure;
    Put32(rule, uint32_t(bias));
    Put32(rule, 0);
    Put32(rule, uint32_t(daylightBias));
    // A missing transition has year 0 too. The structure adds up to 4 + 4 + 4 + 2 + 16 + 2 + 16 =
    // 48 bytes.
    Put16(rule, standard.month ? year : 0);
    PutSystemTime(rule, standard);
    Put16(rule, daylight.month ? year : 0);
    PutSystemTime(rule, daylight);

    std::u16string key = DraveneStringUtilities::UTF8ToWide(blobs.windowsId);
    if (key.size() > 255)
        key.resize(255);
    auto& def = blobs.definition;
    def.push_back(0x02);
    def.push_back(0x01);
    // Counts the header bytes that follow this field: the reserved field, the name's length, the
    // name and the number of rules. Three characters give 2 + 2 + 6 + 2 = 12.
    Put16(def, uint32_t(2 + 2 + 2 * key.size() + 2));
    Put16(def, 0x0002);
    Put16(def, uint32_t(key.size()));
    for (const char16_t c : key)
        Put16(def, c);
    Put16(def, 1);
    // One rule: the one in force around the appointment, marked as a series' or the effective one.
    def.push_back(0x02);
    def.push_back(0x01);
    // The 62 bytes that follow in this rule: 2 + 2 + 14 + 12 + 32. With the 4 bytes up to here
    // that makes 66.
    Put16(def, 0x003E);
    Put16(def, recurring ? 0x0001 : 0x0002);
    Put16(def, year);
    def.insert(def.end(), 14, 0);
    Put32(def, uint32_t(bias));
    Put32(def, 0);
    Put32(def, uint32_t(daylightBias));
    PutSystemTime(def, standard);
    PutSystemTime(def, daylight);
    static_assert(kRuleStructureSize == 48 && kDefinitionRuleSize == 66);
    return blobs;
}

}  // namespace DraveneMIMEEngineCommon
