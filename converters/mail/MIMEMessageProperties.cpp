#include "converters/mail/MIMEMessageProperties.h"

#include <gmime/gmime.h>
#include <strings.h>

#include <cstdlib>

#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon::mimeprops {

uint32_t TextHeaderTag(const std::string& lowerName)
{
    for (const auto& row : kTextHeaders)
        if (lowerName == row.name)
            return row.tag;
    return 0;
}

int32_t PriorityFromHeader(const std::string& value)
{
    if (strcasecmp(value.c_str(), "urgent") == 0)
        return 1;
    if (strcasecmp(value.c_str(), "non-urgent") == 0)
        return -1;
    return 0;
}

int32_t ImportanceFromHeader(const std::string& value)
{
    if (strcasecmp(value.c_str(), "high") == 0)
        return 2;
    if (strcasecmp(value.c_str(), "low") == 0)
        return 0;
    return 1;
}

int32_t MessageFlagsFromMozillaStatus(const std::string& value)
{
    return int32_t(std::strtol(value.c_str(), nullptr, 16) & 1);
}

std::u16string HeaderText(const std::string& text)
{
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return DraveneStringUtilities::UTF8ToWide(text);
    const auto encoding = DraveneStringUtilities::EncodingForCodePage(1252);
    if (!encoding)
        return DraveneStringUtilities::UTF8ToWide(text);
    return DraveneStringUtilities::BytesToWide(std::vector<uint8_t>(text.begin(), text.end()), encoding);
}

std::optional<int64_t> DecodeHeaderDate(const std::string& value)
{
    GDateTime* date = g_mime_utils_header_decode_date(value.c_str());
    if (!date)
        return std::nullopt;
    const int64_t seconds = g_date_time_to_unix(date);
    g_date_time_unref(date);
    return seconds;
}

std::optional<int64_t> DecodeReceivedDate(const std::string& value)
{
    const auto semicolon = value.rfind(';');
    return DecodeHeaderDate(semicolon == std::string::npos ? value : value.substr(semicolon + 1));
}

namespace {

void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(value >> (8 * b)));
}

}  // namespace

std::vector<uint8_t> BuildFlatEntryList(const std::vector<std::vector<uint8_t>>& entryIds)
{
    std::vector<uint8_t> entries;
    for (const auto& id : entryIds) {
        PutLE32(entries, uint32_t(id.size()));
        entries.insert(entries.end(), id.begin(), id.end());
        while (entries.size() % 4)
            entries.push_back(0);
    }
    std::vector<uint8_t> flat;
    PutLE32(flat, uint32_t(entryIds.size()));
    PutLE32(flat, uint32_t(entries.size()));
    flat.insert(flat.end(), entries.begin(), entries.end());
    return flat;
}

}  // namespace DraveneMIMEEngineCommon::mimeprops
