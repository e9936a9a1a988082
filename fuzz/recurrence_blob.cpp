// Arbitrary bytes as an appointment recurrence blob: reading never faults, and what was read
// writes out as bytes that read back to the same structure and write out the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "core/log/GlobalLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = DraveneCommon::LogAlways + 1;
    static const uint8_t kNothing = 0;
    using namespace DraveneMIMEEngineCommon;
    auto first = BinToAppointmentRecurrencePatternStruct(size, size == 0 ? &kNothing : data);
    if (!first || !first->RecurrencePattern)
        std::abort();
    std::vector<uint8_t> written;
    AppointmentRecurrencePatternStructToBin(*first, written);
    auto second = BinToAppointmentRecurrencePatternStruct(written.size(), written.data());
    std::vector<uint8_t> again;
    AppointmentRecurrencePatternStructToBin(*second, again);
    auto third = BinToAppointmentRecurrencePatternStruct(again.size(), again.data());
    if (again != written || !(*third == *second) || second->Damaged)
        std::abort();
    return 0;
}
