// ews::to_ical_date_time_string: the scan of an xs:dateTime text into its fields and the
// iCalendar text written from them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

#include "core/time/CivilDates.h"
#include "ews/Calendar.h"
#include "ews/Exceptions.h"

namespace ews {

namespace {

// Reads the fields of "%d-%d-%d%c%d:%d:%f%c%d:%d" with C sscanf's counting (the number of fields
// converted, or -1 when the text ends before the first one), but by a fixed grammar: decimal
// integers that fit in an int, decimal fractions only (no "inf", "nan" or hexadecimal forms).
class DateTimeScanner {
public:
    explicit DateTimeScanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size())
    {
        // sscanf sees the text as a C string.
        for (const char* p = at_; p != end_; ++p) {
            if (*p == '\0') {
                end_ = p;
                break;
            }
        }
    }

    // Each step returns false once the scan has stopped.
    bool Integer(int& out)
    {
        if (!SkipSpaceForNumber())
            return false;
        const char* p = at_;
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
        }
        if (p == end_ || !IsDigit(*p))
            return Stop();
        int64_t value = 0;
        for (; p != end_ && IsDigit(*p); ++p) {
            value = value * 10 + (*p - '0');
            if (value > static_cast<int64_t>(std::numeric_limits<int>::max()) + 1)
                return Stop();
        }
        value = negative ? -value : value;
        if (value > std::numeric_limits<int>::max())
            return Stop();
        out = static_cast<int>(value);
        return Converted(p);
    }

    bool Fraction(double& out)
    {
        if (!SkipSpaceForNumber())
            return false;
        const char* p = at_;
        const char* start = p;
        if (*p == '+' || *p == '-')
            ++p;
        size_t digits = 0;
        for (; p != end_ && IsDigit(*p); ++p)
            ++digits;
        if (p != end_ && *p == '.') {
            ++p;
            for (; p != end_ && IsDigit(*p); ++p)
                ++digits;
        }
        if (digits == 0)
            return Stop();
        if (p != end_ && (*p == 'e' || *p == 'E')) {
            const char* q = p + 1;
            if (q != end_ && (*q == '+' || *q == '-'))
                ++q;
            if (q != end_ && IsDigit(*q)) {
                while (q != end_ && IsDigit(*q))
                    ++q;
                p = q;
            }
        }
        out = std::strtod(std::string(start, p).c_str(), nullptr);
        return Converted(p);
    }

    bool Character(char& out)
    {
        if (stopped_)
            return false;
        if (at_ == end_)
            return Stop(true);
        out = *at_;
        return Converted(at_ + 1);
    }

    bool Literal(char expected)
    {
        if (stopped_)
            return false;
        if (at_ == end_)
            return Stop(true);
        if (*at_ != expected)
            return Stop();
        ++at_;
        return true;
    }

    int Count() const { return count_ == 0 && endedEarly_ ? -1 : count_; }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    bool SkipSpaceForNumber()
    {
        if (stopped_)
            return false;
        while (at_ != end_ && IsSpace(*at_))
            ++at_;
        if (at_ == end_)
            return Stop(true);
        return true;
    }
    bool Converted(const char* next)
    {
        at_ = next;
        ++count_;
        return true;
    }
    bool Stop(bool endOfText = false)
    {
        stopped_ = true;
        endedEarly_ = endOfText;
        return false;
    }

    const char* at_;
    const char* end_;
    int count_ = 0;
    bool stopped_ = false;
    bool endedEarly_ = false;
};

std::string Format(const char* pattern, int year, int month, int day, int hour, int minute, int second)
{
    char out[96];
    std::snprintf(out, sizeof out, pattern, year, month, day, hour, minute, second);
    return out;
}

}  // namespace

std::string to_ical_date_time_string(const date_time& value)
{
    const std::string& text = value.to_string();
    if (text.empty())
        throw exception("to_ical_date_time called on empty date_time");

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, offsetHours = 0, offsetMinutes = 0;
    double seconds = 0;
    char separator = 'T';
    char zone = '\0';
    DateTimeScanner scan(text);
    (void)(scan.Integer(year) && scan.Literal('-') && scan.Integer(month) && scan.Literal('-') && scan.Integer(day) &&
           scan.Character(separator) && scan.Integer(hour) && scan.Literal(':') && scan.Integer(minute) &&
           scan.Literal(':') && scan.Fraction(seconds) && scan.Character(zone) && scan.Integer(offsetHours) &&
           scan.Literal(':') && scan.Integer(offsetMinutes));
    const int fields = scan.Count();
    if (fields == -1)
        throw exception("ews::to_ical_date_time_string: sscanf failed: " + text);
    if (separator >= 'a' && separator <= 'z')
        separator = static_cast<char>(separator - 'a' + 'A');

    const std::string unparsable = "to_epoch: could not parse string: " + text;
    const bool timeFields = fields >= 7;
    // Whole seconds, truncated toward zero; a value no int holds is no time of day.
    if (timeFields && !(std::fabs(seconds) < 2147483648.0))
        throw exception(unparsable);
    const int wholeSeconds = timeFields ? static_cast<int>(seconds) : 0;

    if (separator == 'T' && fields == 7)
        return Format("%04d%02d%02dT%02d%02d%02d", year, month, day, hour, minute, wholeSeconds);
    if (separator == 'T' && fields == 10) {
        // A numeric offset names one instant: it is written in UTC, not dropped.
        if (zone != '+' && zone != '-')
            throw exception("to_epoch: unexpected character at match 7: " + text);
        const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= Utilities::CivilDaysInMonth(year, month) && hour >= 0 &&
                           hour <= 23 && minute >= 0 && minute <= 59 && wholeSeconds >= 0 && wholeSeconds <= 60 &&
                           offsetHours >= 0 && offsetHours <= 23 && offsetMinutes >= 0 && offsetMinutes <= 59;
        if (!valid)
            throw exception(unparsable);
        const int64_t offset = (zone == '-' ? -1 : 1) * (int64_t {offsetHours} * 3600 + offsetMinutes * 60);
        const int64_t instant = Utilities::CivilDaysFromDate(year, month, day) * 86400 + hour * 3600 + minute * 60 + wholeSeconds - offset;
        const int64_t days = (instant >= 0 ? instant : instant - 86399) / 86400;
        const int64_t secondOfDay = instant - days * 86400;
        const Utilities::CivilDate utc = Utilities::CivilDateFromDays(days);
        if (utc.year < std::numeric_limits<int>::min() || utc.year > std::numeric_limits<int>::max())
            throw exception(unparsable);
        return Format("%04d%02d%02dT%02d%02d%02dZ", static_cast<int>(utc.year), utc.month, utc.day,
                      static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                      static_cast<int>(secondOfDay % 60));
    }
    if (fields == 8) {
        if (zone != 'Z')
            throw exception("to_epoch: unexpected character at match 7: " + text);
        return Format("%04d%02d%02dT%02d%02d%02dZ", year, month, day, hour, minute, wholeSeconds);
    }
    if ((fields == 6 && (separator == '+' || separator == '-')) || (fields == 4 && separator == 'Z')) {
        char out[48];
        std::snprintf(out, sizeof out, "%04d%02d%02d", year, month, day);
        return out;
    }
    throw exception(unparsable);
}

}  // namespace ews
