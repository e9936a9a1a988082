#include "cloud/ftp/FTPListParser.h"

#include <climits>
#include <cstring>
#include <ctime>

namespace DraveneMIMEEngineCommon {

namespace FTPListParsing {

// Digits are not checked (servers put odd bytes into number columns); the value saturates
// instead of wrapping so that a hostile column cannot produce a negative size.
int64_t Decimal(const char* text, int64_t length)
{
    int64_t value = 0;
    for (int64_t i = 0; i < length; ++i) {
        const int64_t digit = static_cast<int64_t>(static_cast<unsigned char>(text[i])) - 48;
        if (__builtin_mul_overflow(value, int64_t{10}, &value) || __builtin_add_overflow(value, digit, &value))
            value = digit < 0 && value < 0 ? INT64_MIN : INT64_MAX;
    }
    return value;
}

// Calendar arguments stay within 32 bits, so the date arithmetic below cannot overflow.
int64_t Clamp32(int64_t value)
{
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value;
}

bool Fits32(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

int64_t WallClockTime(int64_t days, int64_t hour, int64_t minute)
{
    return FTPTimeBase() + days + Clamp32(hour) * 3600 + Clamp32(minute) * 60;
}

int ParseEPLF(FTPListLineEntry* entry, const char* line, int32_t length)
{
    const char* tab = static_cast<const char*>(std::memchr(line, '\t', static_cast<size_t>(length)));
    if (tab == nullptr)
        return 0;
    const int32_t tabAt = static_cast<int32_t>(tab - line);
    int32_t fact = 1;
    while (fact < tabAt) {
        const char* comma = static_cast<const char*>(std::memchr(line + fact, ',', static_cast<size_t>(tabAt - fact)));
        if (comma == nullptr)
            break;
        const int32_t end = static_cast<int32_t>(comma - line);
        if (end > fact) {
            const char* value = line + fact + 1;
            const int32_t valueLength = end - fact - 1;
            switch (line[fact]) {
            case '/': entry->tryCWD = 1; break;
            case 'r': entry->tryRETR = 1; break;
            case 's':
                entry->sizeKind = 1;
                entry->size = Decimal(value, valueLength);
                break;
            case 'm': {
                entry->timeKind = 1;
                int64_t time = 0;
                if (__builtin_add_overflow(FTPTimeBase(), Decimal(value, valueLength), &time))
                    time = INT64_MAX;
                entry->time = time;
                break;
            }
            case 'i':
                entry->idKind = 1;
                entry->id = value;
                entry->idLength = valueLength;
                break;
            default: break;
            }
        }
        fact = end + 1;
    }
    entry->name = tab + 1;
    entry->nameLength = length - tabAt - 1;
    return 1;
}

int ParseUnix(FTPListLineEntry* entry, const char* line, int32_t length)
{
    switch (line[0]) {
    case 'd': entry->tryCWD = 1; break;
    case '-': entry->tryRETR = 1; break;
    case 'l':
        entry->tryCWD = 1;
        entry->tryRETR = 1;
        break;
    default: break;
    }
    int state = 1;
    int32_t fieldStart = 1;
    int64_t size = 0;
    int month = 0;
    int64_t day = 0;
    for (int32_t i = 1; i < length && state != 8; ++i) {
        if (line[i] != ' ' || line[i - 1] == ' ')
            continue;
        const char* field = line + fieldStart;
        const int32_t fieldLength = i - fieldStart;
        switch (state) {
        case 1: state = 2; break;
        case 2: state = fieldLength == 6 && field[0] == 'f' ? 4 : 3; break;
        case 3: state = 4; break;
        case 4:
            size = Decimal(field, fieldLength);
            state = 5;
            break;
        case 5: {
            const int found = FTPMonthIndex(field, fieldLength);
            if (found >= 0) {
                month = found;
                state = 6;
            } else {
                size = Decimal(field, fieldLength);
            }
            break;
        }
        case 6:
            day = Decimal(field, fieldLength);
            state = 7;
            break;
        case 7:
            if (fieldLength == 4 && field[1] == ':') {
                entry->timeKind = 2;
                entry->time = WallClockTime(FTPGuessYearTime(month, Clamp32(day)), Decimal(field, 1),
                                            Decimal(field + 2, 2));
            } else if (fieldLength == 5 && field[2] == ':') {
                entry->timeKind = 2;
                entry->time = WallClockTime(FTPGuessYearTime(month, Clamp32(day)), Decimal(field, 2),
                                            Decimal(field + 3, 2));
            } else if (fieldLength >= 4) {
                entry->timeKind = 3;
                entry->time = FTPTimeBase() +
                              FTPCalendarSeconds(Clamp32(Decimal(field, fieldLength)), month, Clamp32(day));
            } else {
                return 0;
            }
            entry->name = line + i + 1;
            entry->nameLength = length - i - 1;
            state = 8;
            break;
        default: break;
        }
        int32_t next = i + 1;
        while (next < length && line[next] == ' ')
            ++next;
        fieldStart = next;
    }
    if (state != 8)
        return 0;
    entry->sizeKind = 1;
    entry->size = size;
    if (line[0] == 'l') {
        for (int32_t at = 0; at + 3 < entry->nameLength; ++at) {
            if (std::memcmp(entry->name + at, " -> ", 4) == 0) {
                entry->nameLength = at;
                break;
            }
        }
    }
    if ((line[1] == ' ' || line[1] == '[') && entry->nameLength > 3 && std::memcmp(entry->name, "   ", 3) == 0) {
        entry->name += 3;
        entry->nameLength -= 3;
    }
    return 1;
}

// A cursor over the line for the VMS and MS-DOS styles: every search that runs off the end
// fails the parse.
struct LineCursor {
    const char* line;
    int32_t length;
    int32_t at;

    bool AtEnd() const { return at >= length; }
    int32_t FindAny(const char* stops) const
    {
        int32_t i = at;
        while (i < length && std::strchr(stops, line[i]) == nullptr)
            ++i;
        return i;
    }
    void Skip(char c)
    {
        while (at < length && line[at] == c)
            ++at;
    }
    // The decimal value up to the first of `stops`; false at the end of the line.
    bool NumberUpTo(const char* stops, int64_t& value)
    {
        const int32_t end = FindAny(stops);
        if (end >= length)
            return false;
        value = Decimal(line + at, end - at);
        at = end;
        return true;
    }
};

int ParseVMS(FTPListLineEntry* entry, const char* line, int32_t length)
{
    const int32_t semicolon = static_cast<int32_t>(
        static_cast<const char*>(std::memchr(line, ';', static_cast<size_t>(length))) - line);
    entry->name = line;
    entry->nameLength = semicolon;
    if (semicolon > 4 && std::memcmp(line + semicolon - 4, ".DIR", 4) == 0) {
        entry->nameLength -= 4;
        entry->tryCWD = 1;
    } else {
        entry->tryRETR = 1;
    }
    LineCursor c{line, length, semicolon};
    c.at = c.FindAny(" ");
    c.Skip(' ');
    c.at = c.FindAny(" ");
    c.Skip(' ');
    if (c.AtEnd())
        return 0;
    int64_t day = 0, year = 0, hour = 0, minute = 0;
    if (!c.NumberUpTo("-", day))
        return 0;
    c.Skip('-');
    const int32_t monthEnd = c.FindAny("-");
    if (monthEnd >= length)
        return 0;
    const int month = FTPMonthIndex(line + c.at, monthEnd - c.at);
    if (month < 0)
        return 0;
    c.at = monthEnd;
    c.Skip('-');
    if (!c.NumberUpTo(" ", year))
        return 0;
    c.Skip(' ');
    if (!c.NumberUpTo(":", hour))
        return 0;
    c.Skip(':');
    if (!c.NumberUpTo(": ", minute))
        return 0;
    entry->timeKind = 2;
    entry->time = WallClockTime(FTPCalendarSeconds(Clamp32(year), month, Clamp32(day)), hour, minute);
    return 1;
}

int ParseMSDOS(FTPListLineEntry* entry, const char* line, int32_t length)
{
    LineCursor c{line, length, 0};
    int64_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
    if (!c.NumberUpTo("-", month))
        return 0;
    c.Skip('-');
    if (!c.NumberUpTo("-", day))
        return 0;
    c.Skip('-');
    if (!c.NumberUpTo(" ", year))
        return 0;
    // Date and time fields are 32-bit numbers: a line with a field beyond that is no listing
    // entry, and the arithmetic below stays in range.
    if (!Fits32(month) || !Fits32(day) || !Fits32(year))
        return 0;
    if (year < 50)
        year += 2000;
    if (year < 1000)
        year += 1900;
    c.Skip(' ');
    if (!c.NumberUpTo(":", hour))
        return 0;
    c.Skip(':');
    // Servers set to a 24-hour clock write no AM or PM: the minute then ends at the blank.
    if (!c.NumberUpTo("AP ", minute))
        return 0;
    if (!Fits32(hour) || !Fits32(minute))
        return 0;
    if (line[c.at] != ' ') {
        if (hour == 12)
            hour = 0;
        if (line[c.at] == 'P')
            hour += 12;
        ++c.at;
        if (c.AtEnd())
            return 0;
        if (line[c.at] == 'M')
            ++c.at;
    }
    c.Skip(' ');
    if (c.AtEnd())
        return 0;
    const int32_t fieldEnd = c.FindAny(" ");
    if (fieldEnd >= length)
        return 0;
    if (line[c.at] == '<') {
        entry->tryCWD = 1;
    } else {
        entry->sizeKind = 1;
        entry->size = Decimal(line + c.at, fieldEnd - c.at);
        entry->tryRETR = 1;
    }
    c.at = fieldEnd;
    c.Skip(' ');
    if (c.AtEnd())
        return 0;
    entry->name = line + c.at;
    entry->nameLength = length - c.at;
    entry->timeKind = 2;
    entry->time = WallClockTime(FTPCalendarSeconds(Clamp32(year), Clamp32(month) - 1, Clamp32(day)), hour, minute);
    return 1;
}

}  // namespace FTPListParsing

int FTPMonthIndex(const char* field, int32_t length)
{
    static const char* const kMonths = "janfebmaraprmayjunjulaugsepoctnovdec";
    if (length != 3)
        return -1;
    for (int month = 0; month < 12; ++month) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i) {
            const char lower = kMonths[month * 3 + i];
            same = field[i] == lower || field[i] == lower - 32;
        }
        if (same)
            return month;
    }
    return -1;
}

int64_t FTPCalendarSeconds(int64_t year, int64_t month, int64_t day)
{
    // Days from civil (H. Hinnant's algorithm) on 64-bit values; month 0 is January.
    year += month >= 0 ? month / 12 : -((11 - month) / 12);
    month = ((month % 12) + 12) % 12;
    const int64_t m = month + 1;
    const int64_t y = m <= 2 ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468 + (day - 1);
    return days * 86400;
}

int64_t FTPGuessYearTimeAt(int64_t month, int64_t day, int64_t now, int64_t currentYear)
{
    for (int64_t year = currentYear - 1; year < currentYear + 100; ++year) {
        const int64_t t = FTPCalendarSeconds(year, month, day);
        if (t > now || now - t < 30240000)
            return t;
    }
    return 0;
}

int64_t FTPGuessYearTime(int64_t month, int64_t day)
{
    return FTPGuessYearTimeAt(month, day, static_cast<int64_t>(std::time(nullptr)) - FTPTimeBase(), FTPCurrentYear());
}

int64_t FTPTimeBase()
{
    static const int64_t base = [] {
        std::time_t zero = 0;
        std::tm parts{};
        gmtime_r(&zero, &parts);
        return -(FTPCalendarSeconds(parts.tm_year + 1900, parts.tm_mon, parts.tm_mday) + parts.tm_hour * 3600 +
                 parts.tm_min * 60 + parts.tm_sec);
    }();
    return base;
}

int64_t FTPCurrentYear()
{
    static const int64_t year = [] {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        return static_cast<int64_t>(parts.tm_year) + 1900;
    }();
    std::time(nullptr);
    return year;
}

int ParseFTPListLine(FTPListLineEntry* entry, const char* line, int32_t length)
{
    *entry = FTPListLineEntry{};
    if (line == nullptr || length < 2)
        return 0;
    const char first = line[0];
    if (first == '+')
        return FTPListParsing::ParseEPLF(entry, line, length);
    if (std::strchr("bcdlps-", first) != nullptr && first != '\0')
        return FTPListParsing::ParseUnix(entry, line, length);
    if (std::memchr(line, ';', static_cast<size_t>(length)) != nullptr)
        return FTPListParsing::ParseVMS(entry, line, length);
    if (first >= '0' && first <= '9')
        return FTPListParsing::ParseMSDOS(entry, line, length);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
