/*
 * Turns a recurrence pattern into iCalendar text: the RRULE, then an RDATE line or a returned list
 * of moved occurrences, then the EXDATE lines. The public overloads lead to AppendRecurrenceLines
 * with a SeriesClock, which settles how the times of the series are written. The rule is built
 * first because a pattern it refuses must leave the text as it was. Exceptions are read before
 * deleted days, since the days they override decide which EXDATE lines are left out.
 */
#include "converters/recurrence/RecurrenceLines.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/log/GlobalLog.h"
#include "core/time/BasicDateTime.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/ZoneArithmetic.h"
#include "core/time/ZoneOffsets.h"

namespace DraveneMIMEEngineCommon {

using namespace std::string_view_literals;

namespace {

constexpr int64_t kMinutesPerDay = 1440;

// The blob's minutes as seconds of the same wall clock counted as if it were UTC.
int64_t WallClockSeconds(uint64_t minutes)
{
    // The cast to a signed type lets times before 1970 come out negative.
    return static_cast<int64_t>(minutes) * 60 - Utilities::kSecondsFrom1601To1970;
}

void AppendCivil(std::string& out, int64_t seconds, bool dateOnly, bool utc)
{
    // Rounds down, not towards zero, so that the second of the day is never negative: -1 gives day
    // -1 and second 86399, the last second of 1969.
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t secondOfDay = seconds - days * 86400;
    const Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
    if (date.year >= 0 && date.year <= 9999) {
        Utilities::AppendBasicDateTime(out, seconds, dateOnly);
        if (!dateOnly && utc)
            out += 'Z';
        return;
    }
    // The four digits are a minimum width, so the year 10000 is written with all five.
    char text[32];
    if (dateOnly)
        std::snprintf(text, sizeof text, "%04lld%02d%02d", static_cast<long long>(date.year),
                      date.month, date.day);
    else
        std::snprintf(text, sizeof text, "%04lld%02d%02dT%02d%02d%02d%s",
                      static_cast<long long>(date.year), date.month, date.day,
                      static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                      static_cast<int>(secondOfDay % 60), utc ? "Z" : "");
    out += text;
}

void AppendNumber(std::string& out, uint32_t value)
{
    // Ten digits hold the largest value, 4294967295. No terminator is needed because the length
    // comes from the returned end pointer.
    char digits[10];
    out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

bool IsUTC(const icu::TimeZone& zone)
{
    // The view below points into this string's buffer, so the string must stay alive and unchanged
    // while the names are compared.
    icu::UnicodeString id;
    zone.getID(id);
    // The names first, compared in place: ICU works out the offsets for the present day.
    const std::u16string_view name(id.getBuffer(), static_cast<size_t>(id.length()));
    for (const std::u16string_view utc : {u"UTC", u"GMT", u"Etc/UTC", u"Etc/GMT", u"Etc/UCT", u"UCT",
                                          u"Etc/Universal", u"Universal", u"Zulu"})
        if (name == utc)
            return zone.getRawOffset() == 0 && !zone.useDaylightTime();
    // An offset of zero is not enough: a zone such as Africa/Abidjan keeps its own name and is
    // written with a TZID.
    return false;
}

// How the times of the series are written: the zone's TZID, UTC, or dates alone.
class SeriesClock {
public:
    // A null zone gets an empty TZID just as UTC does, so the other methods need to test only
    // `tzid_`.
    SeriesClock(const icu::TimeZone* zone, bool allDay)
        : zone_(zone), allDay_(allDay), tzid_(zone != nullptr ? RecurrenceZoneId(*zone) : std::string())
    {
    }
    // Keeps pointers to the clock and its zone, so both must outlive this object; the TZID is
    // copied. The caller passes an empty one for UTC, or the times lose their "Z".
    SeriesClock(Utilities::ZoneClock& clock, std::string_view tzid, bool allDay)
        : zone_(&clock.Zone()), clock_(&clock), allDay_(allDay), tzid_(tzid)
    {
    }

    // The instant of a wall-clock time of the series.
    int64_t Instant(uint64_t minutes) const
    {
        const int64_t wall = WallClockSeconds(minutes);
        // In UTC the wall clock is the instant already. Returning here also keeps a null zone out
        // of the conversion below.
        if (tzid_.empty())
            return wall;
        return clock_ != nullptr ? clock_->Instant(wall) : Utilities::LocalToUTC(wall, zone_, true);
    }

    // Writes UTC with "Z" whatever the zone of the series, unlike AppendDtStartForm, which keeps
    // the wall clock.
    void AppendInstant(std::string& out, uint64_t minutes) const { AppendCivil(out, Instant(minutes), false, true); }

    // A value in the form of DTSTART, with its parameters: ";TZID=...:v", ";VALUE=DATE:v" or ":v".
    void AppendDtStartForm(std::string& out, uint64_t minutes) const
    {
        const int64_t wall = WallClockSeconds(minutes);
        // Tested before the zone, so an all-day series in a named zone still gets plain dates
        // without a TZID.
        if (allDay_) {
            out += ";VALUE=DATE:"sv;
            AppendCivil(out, wall, true, false);
        } else if (tzid_.empty()) {
            out += ':';
            AppendCivil(out, wall, false, true);
        } else {
            out += ";TZID="sv;
            out += tzid_;
            out += ':';
            AppendCivil(out, wall, false, false);
        }
    }

    bool AllDay() const { return allDay_; }

private:
    const icu::TimeZone* zone_;
    Utilities::ZoneClock* clock_ = nullptr;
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
void AppendMonthDayPart(std::string& out, uint32_t day)
{
    out += ";BYMONTHDAY="sv;
    if (day <= 28) {
        AppendNumber(out, day);
        return;
    }
    // Every month has a 28th, so the list always has a candidate. Day 30 gives "28,29,30" with
    // BYSETPOS=-1: the 30th in April, the 28th or 29th in February.
    out += "28";
    for (uint32_t candidate = 29; candidate <= day; ++candidate) {
        out += ',';
        AppendNumber(out, candidate);
    }
    out += ";BYSETPOS=-1";
}

// The month (1 to 12) of a day count since 1601-01-01.
int MonthOfMinutes(uint32_t minutes)
{
    const int64_t days = WallClockSeconds(minutes) / 86400;
    return Utilities::CivilDateFromDays(days).month;
}

// The rule's text after "RRULE:" appended to `rule`; false, with `rule` as it was, when iCalendar
// cannot express the pattern.
bool AppendRuleText(std::string& rule, const AppointmentRecurrencePatternStruct& appointment,
                    const SeriesClock& clock)
{
    // Dereferenced without a test: the public overloads return early when there is no pattern.
    const RecurrencePatternStruct& p = *appointment.RecurrencePattern;
    if (p.CalendarType != 0) {
        LogUnmappable("not a Gregorian calendar");
        return false;
    }
    // The rule grows piece by piece while checks are still to come, so a late refusal, such as a
    // count of 0, must cut it back to this length.
    const size_t mark = rule.size();
    const auto refuse = [&](const char* why) {
        LogUnmappable(why);
        rule.resize(mark);
        return false;
    };
    rule += "FREQ="sv;
    std::string days;
    // The field is a day mask only for some pattern types. For a monthly day it is the day's
    // number, and this list then goes unused. Bits above 0x40 are ignored here, which is why the
    // cases below test for 0x7F themselves.
    AppendRRuleDayList(p.PatternTypeSpecific, days);
    // The day part of monthly and yearly patterns; false when there is none.
    auto appendMonthPart = [&]() {
        switch (p.PatternType) {
        case kPatternTypeMonth:
            if (p.PatternTypeSpecific < 1 || p.PatternTypeSpecific > 31)
                return false;
            AppendMonthDayPart(rule, p.PatternTypeSpecific);
            return true;
        case kPatternTypeMonthNth:
            if (days.empty() || p.PatternTypeSpecificN < 1 || p.PatternTypeSpecificN > 5)
                return false;
            // BYSETPOS picks among all the listed days of the month together: mask 0x3E with 2
            // means the second weekday from Monday to Friday, not the second of each.
            rule += ";BYDAY="sv;
            rule += days;
            rule += ";BYSETPOS="sv;
            // Some months have no fifth such day, so 5 stands for the last one and is counted from
            // the end.
            if (p.PatternTypeSpecificN == 5)
                rule += "-1";
            else
                AppendNumber(rule, p.PatternTypeSpecificN);
            return true;
        case kPatternTypeMonthEnd:
            rule += ";BYMONTHDAY=-1";
            return true;
        default:
            return false;
        }
    };
    // Readers hold an interval in 16 bits (libical refuses the whole rule above this); Outlook
    // itself never writes one near it, so a larger one comes from a damaged pattern.
    constexpr uint32_t kMaxInterval = 32767;
    // The unit of Period depends on the frequency: 4320 minutes make 3 days, 24 months make 2
    // years, and weeks and months are taken as they are.
    const uint32_t interval = p.RecurFrequency == kRecurFrequencyDaily   ? p.Period / kMinutesPerDay
                              : p.RecurFrequency == kRecurFrequencyYearly ? p.Period / 12
                                                                          : p.Period;
    if (interval > kMaxInterval)
        return refuse("interval too long");
    switch (p.RecurFrequency) {
    case kRecurFrequencyDaily:
        if (p.PatternType == kPatternTypeDay) {
            // A shorter period would divide to INTERVAL=0, which iCalendar does not allow.
            if (p.Period < kMinutesPerDay)
                return refuse("daily interval under a day");
            rule += "DAILY;INTERVAL="sv;
            AppendNumber(rule, p.Period / kMinutesPerDay);
        } else if (p.PatternType == kPatternTypeWeek && !days.empty() && p.PatternTypeSpecific <= 0x7F) {
            // A daily pattern with a day mask becomes a day filter without an interval: 0x3E gives
            // "DAILY;BYDAY=MO,TU,WE,TH,FR".
            rule += "DAILY;BYDAY="sv;
            rule += days;
        } else {
            return refuse("daily pattern of this kind");
        }
        break;
    case kRecurFrequencyWeekly:
        if (p.PatternType != kPatternTypeWeek || days.empty() || p.PatternTypeSpecific > 0x7F ||
            p.Period == 0)
            return refuse("weekly pattern without days or interval");
        rule += "WEEKLY;INTERVAL="sv;
        AppendNumber(rule, p.Period);
        rule += ";BYDAY="sv;
        rule += days;
        break;
    case kRecurFrequencyMonthly: {
        // The mask limit applies to the nth kind alone; a day number has its own range check in
        // appendMonthPart.
        if (p.Period == 0 || (p.PatternType == kPatternTypeMonthNth && p.PatternTypeSpecific > 0x7F))
            return refuse("monthly pattern of this kind");
        rule += "MONTHLY;INTERVAL="sv;
        AppendNumber(rule, p.Period);
        if (!appendMonthPart())
            return refuse("monthly pattern of this kind");
        break;
    }
    case kRecurFrequencyYearly: {
        // Only whole years can be written, so a period of 18 months is refused.
        if (p.Period < 12 || p.Period % 12 != 0 ||
            (p.PatternType == kPatternTypeMonthNth && p.PatternTypeSpecific > 0x7F))
            return refuse("yearly pattern of this kind");
        // The first occurrence's month; FirstDateTime only when the start is missing.
        const int month = MonthOfMinutes(p.StartDate != 0 ? p.StartDate : p.FirstDateTime);
        rule += "YEARLY;INTERVAL="sv;
        AppendNumber(rule, p.Period / 12);
        // Without BYMONTH the day part would apply to the whole year instead of one month.
        rule += ";BYMONTH="sv;
        AppendNumber(rule, static_cast<uint32_t>(month));
        if (!appendMonthPart())
            return refuse("yearly pattern of this kind");
        break;
    }
    default:
        return refuse("unknown frequency");
    }
    switch (p.EndType) {
    case kEndTypeAfterDate:
        // The last occurrence's start: an UNTIL of midnight would drop the last day.
        rule += ";UNTIL="sv;
        // UNTIL follows the kind of DTSTART: a date for an all-day series, else a UTC instant. The
        // sum is made in 64 bits so that it cannot wrap. With an offset of 540 minutes, in a zone
        // four hours behind UTC, the last day ends in T130000Z.
        if (clock.AllDay())
            AppendCivil(rule, WallClockSeconds(p.EndDate), true, false);
        else
            clock.AppendInstant(rule, uint64_t{p.EndDate} + appointment.StartTimeOffset);
        break;
    case kEndTypeAfterCount:
        if (p.OccurrenceCount == 0)
            return refuse("count of 0");
        // Readers hold a count in a signed 32-bit integer and refuse the whole rule past it;
        // Outlook never writes one near it, so a larger one comes from a damaged pattern.
        if (p.OccurrenceCount > 0x7FFFFFFFu)
            return refuse("count too large");
        rule += ";COUNT="sv;
        AppendNumber(rule, p.OccurrenceCount);
        break;
    // Any other end type gets neither UNTIL nor COUNT, which makes the series endless.
    default:
        break;
    }
    // The test also keeps the table index in range. Without WKST readers take Monday, which
    // matters for weekly rules that skip weeks.
    if (p.FirstDOW <= 6) {
        rule += ";WKST="sv;
        rule.append(kRecurrenceDayCodes[p.FirstDOW], 2);
    }
    return true;
}

}  // namespace

// Mask 0x2A gives "MO,WE,FR"; a mask of 0 appends nothing, which the rule builder takes as a
// pattern without days.
void AppendRRuleDayList(uint32_t mask, std::string& text)
{
    bool first = true;
    for (int day = 0; day < 7; ++day) {
        if ((mask & (1u << day)) == 0)
            continue;
        if (!first)
            text += ',';
        text.append(kRecurrenceDayCodes[day], 2);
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
    // The text is empty for a refused pattern, so the stream never receives half a rule.
    out << text;
    return moved;
}

namespace {

std::shared_ptr<RepeatInformationList> AppendRecurrenceLines(const AppointmentRecurrencePatternStruct& pattern,
                                                             const SeriesClock& clock, std::string& text,
                                                             bool writeRDates, bool allDay)
{
    // Taken before the line's own beginning: AppendRuleText restores only what it added after
    // "RRULE:".
    const size_t mark = text.size();
    text += "\r\nRRULE:"sv;
    if (!AppendRuleText(text, pattern, clock)) {
        text.resize(mark);
        return nullptr;
    }

    // Only records that describe a whole exception: the reader keeps the two lists in step.
    std::shared_ptr<RepeatInformationList> moved;
    // Midnights of the replaced occurrences, in the form of the deleted list: an original start of
    // 4860 minutes is kept as 4320. The list stays empty with `writeRDates`, so there each deleted
    // day gets its EXDATE and the RDATE line supplies the new time.
    std::vector<uint32_t> overriddenDays;
    if (writeRDates) {
        std::string periods;
        for (const ExceptionInfoStruct& info : pattern.ExceptionInfo) {
            if (info.StartDateTime == 0)
                continue;
            // A line break followed by a space is iCalendar's folding, so readers join the periods
            // back into one line.
            if (!periods.empty())
                periods += ",\r\n ";
            clock.AppendInstant(periods, info.StartDateTime);
            periods += '/';
            clock.AppendInstant(periods, info.EndDateTime);
        }
        if (!periods.empty())
            text += "\r\nRDATE;VALUE=PERIOD:" + periods;
    } else {
        // Counts by index because the caller needs the record's place in ExceptionInfo; skipped
        // records still count, so the first entry returned may have index 1.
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
        if (!overridden) {
            text += "\r\nEXDATE"sv;
            // An EXDATE must match the occurrence's exact start, so a timed series adds its start
            // time to the deleted midnight.
            clock.AppendDtStartForm(text, uint64_t{day} + (allDay ? 0 : pattern.StartTimeOffset));
        }
    }
    // Null here means that no occurrences were returned, not that the rule was refused; only a
    // refusal leaves the text unchanged.
    return moved;
}

}  // namespace

std::string RecurrenceZoneId(const icu::TimeZone& zone)
{
    std::string tzid;
    if (!IsUTC(zone)) {
        icu::UnicodeString id;
        zone.getID(id);
        id.toUTF8String(tzid);
    }
    return tzid;
}

std::shared_ptr<RepeatInformationList> AppointmentRecurrencePatternToRRule(
    const AppointmentRecurrencePatternStruct& pattern, const icu::TimeZone* zone, std::string& text,
    bool writeRDates, bool allDay)
{
    if (!pattern.RecurrencePattern)
        return nullptr;
    return AppendRecurrenceLines(pattern, SeriesClock(zone, allDay), text, writeRDates, allDay);
}

std::shared_ptr<RepeatInformationList> AppointmentRecurrencePatternToRRule(
    const AppointmentRecurrencePatternStruct& pattern, Utilities::ZoneClock& clock, std::string_view tzid,
    std::string& text, bool writeRDates, bool allDay)
{
    if (!pattern.RecurrencePattern)
        return nullptr;
    return AppendRecurrenceLines(pattern, SeriesClock(clock, tzid, allDay), text, writeRDates, allDay);
}

}  // namespace DraveneMIMEEngineCommon
