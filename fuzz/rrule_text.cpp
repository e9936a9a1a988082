// Arbitrary RRULE values read into the recurrence structure for a start in a zone with daylight
// time: an answer or null, never a fault, and quickly (the expansion is capped). An answer
// writes recurrence lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <unicode/timezone.h>

#include "converters/recurrence/RRuleReader.h"
#include "converters/recurrence/RecurrenceLines.h"
#include "core/log/GlobalLog.h"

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
    if (!pattern->RecurrencePattern || pattern->RecurrencePattern->OccurrenceCount > kMostRecurrenceOccurrences)
        std::abort();
    std::ostringstream lines;
    AppointmentRecurrencePatternToRRule(*pattern, zone.get(), lines, false);
    return 0;
}
