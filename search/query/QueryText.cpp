#include "search/query/QueryText.h"

#include <limits>

namespace DraveneMIMEEngineCommon {

namespace {

bool IsQuerySpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

bool StartsWithIgnoringAsciiCase(const std::u16string& text, const std::u16string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiUpper(text[i]) != AsciiUpper(prefix[i]))
            return false;
    }
    return true;
}

std::u16string TrimQueryText(const std::u16string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsQuerySpace(text[begin]))
        ++begin;
    while (end > begin && IsQuerySpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::optional<int64_t> ParseWholeNumber(const std::u16string& text)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range is one larger, so INT64_MIN reads too.
    int64_t value = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::u16string DecimalText(int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace DraveneMIMEEngineCommon
