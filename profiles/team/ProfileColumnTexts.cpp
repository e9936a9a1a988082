#include "profiles/team/ProfileColumnTexts.h"

#include <charconv>
#include <cstdlib>

#include "assets/ServerConfiguration.h"
#include "core/text/StringConversions.h"
#include "core/types/SourceTypeNames.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::ScheduleSpec;

namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

bool ReadWholeInt64(const std::string& text, int64_t& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    int64_t parsed = 0;
    auto [next, error] = std::from_chars(begin, end, parsed);
    if (error != std::errc() || next != end || next == begin)
        return false;
    value = parsed;
    return true;
}

bool ReadStoredFlags(const std::string& text, uint64_t& flags)
{
    int64_t value = 0;
    if (!ReadWholeInt64(text, value))
        return false;
    flags = StoredFlags(static_cast<uint64_t>(value));
    return true;
}

int64_t ReadPlainDecimal(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string FormatScheduleInfo(const std::vector<ScheduleSpec>& schedules)
{
    if (schedules.empty())
        return {};
    return DraveneMIMEEngineCommon::FormatScheduleSpec(schedules.front(), true);
}

std::vector<ScheduleSpec> ParseScheduleInfo(const std::string& text)
{
    std::vector<ScheduleSpec> schedules;
    for (const std::string& line : SplitLines(text)) {
        if (!line.empty())
            schedules.push_back(DraveneMIMEEngineCommon::ParseScheduleSpec(line));
    }
    return schedules;
}

std::string FormatSpaceLocations(const std::vector<int64_t>& rowIds)
{
    std::string text;
    for (int64_t id : rowIds)
        text += std::to_string(id) + "\n";
    return text;
}

bool ParseSpaceLocations(const std::string& text, const std::function<bool(int64_t)>& isKnown,
                         std::vector<int64_t>& rowIds)
{
    std::vector<int64_t> found;
    for (const std::string& line : SplitLines(text)) {
        if (line.empty())
            continue;
        int64_t id = 0;
        if (!ReadWholeInt64(line, id))
            return false;
        if (!isKnown || isKnown(id))
            found.push_back(id);
    }
    rowIds = std::move(found);
    return true;
}

std::string FormatServerConfiguration(const DraveneMIMEEngineCommon::ServerConfiguration& configuration)
{
    return DraveneMIMEEngineCommon::ServerConfiguration::ToXML(configuration, kProfileServerConfigurationElement);
}

std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> ParseServerConfiguration(const std::string& text)
{
    return DraveneMIMEEngineCommon::ServerConfiguration::FromXML(text, kProfileServerConfigurationElement);
}

std::string ProfileDataDirName(const std::string& profileUID, int profileKind, int sourceType)
{
    return DraveneStringUtilities::WideToUTF8(DraveneCommon::ProfileTypeName(profileKind != 0, sourceType, profileUID));
}

}  // namespace VMRAppCommon
