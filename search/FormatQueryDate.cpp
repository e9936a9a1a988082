#include "search/FormatQueryDate.h"

#include "core/time/UserLocaleDates.h"

namespace DraveneMIMEEngineCommon {

std::string FormatQueryDate(int64_t seconds)
{
    // One formatter for the whole program: the parser reads back exactly what it writes.
    return Utilities::FormatUserLocaleDate(seconds);
}

}  // namespace DraveneMIMEEngineCommon
