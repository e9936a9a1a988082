/*
 * Turns per-day item counts and a running total into lines of text and back. FormatAssetCounts
 * puts the total line first, and ParseAssetCounts refuses a text that begins with anything else.
 * The number in the total line is decimal while a day's record is hexadecimal, count before day,
 * so the two kinds of line have separate readers.
 */
#include "profiles/engine/AssetCountDay.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <strings.h>

#include "profiles/engine/HexFields.h"

namespace VMRAppCommon {

namespace {

bool HasPrefixNoCase(const std::string& line, const char* prefix, size_t length)
{
    return line.size() >= length && strncasecmp(line.c_str(), prefix, length) == 0;
}

// A signed decimal with an optional sign; the digits must run to the end of the text.
bool ReadSignedDecimal(const std::string& text, int64_t& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    int64_t parsed = 0;
    auto [next, error] = std::from_chars(begin, end, parsed);
    // A number beyond int64_t comes back as an error, and "12x" stops before the end; both leave
    // value untouched.
    if (error != std::errc() || next != end || next == begin)
        return false;
    value = parsed;
    return true;
}

}  // namespace

std::string AssetCountDay::ToText() const
{
    // Count 5 on day 1700006400 gives "0000000565540A00". The longest record, 8 and 16 digits with
    // the terminator, fits the buffer.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%08" PRIX32 "%08" PRIX64, count, day);
    return buffer;
}

int AssetCountDay::FromText(const std::string& text)
{
    std::string_view rest = text;
    uint64_t readCount = count, readDay = day;
    if (ReadHexField(rest, 8, readCount) == 0)
        return 0;
    // Stored before the day is tried, so a record cut after its first field still gives its count.
    count = static_cast<uint32_t>(readCount);
    if (ReadHexField(rest, 8, readDay) == 0)
        return 1;
    day = readDay;
    return 2;
}

std::string FormatAssetCounts(uint64_t total, const std::vector<AssetCountDay>& days)
{
    std::string text = "total:" + std::to_string(total) + "\n";
    for (const AssetCountDay& day : days)
        text += "day:" + day.ToText() + "\n";
    return text;
}

bool ParseAssetCounts(const std::string& text, uint64_t& total, std::vector<AssetCountDay>& days)
{
    static constexpr char kTotal[] = "total:";
    static constexpr char kDay[] = "day:";
    if (text.empty() || !HasPrefixNoCase(text, kTotal, sizeof kTotal - 1))
        return false;
    uint64_t newTotal = total;
    std::vector<AssetCountDay> newDays;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; start then lands one past the size, which ends the
        // loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (HasPrefixNoCase(line, kTotal, sizeof kTotal - 1)) {
            // A count is never negative: such a total does not read (the writer could not give it
            // back in a form this reader takes).
            int64_t value = 0;
            // Of several total lines that read, the last one counts.
            if (ReadSignedDecimal(line.substr(sizeof kTotal - 1), value) && value >= 0)
                newTotal = static_cast<uint64_t>(value);
        } else if (HasPrefixNoCase(line, kDay, sizeof kDay - 1) && line.size() > sizeof kDay - 1) {
            AssetCountDay day;
            day.FromText(line.substr(sizeof kDay - 1));
            newDays.push_back(day);
        }
    }
    total = newTotal;
    days = std::move(newDays);
    return true;
}

}  // namespace VMRAppCommon
