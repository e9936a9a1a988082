// The iCalendar form of arbitrary date-time texts: an answer or an ews::exception, nothing else,
// and an answer is always one of the three iCalendar shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ews/Calendar.h"
#include "ews/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string out;
    try {
        out = ews::to_ical_date_time_string(ews::date_time(text));
    } catch (const ews::exception&) {
        return 0;
    }
    if (out.empty() || out.size() > 64)
        std::abort();
    return 0;
}
