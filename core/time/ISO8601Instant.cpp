#include "core/time/ISO8601Instant.h"

#include <algorithm>

#include "core/time/CivilDates.h"

namespace Utilities {

namespace {

// Reads `count` decimal digits at `text`; false when any is not a digit.
bool ReadDigits(const char*& text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++text) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + (*text - '0');
    }
    return true;
}

bool DateFits(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= CivilDaysInMonth(year, month);
}

// A leap second counts as the last second of its minute.
bool TimeFits(int hour, int minute, int second)
{
    return hour <= 23 && minute <= 59 && second <= 60;
}

int64_t SecondsOf(int year, int month, int day, int hour, int minute, int second)
{
    return CivilDaysFromDate(year, month, day) * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 +
           std::min(second, 59);
}

unsigned Digit(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned {'0'};
}

// "2021-03-04T05:06:07", with or without "Z" and nothing else: the form of nearly every date of an
// archive, read in one pass. False when the text has another form or its fields are out of range,
// and the general reading decides.
bool ReadPlainForm(const char* text, int64_t& unixSeconds)
{
    // Checked in order, so that the end of a shorter text stops the reads.
    const auto digit = [text](int at) { return Digit(text[at]) < 10; };
    if (!(digit(0) && digit(1) && digit(2) && digit(3) && text[4] == '-' && digit(5) && digit(6) && text[7] == '-' &&
          digit(8) && digit(9) && text[10] == 'T' && digit(11) && digit(12) && text[13] == ':' && digit(14) &&
          digit(15) && text[16] == ':' && digit(17) && digit(18)))
        return false;
    const char* end = text + 19;
    if (*end == 'Z' || *end == 'z')
        ++end;
    if (*end != '\0')
        return false;
    const auto pair = [text](int at) { return static_cast<int>(Digit(text[at]) * 10 + Digit(text[at + 1])); };
    const int year = pair(0) * 100 + pair(2), month = pair(5), day = pair(8);
    const int hour = pair(11), minute = pair(14), second = pair(17);
    if (!DateFits(year, month, day) || !TimeFits(hour, minute, second))
        return false;
    unixSeconds = SecondsOf(year, month, day, hour, minute, second);
    return true;
}

}  // namespace

bool ParseISO8601Instant(const char* text, int64_t& unixSeconds)
{
    if (text == nullptr)
        return false;
    if (ReadPlainForm(text, unixSeconds))
        return true;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, 4, year) || *text++ != '-' || !ReadDigits(text, 2, month) || *text++ != '-' ||
        !ReadDigits(text, 2, day))
        return false;
    if (!DateFits(year, month, day))
        return false;
    if (*text == 'T' || *text == ' ') {
        ++text;
        if (!ReadDigits(text, 2, hour) || *text++ != ':' || !ReadDigits(text, 2, minute))
            return false;
        if (*text == ':') {
            ++text;
            if (!ReadDigits(text, 2, second))
                return false;
            if (*text == '.' || *text == ',') {
                ++text;
                if (*text < '0' || *text > '9')
                    return false;
                while (*text >= '0' && *text <= '9')
                    ++text;
            }
        }
        if (!TimeFits(hour, minute, second))
            return false;
    }
    int offsetSeconds = 0;
    if (*text == 'Z' || *text == 'z') {
        ++text;
    } else if (*text == '+' || *text == '-') {
        const int sign = *text++ == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!ReadDigits(text, 2, offsetHours))
            return false;
        if (*text == ':')
            ++text;
        if (*text >= '0' && *text <= '9' && !ReadDigits(text, 2, offsetMinutes))
            return false;
        if (offsetHours > 23 || offsetMinutes > 59)
            return false;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    if (*text != '\0')
        return false;
    unixSeconds = SecondsOf(year, month, day, hour, minute, second) - offsetSeconds;
    return true;
}

}  // namespace Utilities
