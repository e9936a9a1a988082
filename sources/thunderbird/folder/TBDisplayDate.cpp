#include "sources/thunderbird/folder/TBDisplayDate.h"

#include <cstdio>
#include <ctime>

#include "core/time/MailDates.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int64_t kFastDatesFrom = 315532800;  // 1980-01-01

}  // namespace

std::string TBDisplayDate(int64_t secondsSince1970)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The C library's and ICU's zone data differ on some zones' history: older dates take the
    // core's formatter, so the text is always the one it writes.
    if (secondsSince1970 < kFastDatesFrom)
        return Utilities::FormatRFC2822Date(secondsSince1970, nullptr);
    const time_t when = static_cast<time_t>(secondsSince1970);
    struct tm local {};
    if (!localtime_r(&when, &local))
        return {};
    // Zones before standard time have offsets with seconds: rounded to minutes, and the clock
    // time written for the rounded offset, so the two agree.
    const long total = local.tm_gmtoff;
    const long minutes = (total >= 0 ? total + 30 : total - 30) / 60;
    const time_t shifted = when + static_cast<time_t>(minutes * 60);
    struct tm clock {};
    if (!gmtime_r(&shifted, &clock))
        return {};
    const long magnitude = minutes < 0 ? -minutes : minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[clock.tm_wday % 7],
                  clock.tm_mday, kMonths[clock.tm_mon % 12], clock.tm_year + 1900, clock.tm_hour, clock.tm_min,
                  clock.tm_sec, minutes < 0 ? '-' : '+', magnitude / 60 % 100, magnitude % 60);
    return text;
}

}  // namespace DraveneMIMEEngineCommon
