// iCalendar text from hostile bytes through the reader that fills PST appointments: every event
// is parsed and the appointment planned whole (zones, times, the recurrence blob with its
// deleted and changed occurrences, which is written and read back), without a file to write into.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converters/calendar/ICSToPSTAppointmentConverter.h"
#include "core/log/GlobalLog.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;  // the left-out-value lines would only slow the run
    // Series are expanded up to their end: inputs past a few kilobytes add nothing but time.
    if (size > 64 * 1024)
        return 0;
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    ICSToPSTAppointmentConverter converter(nullptr);
    ICSToPSTAppointmentConverter::Plan plan;
    if (converter.Prepare(text, plan) == 0 && plan.pattern) {
        std::vector<uint8_t> blob;
        AppointmentRecurrencePatternStructToBin(*plan.pattern, blob);
        const auto back = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
        // The blob written always reads back with every changed occurrence it holds.
        if (!back || back->ExceptionInfo.size() != plan.pattern->ExceptionInfo.size())
            __builtin_trap();
    }
    ReminderMinutesOfTrigger(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
