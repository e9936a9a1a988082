#include "core/time/BasicDateTime.h"

#include <algorithm>

#include "core/text/SmallStrings.h"
#include "core/time/CivilDates.h"

namespace Utilities {

void AppendBasicDateTime(std::string& out, int64_t wallSeconds, bool dateOnly)
{
    using DraveneStringUtilities::WriteZeroPaddedDigits;
    const int64_t days = (wallSeconds >= 0 ? wallSeconds : wallSeconds - 86399) / 86400;
    const auto second = static_cast<uint32_t>(wallSeconds - days * 86400);
    const CivilDate date = CivilDateFromDays(days);
    char text[15];
    WriteZeroPaddedDigits(text, static_cast<uint32_t>(std::clamp<int64_t>(date.year, 0, 9999)), 4);
    WriteZeroPaddedDigits(text + 4, static_cast<uint32_t>(date.month), 2);
    WriteZeroPaddedDigits(text + 6, static_cast<uint32_t>(date.day), 2);
    if (dateOnly) {
        out.append(text, 8);
        return;
    }
    text[8] = 'T';
    WriteZeroPaddedDigits(text + 9, second / 3600, 2);
    WriteZeroPaddedDigits(text + 11, second / 60 % 60, 2);
    WriteZeroPaddedDigits(text + 13, second % 60, 2);
    out.append(text, 15);
}

}  // namespace Utilities
