/*
 * Replays the offset changes ICU knows for a zone, from 1970 up to a given onset, and writes each
 * as an observance block. The onset's wall-clock text and offset are parsed to seconds, joined
 * into a UTC moment, and compared with each transition; the results are formatted back into the
 * same text forms. An onset or zone that cannot be used gives an empty text and leaves `before`
 * untouched.
 */
#include "assets/cards/KnownZoneHistory.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include "core/time/CivilDates.h"
#include "core/time/TimeZoneResolver.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Seconds of a TZOFFSETFROM/TZOFFSETTO value ("+0530", "-093000"), or nothing.
std::optional<int64_t> OffsetSeconds(const std::string& text)
{
    // The length is tested first, so text[0] exists and the conversions below get digits only.
    // "+0530" gives 5 * 3600 + 30 * 60 = 19800.
    if ((text.size() != 5 && text.size() != 7) || (text[0] != '+' && text[0] != '-') ||
        !std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int64_t seconds = std::stoll(text.substr(1, 2)) * 3600 + std::stoll(text.substr(3, 2)) * 60 +
                            (text.size() == 7 ? std::stoll(text.substr(5, 2)) : 0);
    return text[0] == '-' ? -seconds : seconds;
}

std::string OffsetText(int64_t seconds)
{
    // The sign is taken off first, so that the divisions work on a positive number. Seconds are
    // written even when zero: 19800 becomes "+053000", a form OffsetSeconds reads too.
    const char sign = seconds < 0 ? '-' : '+';
    seconds = seconds < 0 ? -seconds : seconds;
    // Room for any value the fields can be given, not only the offsets a zone has.
    char text[64];
    std::snprintf(text, sizeof text, "%c%02lld%02lld%02lld", sign, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// Seconds since 1970 of a "YYYYMMDDTHHMMSS" wall-clock value, or nothing.
std::optional<int64_t> WallSeconds(const std::string& text)
{
    // A UTC value with a trailing "Z" has 16 characters and is refused.
    if (text.size() != 15 || text[8] != 'T')
        return std::nullopt;
    for (size_t i = 0; i < 15; ++i)
        if (i != 8 && (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    const auto number = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
    const int month = number(4, 2);
    const int day = number(6, 2);
    // The month is checked before CivilDaysInMonth is asked about it.
    if (month < 1 || month > 12 || day < 1 || day > Utilities::CivilDaysInMonth(number(0, 4), month))
        return std::nullopt;
    return Utilities::CivilDaysFromDateAnyYear(number(0, 4), month, day) * 86400 + number(9, 2) * 3600 +
           number(11, 2) * 60 + number(13, 2);
}

std::string WallText(int64_t seconds)
{
    // Rounds down, also before 1970, so that the rest stays within 0 to 86399: -1 gives day -1 and
    // rest 86399, which is 19691231T235959.
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const int64_t rest = seconds - days * 86400;
    const Utilities::CivilDate date = Utilities::CivilDateFromDaysAnyDay(days);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld%02d%02dT%02lld%02lld%02lld", static_cast<long long>(date.year), date.month,
                  date.day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

}  // namespace

std::string KnownZoneHistoryBefore(const std::string& tzid, const std::string& onsetWall, const std::string& onsetFrom,
                                   std::string& before)
{
    const std::optional<int64_t> wall = WallSeconds(onsetWall);
    const std::optional<int64_t> onsetOffset = OffsetSeconds(onsetFrom);
    if (!wall || !onsetOffset)
        return {};
    // Wall time minus the offset east of UTC is UTC: 19700102T000000 at +1000 is 86400 - 36000 =
    // 50400.
    const int64_t onset = *wall - *onsetOffset;
    const std::string id = Utilities::ResolveTimeZoneId(tzid);
    if (id.empty() || onset <= 0)
        return {};
    std::unique_ptr<icu::TimeZone> known(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    // Only BasicTimeZone offers getNextTransition; the cast also gives null when no zone was
    // created.
    auto* rules = dynamic_cast<icu::BasicTimeZone*>(known.get());
    if (!rules)
        return {};
    // Seconds east of UTC at a time (ICU answers in milliseconds).
    const auto offsetAt = [&](int64_t seconds) {
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        // The false says that the time is UTC, not local wall time.
        known->getOffset(static_cast<UDate>(seconds) * 1000.0, false, raw, dst, status);
        return U_SUCCESS(status) ? (int64_t{raw} + dst) / 1000 : int64_t{0};
    };
    std::string out;
    // The earliest observance's TZOFFSETFROM is the offset of every time before it.
    int64_t from = offsetAt(0);
    icu::TimeZoneTransition transition;
    // The search excludes its starting time, so each call moves on to a later transition. A change
    // at 1970's very first moment is already part of offsetAt(0).
    UDate at = 0;
    // Bounded: some zones change twice a year, and the onset may be centuries on.
    for (int count = 0; count < 512 && rules->getNextTransition(at, false, transition); ++count) {
        at = transition.getTime();
        const int64_t seconds = static_cast<int64_t>(at / 1000.0);
        // A transition at the onset itself is left to the calendar's own definition.
        if (seconds >= onset || !transition.getFrom() || !transition.getTo())
            break;
        const int64_t to = (int64_t{transition.getTo()->getRawOffset()} + transition.getTo()->getDSTSavings()) / 1000;
        const char* kind = transition.getTo()->getDSTSavings() != 0 ? "DAYLIGHT" : "STANDARD";
        // DTSTART is wall time by the offset in force before the change: a change at 07:00 UTC
        // from -18000 is written as T020000.
        out += std::string("BEGIN:") + kind + "\r\nDTSTART:" + WallText(seconds + from) + "\r\nTZOFFSETFROM:" +
               OffsetText(from) + "\r\nTZOFFSETTO:" + OffsetText(to) + "\r\nEND:" + kind + "\r\n";
        // Each observance thus starts from the offset the previous one ended with.
        from = to;
    }
    // Set even when no transition was found and the returned text is empty.
    before = OffsetText(offsetAt(onset - 1));
    return out;
}

}  // namespace DraveneMIMEEngineCommon
