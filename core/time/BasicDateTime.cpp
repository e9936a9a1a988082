/*
 * Splits the seconds into a day number and a second of the day, turns the day into a civil date
 * and writes both as digit pairs. The append form writes to a stack buffer first and takes the
 * length from the returned end.
 */
#include "core/time/BasicDateTime.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/time/CivilDates.h"

namespace Utilities {

namespace {

// "00" to "99": two digits a copy, where a digit at a time divided each value twice over.
constexpr std::array<char, 200> kDecimalPairs = [] {
    std::array<char, 200> pairs {};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// value must be 0 to 99; 42 copies the characters at 84 and 85.
inline void WritePair(char* to, uint32_t value)
{
    std::memcpy(to, &kDecimalPairs[2 * value], 2);
}

}  // namespace

char* WriteBasicDateTime(char* to, int64_t wallSeconds, bool dateOnly)
{
    // Rounds down, since plain division would put -1 on day 0: (-1 - 86399) / 86400 is day -1,
    // leaving second 86399, or 23:59:59.
    const int64_t days = (wallSeconds >= 0 ? wallSeconds : wallSeconds - 86399) / 86400;
    const auto second = static_cast<uint32_t>(wallSeconds - days * 86400);
    const CivilDate date = CivilDateFromDays(days);
    // Four digits at most keep year / 100 inside the pair table.
    const auto year = static_cast<uint32_t>(std::clamp<int64_t>(date.year, 0, 9999));
    WritePair(to, year / 100);
    WritePair(to + 2, year % 100);
    WritePair(to + 4, static_cast<uint32_t>(date.month));
    WritePair(to + 6, static_cast<uint32_t>(date.day));
    if (dateOnly)
        return to + kBasicDateLength;
    to[8] = 'T';
    WritePair(to + 9, second / 3600);
    WritePair(to + 11, second / 60 % 60);
    WritePair(to + 13, second % 60);
    return to + kBasicDateTimeLength;
}

void AppendBasicDateTime(std::string& out, int64_t wallSeconds, bool dateOnly)
{
    char text[kBasicDateTimeLength];
    out.append(text, static_cast<size_t>(WriteBasicDateTime(text, wallSeconds, dateOnly) - text));
}

}  // namespace Utilities
