#include "sources/thunderbird/discovery/PrefsLine.h"

#include <algorithm>

namespace DraveneMIMEEngineCommon {

namespace {

// The blanks of \s in the classic locale.
bool IsPrefsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What "." matches: anything but a line end.
bool IsAnyChar(char c)
{
    return c != '\n' && c != '\r';
}

}  // namespace

bool MatchPrefsLine(std::string_view line, std::string& name, std::string& value)
{
    size_t i = 0;
    while (i < line.size() && IsPrefsBlank(line[i]))
        ++i;
    constexpr std::string_view kOpen = "user_pref(\"";
    if (line.substr(i, kOpen.size()) != kOpen)
        return false;
    i += kOpen.size();
    if (line.size() < i + 2 || line.substr(line.size() - 2) != ");")
        return false;
    const std::string_view body = line.substr(i, line.size() - 2 - i);
    // The name takes as much as it can: the last '",' that leaves a name and a value behind.
    if (body.size() < 4)
        return false;
    // Neither group may hold a line end: the name must end before the first one, the value
    // must begin after the last one (the blanks between may hold them).
    size_t firstLineEnd = body.size();
    for (size_t k = 0; k < body.size(); ++k)
        if (!IsAnyChar(body[k])) {
            firstLineEnd = k;
            break;
        }
    size_t afterLastLineEnd = 0;
    for (size_t k = body.size(); k > 0; --k)
        if (!IsAnyChar(body[k - 1])) {
            afterLastLineEnd = k;
            break;
        }
    for (size_t p = std::min(body.size() - 3, firstLineEnd); p >= 1; --p) {
        if (body[p] != '"' || body[p + 1] != ',')
            continue;
        // \s* takes every blank it can, yet leaves the value one character.
        size_t valueStart = p + 2;
        while (valueStart + 1 < body.size() && IsPrefsBlank(body[valueStart]))
            ++valueStart;
        if (valueStart < afterLastLineEnd)
            continue;
        name.assign(body.substr(0, p));
        value.assign(body.substr(valueStart));
        return true;
    }
    return false;
}

std::string PrefsValueText(const std::string& raw)
{
    size_t begin = 0;
    size_t end = raw.size();
    while (begin < end && IsPrefsBlank(raw[begin]))
        ++begin;
    while (end > begin && IsPrefsBlank(raw[end - 1]))
        --end;
    std::string value = raw.substr(begin, end - begin);
    if (!value.empty() && value.front() == '"')
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
    return value;
}

}  // namespace DraveneMIMEEngineCommon
