#include "core/time/MailDates.h"

#include <memory>

#include "core/time/CachedDateFormat.h"
#include "core/time/CivilDates.h"
#include "core/time/ICalDates.h"
#include "core/time/ZoneOffsets.h"

namespace Utilities {

namespace {

icu::UnicodeString Format(CachedDateFormat& format, int64_t time, const icu::TimeZone* zone)
{
    return format.With(zone, icu::UnicodeString(), [&](icu::SimpleDateFormat& f) {
        icu::UnicodeString out;
        f.format(UDateFromSeconds(time), out);
        return out;
    });
}

// ICU's calendar is Julian before the Gregorian reform of October 1582 and writes years past
// 9999 with more digits; between these bounds its "EEE, dd MMM yyyy HH:mm:ss" in GMT is plain
// proleptic Gregorian arithmetic, which is written here without a formatter (a formatter per
// message was most of the cost of a message's summary line).
constexpr int64_t kFirstArithmeticSecond = CivilDaysFromDate(1583, 1, 1) * 86400;
constexpr int64_t kEndArithmeticSecond = CivilDaysFromDate(10000, 1, 1) * 86400;

enum class ClockLayout {
    RFC2822,  // "Mon, 05 Jan 2015 16:04:05"
    Mbox,     // "Mon Jan 05 16:04:05 2015"
    Display,  // "Mon, 05 Jan 2015 04:04 PM"
};

// `seconds` in GMT in the layout; false outside the bounds above.
bool GregorianClockText(int64_t seconds, std::string& out, ClockLayout layout = ClockLayout::RFC2822)
{
    if (seconds < kFirstArithmeticSecond || seconds >= kEndArithmeticSecond)
        return false;
    static constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int64_t days = seconds / 86400;
    int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const int weekday = static_cast<int>(((days % 7) + 7) % 7);
    const CivilDate date = CivilDateFromDays(days);
    // Every field has a fixed width within the bounds (the year has four digits): written digit
    // by digit, as a summary line per message of a large folder asks for it.
    char text[25];
    char* at = text;
    const auto name = [&at](const char* three) {
        for (int i = 0; i < 3; ++i)
            *at++ = three[i];
    };
    const auto digits = [&at](int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            at[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += width;
    };
    const auto clock = [&] {
        digits(secondOfDay / 3600, 2);
        *at++ = ':';
        digits(secondOfDay / 60 % 60, 2);
        *at++ = ':';
        digits(secondOfDay % 60, 2);
    };
    name(kWeekdays[weekday]);
    if (layout == ClockLayout::Display) {
        *at++ = ',';
        *at++ = ' ';
        digits(date.day, 2);
        *at++ = ' ';
        name(kMonths[date.month - 1]);
        *at++ = ' ';
        digits(date.year, 4);
        *at++ = ' ';
        const int64_t hour = secondOfDay / 3600;
        digits(hour % 12 == 0 ? 12 : hour % 12, 2);
        *at++ = ':';
        digits(secondOfDay / 60 % 60, 2);
        *at++ = ' ';
        *at++ = hour < 12 ? 'A' : 'P';
        *at++ = 'M';
    } else if (layout == ClockLayout::Mbox) {
        *at++ = ' ';
        name(kMonths[date.month - 1]);
        *at++ = ' ';
        digits(date.day, 2);
        *at++ = ' ';
        clock();
        *at++ = ' ';
        digits(date.year, 4);
    } else {
        *at++ = ',';
        *at++ = ' ';
        digits(date.day, 2);
        *at++ = ' ';
        name(kMonths[date.month - 1]);
        *at++ = ' ';
        digits(date.year, 4);
        *at++ = ' ';
        clock();
    }
    out.assign(text, static_cast<size_t>(at - text));
    return true;
}

// " +0100": a zone's offset of whole minutes as RFC 5322 and ICU's "ZZZ" write it.
void AppendOffsetText(std::string& out, int32_t minutes)
{
    const int32_t magnitude = minutes < 0 ? -minutes : minutes;
    const int32_t hours = magnitude / 60 % 100;
    const char text[] = {' ',
                         minutes < 0 ? '-' : '+',
                         static_cast<char>('0' + hours / 10),
                         static_cast<char>('0' + hours % 10),
                         static_cast<char>('0' + magnitude % 60 / 10),
                         static_cast<char>('0' + magnitude % 60 % 10)};
    out.append(text, sizeof text);
}

}  // namespace

std::u16string FormatDisplayDateTime(const int64_t& time, const icu::TimeZone* zone, bool withZone)
{
    // A summary line per listed or copied message: the zone's offset is asked directly (and kept
    // for its span) and the text written by arithmetic; the formatter is left for the years the
    // arithmetic does not cover and for offsets with seconds, which it writes with six digits.
    std::unique_ptr<icu::TimeZone> defaultZone(zone == nullptr ? icu::TimeZone::createDefault() : nullptr);
    const icu::TimeZone* effective = zone != nullptr ? zone : defaultZone.get();
    int32_t raw = 0;
    int32_t daylight = 0;
    int64_t local = 0;
    std::string clock;
    if (effective != nullptr && ZoneOffsetAt(*effective, UDateFromSeconds(time), raw, daylight) &&
        (raw + daylight) % 60000 == 0 &&
        !__builtin_add_overflow(time, static_cast<int64_t>((raw + daylight) / 1000), &local) &&
        GregorianClockText(local, clock, ClockLayout::Display)) {
        if (withZone)
            AppendOffsetText(clock, (raw + daylight) / 60000);
        return std::u16string(clock.begin(), clock.end());
    }
    static CachedDateFormat plain("EEE',' dd MMM yyyy hh':'mm a", USEnglish());
    static CachedDateFormat zoned("EEE',' dd MMM yyyy hh':'mm a ZZZ", USEnglish());
    icu::UnicodeString text = Format(withZone ? zoned : plain, time, zone);
    std::u16string out(text.getBuffer(), static_cast<size_t>(text.length()));
    if (out.size() > 127)
        out.resize(127);
    return out;
}

std::string FormatRFC2822Date(const int64_t& time, const icu::TimeZone* zone)
{
    // The zone's offset, rounded to whole minutes: zones before standard time (local mean time,
    // such as -07:52:58) would otherwise be written with seconds, which RFC 5322 does not allow.
    // The clock time is then written for that rounded offset so the two agree.
    // The zone is asked directly: no formatter is copied for it.
    std::unique_ptr<icu::TimeZone> defaultZone(zone == nullptr ? icu::TimeZone::createDefault() : nullptr);
    const icu::TimeZone* effective = zone != nullptr ? zone : defaultZone.get();
    int32_t offsetSeconds = 0;
    if (effective != nullptr) {
        int32_t raw = 0;
        int32_t daylight = 0;
        UErrorCode status = U_ZERO_ERROR;
        effective->getOffset(UDateFromSeconds(time), false, raw, daylight, status);
        if (U_SUCCESS(status)) {
            const int32_t total = (raw + daylight) / 1000;
            offsetSeconds = (total >= 0 ? total + 30 : total - 30) / 60 * 60;
        }
    }
    static CachedDateFormat clock("EEE',' dd MMM yyyy HH':'mm':'ss", USEnglish());
    std::string text;
    int64_t local = 0;
    if (__builtin_add_overflow(time, static_cast<int64_t>(offsetSeconds), &local) || !GregorianClockText(local, text))
        text = ToASCII(Format(clock, time + offsetSeconds, icu::TimeZone::getGMT()));
    AppendOffsetText(text, offsetSeconds / 60);
    return text;
}

bool FormatMboxFromDate(const int64_t& time, char* buffer, size_t capacity, const icu::TimeZone* zone)
{
    // One line per message of an mbox: the zone's offset (to the second, as the formatter takes
    // it) is asked directly and the clock written by arithmetic; the formatter is left for the
    // years the arithmetic does not cover.
    std::unique_ptr<icu::TimeZone> defaultZone(zone == nullptr ? icu::TimeZone::createDefault() : nullptr);
    const icu::TimeZone* effective = zone != nullptr ? zone : defaultZone.get();
    std::string text;
    bool written = false;
    if (effective != nullptr) {
        int32_t raw = 0;
        int32_t daylight = 0;
        UErrorCode status = U_ZERO_ERROR;
        effective->getOffset(UDateFromSeconds(time), false, raw, daylight, status);
        int64_t local = 0;
        written = U_SUCCESS(status) && (raw + daylight) % 1000 == 0 &&
                  !__builtin_add_overflow(time, static_cast<int64_t>((raw + daylight) / 1000), &local) &&
                  GregorianClockText(local, text, ClockLayout::Mbox);
    }
    if (!written) {
        static CachedDateFormat format("EEE MMM dd HH':'mm':'ss yyyy", USEnglish());
        text.clear();
        Format(format, time, zone).toUTF8String(text);
    }
    return CopyToBuffer(text, buffer, capacity);
}

}  // namespace Utilities
