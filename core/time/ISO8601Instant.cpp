#include "core/time/ISO8601Instant.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

static_assert(std::endian::native == std::endian::little, "the plain form is read as little-endian words");

// The eight bytes at `text`, the first in the lowest.
uint64_t Word(const char* text)
{
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

// The bytes of a form's word, each digit as '0' and each separator as itself.
constexpr uint64_t Template(const char (&form)[9])
{
    uint64_t word = 0;
    for (int k = 7; k >= 0; --k)
        word = word << 8 | static_cast<unsigned char>(form[k] >= '0' && form[k] <= '9' ? '0' : form[k]);
    return word;
}

// A word of text xor its template holds its digits' values and zero at its separators when the
// text has the form: every byte at most 9. A byte of 16 or more shows in the high half of its own
// byte, before any carry of the +6 from it could reach the next.
bool HasForm(uint64_t difference)
{
    constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull;
    return ((difference | (difference + 0x0606060606060606ull)) & kHighHalves) == 0;
}

// The two-digit number at each byte `at` of a word of digit values: its digit and the next one's.
uint64_t Pairs(uint64_t digits)
{
    return digits * 10 + (digits >> 8);
}

int PairAt(uint64_t pairs, int at)
{
    return static_cast<int>(pairs >> (8 * at) & 0xFF);
}

struct PlainFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "2021-03-04T05:06:07", with or without "Z" and nothing else: the form of nearly every date of an
// archive, read as three words that overlap (bytes 0-7, 8-15 and 11-18). False when the text has
// another form or its fields are out of range, and the general reading decides.
bool ReadPlainFields(const char* text, size_t length, PlainFields& fields)
{
    if (length != 19 && !(length == 20 && (text[19] == 'Z' || text[19] == 'z')))
        return false;
    // HasForm lets a separator's byte be up to 9 as well: the separators must come out zero.
    constexpr uint64_t kDate = Template("2021-03-"), kTime = Template("04T05:06"), kSeconds = Template("05:06:07");
    constexpr uint64_t kDateSeparators = 0xFF0000FF00000000ull, kTimeSeparators = 0x0000FF0000FF0000ull,
                       kSecondsSeparators = 0x0000FF0000FF0000ull;
    const uint64_t date = Word(text) ^ kDate, time = Word(text + 8) ^ kTime, seconds = Word(text + 11) ^ kSeconds;
    if (!HasForm(date) || !HasForm(time) || !HasForm(seconds) || (date & kDateSeparators) != 0 ||
        (time & kTimeSeparators) != 0 || (seconds & kSecondsSeparators) != 0)
        return false;
    const uint64_t datePairs = Pairs(date), timePairs = Pairs(time), secondPairs = Pairs(seconds);
    fields.year = PairAt(datePairs, 0) * 100 + PairAt(datePairs, 2);
    fields.month = PairAt(datePairs, 5);
    fields.day = PairAt(timePairs, 0);
    fields.hour = PairAt(timePairs, 3);
    fields.minute = PairAt(timePairs, 6);
    fields.second = PairAt(secondPairs, 6);
    return DateFits(fields.year, fields.month, fields.day) && TimeFits(fields.hour, fields.minute, fields.second);
}

bool ReadPlainForm(const char* text, size_t length, int64_t& unixSeconds)
{
    PlainFields fields;
    if (!ReadPlainFields(text, length, fields))
        return false;
    unixSeconds = SecondsOf(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second);
    return true;
}

}  // namespace

bool ParseISO8601Instant(const char* text, int64_t& unixSeconds)
{
    return text != nullptr && ParseISO8601Instant(text, std::strlen(text), unixSeconds);
}

bool ParseISO8601Instant(const char* text, size_t length, int64_t& unixSeconds)
{
    if (ReadPlainForm(text, length, unixSeconds))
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

bool WritePlainFormAsBasicUTC(const char* text, size_t length, char* to)
{
    PlainFields fields;
    if (!ReadPlainFields(text, length, fields))
        return false;
    // The digits as they stand, each field in its place: the instant's own form in UTC, but for a
    // leap second, which is the last second of its minute as an instant.
    std::memcpy(to, text, 4);
    std::memcpy(to + 4, text + 5, 2);
    std::memcpy(to + 6, text + 8, 2);
    to[8] = 'T';
    std::memcpy(to + 9, text + 11, 2);
    std::memcpy(to + 11, text + 14, 2);
    std::memcpy(to + 13, fields.second == 60 ? "59" : text + 17, 2);
    to[15] = 'Z';
    return true;
}

bool WritePlainFormAsDate(const char* text, size_t length, char* to)
{
    PlainFields fields;
    if (!ReadPlainFields(text, length, fields))
        return false;
    // A leap second never moves the instant out of its day.
    std::memcpy(to, text, kPlainFormAsDateLength);
    return true;
}

}  // namespace Utilities
