/*
 * Turns the typed text of a size term into a number, clamping instead of overflowing, and reads a
 * yes/no answer from its first character alone.
 */
#include "search/SearchValues.h"

#include <limits>

#include "search/query/QueryText.h"

namespace DraveneMIMEEngineCommon {

std::optional<int64_t> ParseSizeValue(const std::u16string& raw)
{
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    const std::u16string value = TrimQueryText(raw);
    size_t at = 0;
    int64_t count = 0;
    for (; at < value.size() && value[at] >= u'0' && value[at] <= u'9'; ++at) {
        const int digit = value[at] - u'0';
        // The test comes before the multiplication, so the signed product cannot overflow; once
        // count is at the top, further digits leave it there.
        count = count > (top - digit) / 10 ? top : count * 10 + digit;
    }
    if (at == 0)
        return std::nullopt;
    int shift = 0;
    if (at < value.size()) {
        switch (AsciiUpper(value[at])) {
        case u'K': shift = 10; break;
        case u'M': shift = 20; break;
        case u'G': shift = 30; break;
        case u'T': shift = 40; break;
        default: break;
        }
    }
    // "9000000000g" exceeds top >> 30 (8,589,934,591), so it becomes top.
    if (shift != 0)
        count = count > (top >> shift) ? top : count << shift;
    return count;
}

bool IsYesValue(const std::u16string& value)
{
    if (value.empty())
        return false;
    const char16_t c = value[0];
    return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

}  // namespace DraveneMIMEEngineCommon
