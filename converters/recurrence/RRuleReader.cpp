#include "converters/recurrence/RRuleReader.h"

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include "assets/cards/VCFProperty.h"
#include "converters/recurrence/RegularSeries.h"
#include "core/log/GlobalLog.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/ICalDates.h"
#include "core/time/ZoneArithmetic.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

using RuleParts = std::map<std::string, std::string>;

std::nullptr_t Unmappable(const char* why, const std::string& rule)
{
    DV_LOG(DraveneCommon::LogDiagnostic,
           "%s LOG: RRuleToAppointmentRecurrencePatternStruct - stored as a single event (%s): %s\n",
           why, rule.c_str());
    return nullptr;
}

// A whole decimal number with an optional sign, nothing else.
std::optional<int64_t> Number(const std::string& text)
{
    size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (at == text.size() || text.size() - at > 10)
        return std::nullopt;
    int64_t value = 0;
    for (size_t i = at; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -value : value;
}

int DayIndex(const std::string& code)
{
    for (int i = 0; i < 7; ++i)
        if (code == kRecurrenceDayCodes[i])
            return i;
    return -1;
}

// BYDAY: the day mask and the one ordinal all pieces share (0 for none). Nothing when a piece is
// not a day, or the ordinals differ.
struct DayList {
    uint32_t mask = 0;
    int64_t ordinal = 0;
};

std::optional<DayList> ReadDays(const std::string& value)
{
    DayList days;
    bool first = true;
    for (const std::string& piece : SplitContentLineValue(value, ',')) {
        if (piece.size() < 2)
            return std::nullopt;
        const int day = DayIndex(piece.substr(piece.size() - 2));
        int64_t ordinal = 0;
        if (piece.size() > 2) {
            const auto n = Number(piece.substr(0, piece.size() - 2));
            if (!n || *n == 0)
                return std::nullopt;
            ordinal = *n;
        }
        if (day < 0 || (!first && ordinal != days.ordinal))
            return std::nullopt;
        days.mask |= 1u << day;
        days.ordinal = ordinal;
        first = false;
    }
    if (days.mask == 0)
        return std::nullopt;
    // "1SU,1MO" is the first Sunday and the first Monday; Outlook's nth of a set of days is one
    // day a month (the first that is a Sunday or a Monday).
    if (days.ordinal != 0 && (days.mask & (days.mask - 1)) != 0)
        return std::nullopt;
    return days;
}

// BYMONTHDAY: one day (1 to 31, or -1), or a run of consecutive days.
struct MonthDays {
    int64_t first = 0;
    int64_t last = 0;
};

std::optional<MonthDays> ReadMonthDays(const std::string& value)
{
    std::vector<int64_t> list;
    for (const std::string& piece : SplitContentLineValue(value, ',')) {
        const auto n = Number(piece);
        if (!n || *n == 0 || *n < -31 || *n > 31 || list.size() >= 31)
            return std::nullopt;
        list.push_back(*n);
    }
    if (list.empty())
        return std::nullopt;
    std::sort(list.begin(), list.end());
    for (size_t k = 1; k < list.size(); ++k)
        if (list[k] != list[k - 1] + 1)
            return std::nullopt;
    return MonthDays{list.front(), list.back()};
}

// A week of month days with one weekday is that weekday's nth: 1-7 the first, 8-14 the
// second... -7 to -1 the last.
std::optional<uint32_t> NthOfWeek(const MonthDays& run)
{
    if (run.last - run.first != 6)
        return std::nullopt;
    if (run.first == -7)
        return 5;
    if (run.first >= 1 && run.first <= 22 && (run.first - 1) % 7 == 0)
        return static_cast<uint32_t>((run.first - 1) / 7 + 1);
    return std::nullopt;
}

// Outlook's N of a month-nth pattern: 1 to 4, or 5 for the last.
std::optional<uint32_t> NthOf(int64_t ordinal)
{
    if (ordinal >= 1 && ordinal <= 4)
        return static_cast<uint32_t>(ordinal);
    if (ordinal == -1)
        return 5;
    return std::nullopt;
}

uint32_t MinutesOfWallClock(int64_t wallSeconds)
{
    return static_cast<uint32_t>((wallSeconds + Utilities::kSecondsFrom1601To1970) / 60);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return (a >= 0 ? a : a - (b - 1)) / b;
}

// The wall-clock seconds of the series' first occurrence, found by libical in floating time
// (the days of a daily-or-longer rule do not depend on offsets). Nothing when libical refuses the
// rule; an empty list when it has no occurrence.
std::optional<std::vector<int64_t>> FirstOccurrence(const std::string& ruleText, int64_t startWall)
{
    icalrecurrencetype recurrence = icalrecurrencetype_from_string(ruleText.c_str());
    if (recurrence.freq == ICAL_NO_RECURRENCE) {
        icalerror_clear_errno();
        return std::nullopt;
    }
    // The end is ours to apply: the rest of the series is counted by arithmetic.
    recurrence.count = 0;
    recurrence.until = icaltime_null_time();
    icaltimetype dtstart = icaltime_from_timet_with_zone(static_cast<time_t>(startWall), 0, nullptr);
    icalrecur_iterator* iterator = icalrecur_iterator_new(recurrence, dtstart);
    if (iterator == nullptr) {
        icalerror_clear_errno();
        return std::nullopt;
    }
    std::vector<int64_t> occurrences;
    if (const icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next))
        occurrences.push_back(icaltime_as_timet(next));
    icalrecur_iterator_free(iterator);
    return occurrences;
}

// The pattern's periods as regular steps from the first occurrence's day. `movesToMonthEnd`: a
// month day the rule takes as the last of a run of days, which a shorter month ends on.
RegularSeries StepsOf(const RecurrencePatternStruct& p, int64_t firstDay, bool movesToMonthEnd)
{
    RegularSeries series;
    series.firstDay = firstDay;
    switch (p.RecurFrequency) {
    case kRecurFrequencyDaily:
        series.step = p.PatternType == kPatternTypeWeek ? RegularSeries::Step::Weeks : RegularSeries::Step::Days;
        series.interval = p.PatternType == kPatternTypeWeek ? 1 : p.Period / 1440;
        break;
    case kRecurFrequencyWeekly:
        series.step = RegularSeries::Step::Weeks;
        series.interval = p.Period;
        break;
    default:
        series.step = RegularSeries::Step::Months;
        series.interval = p.Period;
        break;
    }
    if (series.step == RegularSeries::Step::Weeks || p.PatternType == kPatternTypeMonthNth)
        series.weekdays = p.PatternTypeSpecific;
    series.weekStart = static_cast<int>(p.FirstDOW);
    series.nth = static_cast<int>(p.PatternTypeSpecificN);
    series.monthDay = p.PatternType == kPatternTypeMonthEnd ? 31 : static_cast<int>(p.PatternTypeSpecific);
    series.movesToMonthEnd = p.PatternType == kPatternTypeMonthEnd || movesToMonthEnd;
    return series;
}

// The parts the pattern is made of, as one rule: libical reads garbled text its own way (the
// number at the head of a piece the reader leaves out, nothing after a NUL), and its first
// occurrence must be one of the rule read here.
std::string RuleAsRead(const RuleParts& parts)
{
    std::string text;
    for (const char* key : {"FREQ", "INTERVAL", "BYDAY", "BYMONTHDAY", "BYMONTH", "BYSETPOS", "WKST"})
        if (const auto found = parts.find(key); found != parts.end())
            text += std::string(text.empty() ? "" : ";") + key + "=" + found->second;
    return text;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The KEY=VALUE parts of an upper-cased rule; a later key replaces an earlier one.
RuleParts ReadParts(const std::string& upper)
{
    RuleParts parts;
    for (const std::string& piece : SplitContentLineValue(upper, ';')) {
        const size_t equals = piece.find('=');
        if (equals == std::string::npos || piece.find('=', equals + 1) != std::string::npos)
            continue;
        parts[piece.substr(0, equals)] = piece.substr(equals + 1);
    }
    return parts;
}

}  // namespace

std::optional<std::string> MergeRRules(const std::vector<std::string>& rules)
{
    if (rules.size() < 2)
        return std::nullopt;
    RuleParts merged;
    uint32_t mask = 0;
    for (const std::string& rule : rules) {
        RuleParts parts = ReadParts(Upper(rule));
        // A COUNT counts each rule's own occurrences: the union is no rule with one.
        if ((parts["FREQ"] != "WEEKLY" && parts["FREQ"] != "DAILY") || parts.count("COUNT") || !parts.count("BYDAY"))
            return std::nullopt;
        const auto days = ReadDays(parts["BYDAY"]);
        if (!days || days->ordinal != 0)
            return std::nullopt;
        mask |= days->mask;
        parts.erase("BYDAY");
        if (merged.empty())
            merged = std::move(parts);
        else if (parts != merged)
            return std::nullopt;
    }
    std::string text;
    for (const auto& [key, value] : merged)
        text += key + "=" + value + ";";
    text += "BYDAY=";
    bool first = true;
    for (int day = 0; day < 7; ++day)
        if (mask & (1u << day)) {
            text += first ? "" : ",";
            text += kRecurrenceDayCodes[day];
            first = false;
        }
    return text;
}

std::shared_ptr<AppointmentRecurrencePatternStruct> RRuleToAppointmentRecurrencePatternStruct(
    const std::string& ruleText, int64_t start, int64_t end, const icu::TimeZone* zone)
{
    const std::string upper = Upper(ruleText);
    RuleParts parts = ReadParts(upper);
    if (parts.empty())
        return nullptr;
    auto has = [&](const char* key) { return parts.count(key) != 0; };
    // libical reads the text up to a NUL: past one, its rule and ours would differ.
    if (upper.find('\0') != std::string::npos)
        return Unmappable("NUL in the rule", ruleText);

    // Refused before anything is expanded: a SECONDLY rule with a huge COUNT must cost nothing.
    const std::string freq = has("FREQ") ? parts["FREQ"] : "";
    if (freq != "DAILY" && freq != "WEEKLY" && freq != "MONTHLY" && freq != "YEARLY")
        return Unmappable("frequency not supported by Outlook", ruleText);
    for (const char* key : {"BYSECOND", "BYMINUTE", "BYHOUR", "BYYEARDAY", "BYWEEKNO", "RSCALE", "SKIP"})
        if (has(key))
            return Unmappable("rule part not supported by Outlook", ruleText);

    int64_t interval = 1;
    if (has("INTERVAL")) {
        const auto n = Number(parts["INTERVAL"]);
        if (!n || *n < 1 || *n > 999)
            return Unmappable("interval", ruleText);
        interval = *n;
    }
    std::optional<int64_t> count;
    if (has("COUNT") && !has("UNTIL")) {
        count = Number(parts["COUNT"]);
        // Readers hold a COUNT in a signed 32-bit integer.
        if (!count || *count < 1 || *count > 0x7FFFFFFF)
            return Unmappable("count", ruleText);
    }
    std::optional<DayList> days;
    if (has("BYDAY")) {
        days = ReadDays(parts["BYDAY"]);
        if (!days)
            return Unmappable("day list", ruleText);
    }
    // 0 when the rule has none: no set position is 0.
    int64_t setPos = 0;
    if (has("BYSETPOS")) {
        const auto position = Number(parts["BYSETPOS"]);
        if (!position || !NthOf(*position) || (days && days->ordinal != 0) || (!days && *position != -1))
            return Unmappable("set position", ruleText);
        setPos = *position;
    }
    // One day of the month. Two forms of several days mean one: a week of days with one weekday
    // is that weekday's nth, and the last of a run that every month has the start of is
    // Outlook's day that moves to a shorter month's end.
    std::optional<int64_t> monthDay;
    bool monthDayMovesToEnd = false;
    std::optional<uint32_t> weekOfMonth;
    if (has("BYMONTHDAY")) {
        const auto run = ReadMonthDays(parts["BYMONTHDAY"]);
        if (!run)
            return Unmappable("day of the month", ruleText);
        if (run->first == run->last && !days && setPos == 0) {
            monthDay = run->first;
            if (*monthDay < 0 && *monthDay != -1)
                return Unmappable("day of the month", ruleText);
        } else if (days && days->ordinal == 0 && (days->mask & (days->mask - 1)) == 0 && setPos == 0 && NthOfWeek(*run)) {
            weekOfMonth = NthOfWeek(*run);
        } else if (!days && setPos == -1 && run->first >= 1 && run->first <= 28) {
            monthDay = run->last;
            monthDayMovesToEnd = true;
            setPos = 0;
        } else {
            return Unmappable("day of the month", ruleText);
        }
    }
    std::optional<int64_t> month;
    if (has("BYMONTH")) {
        month = Number(parts["BYMONTH"]);
        if (!month || *month < 1 || *month > 12 || (freq != "YEARLY" && freq != "MONTHLY"))
            return Unmappable("month", ruleText);
    }
    // A monthly rule kept to one month is a yearly one: every lcm(interval, 12) months.
    const bool monthlyInOneMonth = freq == "MONTHLY" && month.has_value();

    // The series' first day and time of day, read in the event's zone. A start that is no
    // occurrence of its rule is not one of the series (for libical and dateutil alike): the
    // series begins on its first occurrence, and the parts the rule leaves out are that day's.
    const int64_t startWall = zone != nullptr ? Utilities::UTCToLocal(start, zone, true) : start;
    int64_t anchorWall = startWall;
    const auto first = FirstOccurrence(RuleAsRead(parts), startWall);
    if (first) {
        if (first->empty())
            return Unmappable("no occurrence", ruleText);
        anchorWall = std::max(startWall, first->front());
    } else if (has("UNTIL") || count) {
        return Unmappable("no occurrence", ruleText);
    }
    const int64_t startDay = FloorDiv(anchorWall, kSecondsPerDay);
    const Utilities::CivilDate startDate = Utilities::CivilDateFromDays(startDay);
    const int startWeekday = static_cast<int>(((startDay % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    if (startWall + Utilities::kSecondsFrom1601To1970 < 0 || startDate.year > 4500)
        return Unmappable("start outside the Outlook range", ruleText);

    auto result = std::make_shared<AppointmentRecurrencePatternStruct>();
    result->RecurrencePattern = std::make_shared<RecurrencePatternStruct>();
    RecurrencePatternStruct& p = *result->RecurrencePattern;
    p.ReaderVersion = p.WriterVersion = 0x3004;
    result->ReaderVersion2 = 0x3006;
    result->WriterVersion2 = 0x3008;
    result->StartTimeOffset = static_cast<uint32_t>((anchorWall - startDay * kSecondsPerDay) / 60);
    result->EndTimeOffset = result->StartTimeOffset + static_cast<uint32_t>(std::clamp<int64_t>((end - start) / 60, 0, 0x7FFFFFFF - 1440));
    p.StartDate = MinutesOfWallClock(startDay * kSecondsPerDay);
    // iCalendar's weeks begin on Monday unless the rule says otherwise.
    p.FirstDOW = 1;
    if (has("WKST")) {
        const int wkst = DayIndex(parts["WKST"]);
        if (wkst < 0)
            return Unmappable("week start", ruleText);
        p.FirstDOW = static_cast<uint32_t>(wkst);
    }

    // The day part of month-based rules; missing parts come from the start.
    auto monthPattern = [&]() -> bool {
        if (days) {
            const auto nth = days->ordinal != 0 ? NthOf(days->ordinal)
                             : setPos != 0      ? NthOf(setPos)
                                                : weekOfMonth;
            if (!nth)
                return false;
            p.PatternType = kPatternTypeMonthNth;
            p.PatternTypeSpecific = days->mask;
            p.PatternTypeSpecificN = *nth;
        } else if (monthDay && *monthDay == -1) {
            p.PatternType = kPatternTypeMonthEnd;
            p.PatternTypeSpecific = 31;
        } else {
            p.PatternType = kPatternTypeMonth;
            p.PatternTypeSpecific = static_cast<uint32_t>(monthDay ? *monthDay : startDate.day);
        }
        return true;
    };
    if (freq == "DAILY") {
        if (month || monthDay || setPos != 0 || weekOfMonth)
            return Unmappable("daily rule with month parts", ruleText);
        if (days) {
            // Every given weekday is Outlook's weekly pattern.
            if (days->ordinal != 0 || interval != 1)
                return Unmappable("daily rule with days", ruleText);
            p.RecurFrequency = kRecurFrequencyWeekly;
            p.PatternType = kPatternTypeWeek;
            p.PatternTypeSpecific = days->mask;
            p.Period = 1;
        } else {
            p.RecurFrequency = kRecurFrequencyDaily;
            p.PatternType = kPatternTypeDay;
            p.Period = static_cast<uint32_t>(interval * 1440);
        }
    } else if (freq == "WEEKLY") {
        if (monthDay || setPos != 0 || weekOfMonth || month || (days && days->ordinal != 0))
            return Unmappable("weekly rule with month parts", ruleText);
        p.RecurFrequency = kRecurFrequencyWeekly;
        p.PatternType = kPatternTypeWeek;
        p.PatternTypeSpecific = days ? days->mask : (1u << startWeekday);
        p.Period = static_cast<uint32_t>(interval);
    } else {
        if (month && *month != startDate.month)
            return Unmappable("month other than the start's", ruleText);
        // Without BYMONTH a yearly rule's days count through the whole year (BYDAY=1MO is the
        // year's first Monday, BYMONTHDAY=15 every month's 15th): no Outlook pattern says that.
        if (freq == "YEARLY" && !month && (days || monthDay))
            return Unmappable("yearly days without a month", ruleText);
        const bool yearly = freq == "YEARLY" || monthlyInOneMonth;
        p.RecurFrequency = yearly ? kRecurFrequencyYearly : kRecurFrequencyMonthly;
        p.Period = static_cast<uint32_t>(freq == "YEARLY"    ? interval * 12
                                         : monthlyInOneMonth ? std::lcm<int64_t>(interval, 12)
                                                             : interval);
        if (!monthPattern())
            return Unmappable("day list", ruleText);
    }

    // The end: the count or the last occurrence, by arithmetic on the pattern's steps. Outlook
    // shows nothing after 4500, so a series reaching past it ends there.
    if (has("UNTIL") || count) {
        const int64_t timeOfDay = anchorWall - startDay * kSecondsPerDay;
        const RegularSeries series = StepsOf(p, startDay, monthDayMovesToEnd);
        if (NthOccurrenceDay(series, 1) != startDay)
            return Unmappable("first occurrence off the pattern", ruleText);
        std::optional<int64_t> lastDay;
        if (has("UNTIL")) {
            const std::string& until = parts["UNTIL"];
            bool dateOnly = until.size() == 8;
            int64_t instant = Utilities::ParseICalDateTime(until, nullptr);
            if (instant == 0 && until.rfind("19700101", 0) != 0)
                return Unmappable("end date", ruleText);
            // A UTC value is an instant; a DATE or a floating value is the zone's wall clock.
            int64_t untilWall = until.back() == 'Z' && zone != nullptr ? Utilities::UTCToLocal(instant, zone, true) : instant;
            if (dateOnly)
                untilWall += kSecondsPerDay - 1;
            // The last day whose occurrence starts by the end.
            const int64_t untilDay = FloorDiv(untilWall - timeOfDay, kSecondsPerDay);
            const SeriesThrough through = OccurrencesThrough(series, untilDay);
            if (through.count == 0)
                return Unmappable("no occurrence", ruleText);
            if (untilDay > LastSeriesDay())
                DV_LOG(DraveneCommon::LogDiagnostic,
                       "%s LOG: RRuleToAppointmentRecurrencePatternStruct - the series ends after 4500, where Outlook's "
                       "calendar ends: it ends on its last occurrence before (%s)\n",
                       ruleText.c_str());
            p.OccurrenceCount = static_cast<uint32_t>(std::min<uint64_t>(through.count, UINT32_MAX));
            lastDay = through.lastDay;
        } else {
            p.OccurrenceCount = static_cast<uint32_t>(*count);
            lastDay = NthOccurrenceDay(series, p.OccurrenceCount);
            if (!lastDay) {
                DV_LOG(DraveneCommon::LogDiagnostic,
                       "%s LOG: RRuleToAppointmentRecurrencePatternStruct - the series' count reaches past 4500, where "
                       "Outlook's calendar ends (%s)\n",
                       ruleText.c_str());
                lastDay = LastSeriesDay();
            }
        }
        p.EndType = count ? kEndTypeAfterCount : kEndTypeAfterDate;
        p.EndDate = MinutesOfWallClock(*lastDay * kSecondsPerDay);
    } else {
        p.EndType = kEndTypeNever;
        p.EndDate = kNeverEndingEndDate;
        p.OccurrenceCount = 10;
    }

    // The first period's reference, from the start's local day.
    switch (p.RecurFrequency) {
    case kRecurFrequencyDaily:
        p.FirstDateTime = p.StartDate % p.Period;
        break;
    case kRecurFrequencyWeekly: {
        const int64_t back = (startWeekday - static_cast<int>(p.FirstDOW) + 7) % 7;
        const uint64_t weekStart = uint64_t{p.StartDate} - static_cast<uint64_t>(back) * 1440;
        p.FirstDateTime = static_cast<uint32_t>(weekStart % (uint64_t{p.Period} * 10080));
        break;
    }
    default: {
        // Real Gregorian months from January 1601, so intervals of more than a year count right.
        const int64_t months = (startDate.year - 1601) * 12 + (startDate.month - 1);
        const int64_t m = months % p.Period;
        const int64_t days1601 = Utilities::CivilDaysFromDate(1601 + m / 12, m % 12 + 1, 1) -
                                 Utilities::CivilDaysFromDate(1601, 1, 1);
        p.FirstDateTime = static_cast<uint32_t>(days1601 * 1440);
        break;
    }
    }
    return result;
}

}  // namespace DraveneMIMEEngineCommon
