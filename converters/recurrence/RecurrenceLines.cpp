#include "converters/recurrence/RecurrenceLines.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/log/GlobalLog.h"
#include "core/time/BasicDateTime.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/ZoneArithmetic.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int64_t kMinutesPerDay = 1440;

// The blob's minutes as seconds of the same wall clock counted as if it were UTC.
int64_t WallClockSeconds(uint64_t minutes)
{
    return static_cast<int64_t>(minutes) * 60 - Utilities::kSecondsFrom1601To1970;
}

std::string FormatCivil(int64_t seconds, bool dateOnly, bool utc)
{
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t secondOfDay = seconds - days * 86400;
    const Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
    if (date.year >= 0 && date.year <= 9999) {
        std::string text;
        Utilities::AppendBasicDateTime(text, seconds, dateOnly);
        if (!dateOnly && utc)
            text += 'Z';
        return text;
    }
    char text[32];
    if (dateOnly)
        std::snprintf(text, sizeof text, "%04lld%02d%02d", static_cast<long long>(date.year),
                      date.month, date.day);
    else
        std::snprintf(text, sizeof text, "%04lld%02d%02dT%02d%02d%02d%s",
                      static_cast<long long>(date.year), date.month, date.day,
                      static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                      static_cast<int>(secondOfDay % 60), utc ? "Z" : "");
    return text;
}

// How the times of the series are written: the zone's TZID, UTC, or dates alone.
class SeriesClock {
public:
    SeriesClock(const icu::TimeZone* zone, bool allDay) : zone_(zone), allDay_(allDay)
    {
        if (zone_ != nullptr && !IsUTC(*zone_)) {
            icu::UnicodeString id;
            zone_->getID(id);
            id.toUTF8String(tzid_);
        }
    }

    // The instant of a wall-clock time of the series.
    int64_t Instant(uint64_t minutes) const
    {
        const int64_t wall = WallClockSeconds(minutes);
        return tzid_.empty() ? wall : Utilities::LocalToUTC(wall, zone_, true);
    }

    std::string InstantText(uint64_t minutes) const { return FormatCivil(Instant(minutes), false, true); }

    // A value in the form of DTSTART, with its parameters: ";TZID=...:v", ";VALUE=DATE:v" or ":v".
    std::string DtStartForm(uint64_t minutes) const
    {
        const int64_t wall = WallClockSeconds(minutes);
        if (allDay_)
            return ";VALUE=DATE:" + FormatCivil(wall, true, false);
        if (tzid_.empty())
            return ":" + FormatCivil(wall, false, true);
        return ";TZID=" + tzid_ + ":" + FormatCivil(wall, false, false);
    }

    bool AllDay() const { return allDay_; }

private:
    static bool IsUTC(const icu::TimeZone& zone)
    {
        icu::UnicodeString id;
        zone.getID(id);
        // The names first, compared in place: ICU works out the offsets for the present day.
        const std::u16string_view name(id.getBuffer(), static_cast<size_t>(id.length()));
        for (const std::u16string_view utc : {u"UTC", u"GMT", u"Etc/UTC", u"Etc/GMT", u"Etc/UCT", u"UCT",
                                              u"Etc/Universal", u"Universal", u"Zulu"})
            if (name == utc)
                return zone.getRawOffset() == 0 && !zone.useDaylightTime();
        return false;
    }

    const icu::TimeZone* zone_;
    bool allDay_;
    std::string tzid_;
};

void LogUnmappable(const char* why)
{
    DV_LOG(DraveneCommon::LogDiagnostic,
           "%s LOG: AppointmentRecurrencePatternToRRule - no recurrence rule: %s\n", why);
}

// Outlook puts a monthly day that a month lacks on that month's last day; iCalendar skips the
// month unless the rule picks the last of the candidate days.
std::string MonthDayPart(uint32_t day)
{
    if (day <= 28)
        return ";BYMONTHDAY=" + std::to_string(day);
    std::string part = ";BYMONTHDAY=28";
    for (uint32_t candidate = 29; candidate <= day; ++candidate)
        part += "," + std::to_string(candidate);
    return part + ";BYSETPOS=-1";
}

// The month (1 to 12) of a day count since 1601-01-01.
int MonthOfMinutes(uint32_t minutes)
{
    const int64_t days = WallClockSeconds(minutes) / 86400;
    return Utilities::CivilDateFromDays(days).month;
}

// The rule's text after "RRULE:", or nothing when iCalendar cannot express the pattern.
std::optional<std::string> RuleText(const AppointmentRecurrencePatternStruct& appointment,
                                    const SeriesClock& clock)
{
    const RecurrencePatternStruct& p = *appointment.RecurrencePattern;
    if (p.CalendarType != 0) {
        LogUnmappable("not a Gregorian calendar");
        return std::nullopt;
    }
    std::string rule = "FREQ=";
    std::string days;
    AppendRRuleDayList(p.PatternTypeSpecific, days);
    // The day part of monthly and yearly patterns.
    auto monthPart = [&]() -> std::optional<std::string> {
        switch (p.PatternType) {
        case kPatternTypeMonth:
            if (p.PatternTypeSpecific < 1 || p.PatternTypeSpecific > 31)
                return std::nullopt;
            return MonthDayPart(p.PatternTypeSpecific);
        case kPatternTypeMonthNth:
            if (days.empty() || p.PatternTypeSpecificN < 1 || p.PatternTypeSpecificN > 5)
                return std::nullopt;
            return ";BYDAY=" + days + ";BYSETPOS=" +
                   (p.PatternTypeSpecificN == 5 ? std::string("-1") : std::to_string(p.PatternTypeSpecificN));
        case kPatternTypeMonthEnd:
            return std::string(";BYMONTHDAY=-1");
        default:
            return std::nullopt;
        }
    };
    // Readers hold an interval in 16 bits (libical refuses the whole rule above this); Outlook
    // itself never writes one near it, so a larger one comes from a damaged pattern.
    constexpr uint32_t kMaxInterval = 32767;
    const uint32_t interval = p.RecurFrequency == kRecurFrequencyDaily   ? p.Period / kMinutesPerDay
                              : p.RecurFrequency == kRecurFrequencyYearly ? p.Period / 12
                                                                          : p.Period;
    if (interval > kMaxInterval) {
        LogUnmappable("interval too long");
        return std::nullopt;
    }
    switch (p.RecurFrequency) {
    case kRecurFrequencyDaily:
        if (p.PatternType == kPatternTypeDay) {
            if (p.Period < kMinutesPerDay) {
                LogUnmappable("daily interval under a day");
                return std::nullopt;
            }
            rule += "DAILY;INTERVAL=" + std::to_string(p.Period / kMinutesPerDay);
        } else if (p.PatternType == kPatternTypeWeek && !days.empty() && p.PatternTypeSpecific <= 0x7F) {
            rule += "DAILY;BYDAY=" + days;
        } else {
            LogUnmappable("daily pattern of this kind");
            return std::nullopt;
        }
        break;
    case kRecurFrequencyWeekly:
        if (p.PatternType != kPatternTypeWeek || days.empty() || p.PatternTypeSpecific > 0x7F ||
            p.Period == 0) {
            LogUnmappable("weekly pattern without days or interval");
            return std::nullopt;
        }
        rule += "WEEKLY;INTERVAL=" + std::to_string(p.Period) + ";BYDAY=" + days;
        break;
    case kRecurFrequencyMonthly: {
        const auto part = monthPart();
        if (!part || p.Period == 0 || (p.PatternType == kPatternTypeMonthNth && p.PatternTypeSpecific > 0x7F)) {
            LogUnmappable("monthly pattern of this kind");
            return std::nullopt;
        }
        rule += "MONTHLY;INTERVAL=" + std::to_string(p.Period) + *part;
        break;
    }
    case kRecurFrequencyYearly: {
        const auto part = monthPart();
        if (!part || p.Period < 12 || p.Period % 12 != 0 ||
            (p.PatternType == kPatternTypeMonthNth && p.PatternTypeSpecific > 0x7F)) {
            LogUnmappable("yearly pattern of this kind");
            return std::nullopt;
        }
        // The first occurrence's month; FirstDateTime only when the start is missing.
        const int month = MonthOfMinutes(p.StartDate != 0 ? p.StartDate : p.FirstDateTime);
        rule += "YEARLY;INTERVAL=" + std::to_string(p.Period / 12) + ";BYMONTH=" + std::to_string(month) + *part;
        break;
    }
    default:
        LogUnmappable("unknown frequency");
        return std::nullopt;
    }
    switch (p.EndType) {
    case kEndTypeAfterDate:
        // The last occurrence's start: an UNTIL of midnight would drop the last day.
        if (clock.AllDay())
            rule += ";UNTIL=" + FormatCivil(WallClockSeconds(p.EndDate), true, false);
        else
            rule += ";UNTIL=" + clock.InstantText(uint64_t{p.EndDate} + appointment.StartTimeOffset);
        break;
    case kEndTypeAfterCount:
        if (p.OccurrenceCount == 0) {
            LogUnmappable("count of 0");
            return std::nullopt;
        }
        // Readers hold a count in a signed 32-bit integer and refuse the whole rule past it;
        // Outlook never writes one near it, so a larger one comes from a damaged pattern.
        if (p.OccurrenceCount > 0x7FFFFFFFu) {
            LogUnmappable("count too large");
            return std::nullopt;
        }
        rule += ";COUNT=" + std::to_string(p.OccurrenceCount);
        break;
    default:
        break;
    }
    if (p.FirstDOW <= 6)
        rule += std::string(";WKST=") + kRecurrenceDayCodes[p.FirstDOW];
    return rule;
}

}  // namespace

void AppendRRuleDayList(uint32_t mask, std::string& text)
{
    bool first = true;
    for (int day = 0; day < 7; ++day) {
        if ((mask & (1u << day)) == 0)
            continue;
        if (!first)
            text += ",";
        text += kRecurrenceDayCodes[day];
        first = false;
    }
}

std::shared_ptr<RepeatInformationList> AppointmentRecurrencePatternToRRule(
    const AppointmentRecurrencePatternStruct& pattern, const icu::TimeZone* zone, std::ostream& out,
    bool writeRDates, bool allDay)
{
    std::string text;
    std::shared_ptr<RepeatInformationList> moved =
        AppointmentRecurrencePatternToRRule(pattern, zone, text, writeRDates, allDay);
    out << text;
    return moved;
}

std::shared_ptr<RepeatInformationList> AppointmentRecurrencePatternToRRule(
    const AppointmentRecurrencePatternStruct& pattern, const icu::TimeZone* zone, std::string& text,
    bool writeRDates, bool allDay)
{
    if (!pattern.RecurrencePattern)
        return nullptr;
    const SeriesClock clock(zone, allDay);
    const std::optional<std::string> rule = RuleText(pattern, clock);
    if (!rule)
        return nullptr;
    text += "\r\nRRULE:";
    text += *rule;

    // Only records that describe a whole exception: the reader keeps the two lists in step.
    std::shared_ptr<RepeatInformationList> moved;
    std::vector<uint32_t> overriddenDays;
    if (writeRDates) {
        std::string periods;
        for (const ExceptionInfoStruct& info : pattern.ExceptionInfo) {
            if (info.StartDateTime == 0)
                continue;
            if (!periods.empty())
                periods += ",\r\n ";
            periods += clock.InstantText(info.StartDateTime) + "/" + clock.InstantText(info.EndDateTime);
        }
        if (!periods.empty())
            text += "\r\nRDATE;VALUE=PERIOD:" + periods;
    } else {
        for (size_t i = 0; i < pattern.ExceptionInfo.size(); ++i) {
            const ExceptionInfoStruct& info = pattern.ExceptionInfo[i];
            if (info.StartDateTime == 0)
                continue;
            if (!moved)
                moved = std::make_shared<RepeatInformationList>();
            // OriginalStartDate holds the replaced occurrence's start; the deleted list its day.
            overriddenDays.push_back(info.OriginalStartDate / kMinutesPerDay * kMinutesPerDay);
            moved->push_back({clock.Instant(info.StartDateTime), clock.Instant(info.EndDateTime),
                              clock.Instant(info.OriginalStartDate), i});
        }
    }

    for (uint32_t day : pattern.RecurrencePattern->DeletedInstanceDates) {
        if (day == 0)
            continue;
        bool overridden = false;
        for (uint32_t overriddenDay : overriddenDays)
            overridden = overridden || overriddenDay == day;
        if (!overridden)
            text += "\r\nEXDATE" + clock.DtStartForm(uint64_t{day} + (allDay ? 0 : pattern.StartTimeOffset));
    }
    return moved;
}

}  // namespace DraveneMIMEEngineCommon
