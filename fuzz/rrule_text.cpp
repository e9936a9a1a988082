// Arbitrary RRULE values read into the recurrence structure for a start in a zone with daylight
// time: an answer or null, never a fault, and quickly (a series' end is counted by arithmetic,
// whatever its COUNT or UNTIL). An answer's end is one Outlook can hold, and for a short series
// the day libical's walk of the rule ends on; it writes recurrence lines.
#include <libical/ical.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <unicode/timezone.h>

#include "converters/recurrence/RRuleReader.h"
#include "converters/recurrence/RecurrenceLines.h"
#include "core/log/GlobalLog.h"
#include "core/time/EpochConversions.h"
#include "core/time/ZoneArithmetic.h"

namespace {

// The day (minutes since 1601) of the rule's `n`th occurrence from the wall clock `startWall`,
// walked by libical; 0 when it has fewer. Nothing when libical refuses the rule (a part it does
// not know, which the reader leaves out).
std::optional<uint32_t> LibicalNthDay(const std::string& rule, int64_t startWall, uint32_t n)
{
    icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.c_str());
    if (recurrence.freq == ICAL_NO_RECURRENCE) {
        icalerror_clear_errno();
        return std::nullopt;
    }
    icalrecur_iterator* iterator =
        icalrecur_iterator_new(recurrence, icaltime_from_timet_with_zone(static_cast<time_t>(startWall), 0, nullptr));
    icalerror_clear_errno();
    if (iterator == nullptr)
        return std::nullopt;
    uint32_t day = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next)) {
            day = 0;
            break;
        }
        const int64_t wall = icaltime_as_timet(next);
        day = static_cast<uint32_t>((wall + Utilities::kSecondsFrom1601To1970) / 86400 * 1440);
    }
    icalrecur_iterator_free(iterator);
    return day;
}

// Whole KEY=VALUE pieces of letters, digits and signs: text libical and the reader read alike
// (libical takes the number at the head of a garbled piece the reader leaves out).
bool Clean(const std::string& rule)
{
    size_t equals = 0;
    for (const char c : rule) {
        if (c == ';') {
            if (equals != 1)
                return false;
            equals = 0;
        } else if (c == '=') {
            ++equals;
        } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != ',' && c != '+' && c != '-') {
            return false;
        }
    }
    return equals == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = DraveneCommon::LogAlways + 1;
    using namespace DraveneMIMEEngineCommon;
    static const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("Pacific/Chatham"));
    const std::string rule(reinterpret_cast<const char*>(data), size);
    const int64_t start = 1711274400;  // 24 Mar 2024, 10:00 UTC
    auto pattern = RRuleToAppointmentRecurrencePatternStruct(rule, start, start + 3600, zone.get());
    if (!pattern)
        return 0;
    if (!pattern->RecurrencePattern)
        std::abort();
    const RecurrencePatternStruct& p = *pattern->RecurrencePattern;
    if (p.EndType == kEndTypeAfterCount || p.EndType == kEndTypeAfterDate) {
        // At most one occurrence a day, none after Outlook's last day.
        const uint32_t days = p.EndDate >= p.StartDate ? (p.EndDate - p.StartDate) / 1440 + 1 : 0;
        if (p.OccurrenceCount == 0 || p.OccurrenceCount > 0x7FFFFFFFu || p.EndDate < p.StartDate ||
            p.EndDate > kNeverEndingEndDate || (p.EndType == kEndTypeAfterDate && p.OccurrenceCount > days))
            std::abort();
        // A short series ends where libical's walk of its rule (upper-cased: libical reads capitals
        // only) ends it. Its COUNT or UNTIL is libical's to apply here.
        if (p.EndType == kEndTypeAfterCount && p.OccurrenceCount <= 400 && Clean(rule)) {
            std::string upper = rule;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const int64_t startWall = Utilities::UTCToLocal(start, zone.get(), true);
            const auto day = LibicalNthDay(upper, startWall, p.OccurrenceCount);
            if (day && *day != p.EndDate)
                std::abort();
        }
    }
    std::ostringstream lines;
    AppointmentRecurrencePatternToRRule(*pattern, zone.get(), lines, false);
    return 0;
}
