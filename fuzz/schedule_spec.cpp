// Stored schedule texts come back from profile and task databases: any bytes must parse to some
// spec, format back to text that parses to the same fields, and describe without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/timer/ScheduleSpec.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    ScheduleSpec spec = ParseScheduleSpec(text);
    (void)DescribeSchedule(spec);
    std::string stored = FormatScheduleSpec(spec, spec.id.find('|') == std::string::npos);
    ScheduleSpec again = ParseScheduleSpec(stored);
    if (again.flags != spec.flags || again.kind != spec.kind || again.seconds != spec.seconds ||
        again.weekdays != spec.weekdays)
        std::abort();
    return 0;
}
