#include "converters/recurrence/OPFRecurrenceReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "core/log/GlobalLog.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/ISO8601Instant.h"
#include "core/time/ZoneArithmetic.h"
#include "core/time/ZoneOffsets.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace opfxml {

constexpr int64_t kSecondsPerDay = 86400;

// The first child of each name in `names` (as pugi's child(name) finds it), read in one walk of
// `parent`'s children: a series is read for every recurring event, and a search by name per field
// walked them again each time. The names are tried from the one after the last found, so children
// in the order of `names` take one comparison each.
template <size_t N>
std::array<pugi::xml_node, N> FirstChildren(const pugi::xml_node& parent, const std::array<const char*, N>& names)
{
    static_assert(N < 32);
    std::array<pugi::xml_node, N> found;
    // Which are found, by bit: pugi's node tests are calls into its library.
    const uint32_t all = (uint32_t {1} << N) - 1;
    uint32_t foundBits = 0;
    size_t next = 0;
    for (pugi::xml_node child = parent.first_child(); foundBits != all && child; child = child.next_sibling()) {
        const char* name = child.name();
        for (size_t k = 0; k < N; ++k) {
            const size_t i = next + k < N ? next + k : next + k - N;
            if (!(foundBits >> i & 1) && std::strcmp(name, names[i]) == 0) {
                found[i] = child;
                foundBits |= uint32_t {1} << i;
                next = i + 1;
                break;
            }
        }
    }
    return found;
}

bool IsSet(const pugi::xml_node& child)
{
    return child && std::strcmp(child.child_value(), "1") == 0;
}

// atoi's reading, without its undefined overflow: digits past the int range saturate.
int64_t Integer(const pugi::xml_node& child)
{
    const char* text = child.child_value();
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min<int64_t>(value * 10 + (*text - '0'), std::numeric_limits<uint32_t>::max());
    return negative ? -value : value;
}

// A date text as wall-clock minutes since 1601 in the zone, with the full offset at that instant;
// nothing when the element is absent or holds no date. Dates outside the 32-bit minute range are
// held at its ends.
template <typename WallClock>
std::optional<uint32_t> LocalMinutes(const pugi::xml_node& child, WallClock& wallClock)
{
    if (!child)
        return std::nullopt;
    int64_t instant = 0;
    if (!Utilities::ParseISO8601Instant(child.child_value(), instant))
        return std::nullopt;
    const int64_t local = wallClock(instant);
    const int64_t minutes = (local + Utilities::kSecondsFrom1601To1970) / 60;
    if (minutes < 0)
        return 0;
    return static_cast<uint32_t>(std::min<int64_t>(minutes, std::numeric_limits<uint32_t>::max()));
}

uint32_t DayOf(uint32_t minutes)
{
    return minutes - minutes % 1440;
}

// interval × unit, or the unit alone where the product leaves 32 bits: a period is never 0.
uint32_t Period(int64_t interval, uint32_t unit)
{
    const uint64_t product = static_cast<uint64_t>(interval) * unit;
    return product > std::numeric_limits<uint32_t>::max() ? unit : static_cast<uint32_t>(product);
}

uint32_t DayMask(const pugi::xml_node& days)
{
    if (!days)
        return 0;
    static constexpr std::array<const char*, 8> kDays{"sunday",   "monday", "tuesday",  "wednesday",
                                                      "thursday", "friday", "saturday", "allDays"};
    const auto set = FirstChildren(days, kDays);
    uint32_t mask = IsSet(set[7]) ? 0x7F : 0;
    for (int i = 0; i < 7; ++i)
        if (IsSet(set[i]))
            mask |= 1u << i;
    return mask;
}

uint32_t FirstDateTime(const RecurrencePatternStruct& p)
{
    const int64_t days = p.StartDate / 1440 - Utilities::kSecondsFrom1601To1970 / kSecondsPerDay;
    switch (p.RecurFrequency) {
    case kRecurFrequencyDaily:
        return p.StartDate % p.Period;
    case kRecurFrequencyWeekly: {
        // 1970-01-01 was a Thursday (4); back to the Sunday on or before the start.
        const int64_t weekday = ((days % 7) + 7 + 4) % 7;
        const uint64_t sunday = uint64_t{p.StartDate} - static_cast<uint64_t>(weekday) * 1440;
        return static_cast<uint32_t>(sunday % (uint64_t{p.Period} * 10080));
    }
    case kRecurFrequencyMonthly:
    case kRecurFrequencyYearly: {
        // The start is already wall-clock time: its month is read as it stands. Real Gregorian
        // months from January 1601, so periods longer than a year count right.
        const Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
        const int64_t months = (date.year - 1601) * 12 + (date.month - 1);
        const int64_t m = months % p.Period;
        const int64_t days1601 =
            Utilities::CivilDaysFromDate(1601 + m / 12, m % 12 + 1, 1) - Utilities::CivilDaysFromDate(1601, 1, 1);
        return static_cast<uint32_t>(days1601 * 1440);
    }
    default:
        return 0;
    }
}

}  // namespace opfxml
}  // namespace

namespace {

// The pattern of the recurrence element `root`, its instants counted by `wallClock` (UTC seconds
// to the zone's wall clock).
template <typename WallClock>
void ReadPattern(const pugi::xml_node& root, WallClock& wallClock, RecurrencePatternStruct& p)
{
    p = RecurrencePatternStruct();
    p.ReaderVersion = 0x3004;
    p.WriterVersion = 0x3004;

    // In the order the archives write them.
    enum { kEndDate, kStartDate, kCount, kHasEndDate, kIsNoEnd, kIsNumbered, kPattern };
    static constexpr std::array<const char*, 7> kFields{
        "OPFRecurrenceCopyEndDate", "OPFRecurrenceCopyStartDate", "OPFRecurrenceGetOccurenceCount",
        "OPFRecurrenceHasEndDate",  "OPFRecurrenceIsNoEnd",       "OPFRecurrenceIsNumbered",
        "OPFRecurrencePattern"};
    const auto fields = opfxml::FirstChildren(root, kFields);
    const uint32_t start = opfxml::DayOf(opfxml::LocalMinutes(fields[kStartDate], wallClock).value_or(0));
    p.StartDate = start;
    std::optional<uint32_t> end;
    if (opfxml::IsSet(fields[kHasEndDate]))
        if (const auto minutes = opfxml::LocalMinutes(fields[kEndDate], wallClock))
            end = opfxml::DayOf(*minutes);

    if (opfxml::IsSet(fields[kIsNoEnd])) {
        p.EndType = kEndTypeNever;
        p.EndDate = kNeverEndingEndDate;
    } else if (opfxml::IsSet(fields[kIsNumbered])) {
        p.EndType = kEndTypeAfterCount;
        p.EndDate = end.value_or(0);
        const int64_t count = opfxml::Integer(fields[kCount]);
        p.OccurrenceCount = count > 0 ? static_cast<uint32_t>(count) : 0;
    } else if (end) {
        // An end on or before the start day still ends the series: on its first day.
        p.EndType = kEndTypeAfterDate;
        p.EndDate = *end;
    }

    enum { kType, kInterval, kDaysOfWeek, kDayOfMonth, kWeek };
    static constexpr std::array<const char*, 5> kPatternFields{
        "OPFRecurrencePatternType", "OPFRecurrencePatternInterval", "OPFRecurrencePatternDaysOfWeek",
        "OPFRecurrencePatternDayOfMonth", "OPFRecurrencePatternWeek"};
    const auto pattern = opfxml::FirstChildren(fields[kPattern], kPatternFields);
    int64_t interval = opfxml::Integer(pattern[kInterval]);
    if (interval <= 0)
        interval = 1;
    const uint32_t dayMask = opfxml::DayMask(pattern[kDaysOfWeek]);
    const std::string_view type = pattern[kType].child_value();
    const auto dayOfMonth = [&] { return static_cast<uint32_t>(opfxml::Integer(pattern[kDayOfMonth])); };
    const auto week = [&] { return static_cast<uint32_t>(opfxml::Integer(pattern[kWeek])); };
    p.Period = opfxml::Period(interval, 1);
    if (type == "OPFRecurrencePatternDaily") {
        p.RecurFrequency = kRecurFrequencyDaily;
        p.PatternType = kPatternTypeDay;
        p.Period = opfxml::Period(interval, 1440);
    } else if (type == "OPFRecurrencePatternWeekly") {
        p.RecurFrequency = kRecurFrequencyWeekly;
        p.PatternType = kPatternTypeWeek;
        p.PatternTypeSpecific = dayMask;
    } else if (type == "OPFRecurrencePatternAbsoluteMonthly") {
        p.RecurFrequency = kRecurFrequencyMonthly;
        p.PatternType = kPatternTypeMonth;
        p.PatternTypeSpecific = dayOfMonth();
    } else if (type == "OPFRecurrencePatternRelativeMonthly") {
        p.RecurFrequency = kRecurFrequencyMonthly;
        p.PatternType = kPatternTypeMonthNth;
        p.PatternTypeSpecific = dayMask;
        p.PatternTypeSpecificN = week();
    } else if (type == "OPFRecurrencePatternAbsoluteYearly") {
        p.RecurFrequency = kRecurFrequencyYearly;
        p.PatternType = kPatternTypeMonth;
        p.Period = opfxml::Period(interval, 12);
        p.PatternTypeSpecific = dayOfMonth();
    } else if (type == "OPFRecurrencePatternRelativeYearly") {
        p.RecurFrequency = kRecurFrequencyYearly;
        p.PatternType = kPatternTypeMonthNth;
        p.Period = opfxml::Period(interval, 12);
        p.PatternTypeSpecific = dayMask;
        p.PatternTypeSpecificN = week();
    }
    p.FirstDateTime = opfxml::FirstDateTime(p);
}

void FillAppointmentPattern(uint32_t startMinuteOfDay, uint32_t endMinuteOfDay,
                            AppointmentRecurrencePatternStruct& result)
{
    result.StartTimeOffset = startMinuteOfDay;
    result.EndTimeOffset = endMinuteOfDay;
    result.ReaderVersion2 = 0x3006;
    result.WriterVersion2 = 0x3008;
    result.ExceptionCount = 0;
}

}  // namespace

std::shared_ptr<RecurrencePatternStruct> XMLToRecurrencePatternStruct(const pugi::xml_node& node,
                                                                      const icu::TimeZone* zone)
{
    const pugi::xml_node root = node.child("OPFCalendarEventCopyRecurrence");
    if (!root)
        return nullptr;
    auto result = std::make_shared<RecurrencePatternStruct>();
    auto wallClock = [zone](int64_t instant) { return Utilities::UTCToLocal(instant, zone, true); };
    ReadPattern(root, wallClock, *result);
    return result;
}

std::shared_ptr<AppointmentRecurrencePatternStruct> XMLToAppointmentRecurrencePatternStruct(
    const pugi::xml_node& node, uint32_t startMinuteOfDay, uint32_t endMinuteOfDay, const icu::TimeZone* zone)
{
    if (!node)
        return nullptr;
    auto result = std::make_shared<AppointmentRecurrencePatternStruct>();
    FillAppointmentPattern(startMinuteOfDay, endMinuteOfDay, *result);
    result->RecurrencePattern = XMLToRecurrencePatternStruct(node, zone);
    if (!result->RecurrencePattern) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: XMLToAppointmentRecurrencePatternStruct - arpPattern.RecurrencePattern is NULL\n");
        return nullptr;
    }
    return result;
}

bool ReadOPFRecurrence(const pugi::xml_node& recurrence, uint32_t startMinuteOfDay, uint32_t endMinuteOfDay,
                       Utilities::ZoneClock* clock, AppointmentRecurrencePatternStruct& pattern,
                       RecurrencePatternStruct& recurrencePattern)
{
    if (!recurrence)
        return false;
    pattern = AppointmentRecurrencePatternStruct();
    FillAppointmentPattern(startMinuteOfDay, endMinuteOfDay, pattern);
    auto wallClock = [clock](int64_t instant) { return clock ? clock->WallClock(instant) : instant; };
    ReadPattern(recurrence, wallClock, recurrencePattern);
    // Shared with no owner: the caller owns both structures, and the pattern is only read while
    // they live.
    pattern.RecurrencePattern = std::shared_ptr<RecurrencePatternStruct>(std::shared_ptr<void>(), &recurrencePattern);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
