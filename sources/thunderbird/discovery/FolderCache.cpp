#include "sources/thunderbird/discovery/FolderCache.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "core/text/IMAPModifiedUTF7.h"
#include "core/text/StringConversions.h"
#include "sources/thunderbird/mork/TBMorkTables.h"
#include "sources/thunderbird/store/TBPathText.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The parser recurses per level: the nesting is measured first, outside strings.
bool NestsTooDeep(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxFolderCacheDepth)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

bool IsNumberBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int32_t ReadFolderCacheNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsNumberBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return 0;
    }
    if (i == digits)
        return 0;
    while (i < text.size() && IsNumberBlank(text[i]))
        ++i;
    if (i != text.size())
        return 0;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return 0;
    return static_cast<int32_t>(value);
}

std::vector<FolderCacheRecord> ParseFolderCacheJSON(const std::string& text)
{
    if (NestsTooDeep(text))
        throw std::runtime_error("folderCache.json is nested too deep");
    boost::property_tree::ptree tree;
    std::istringstream input(text);
    try {
        boost::property_tree::read_json(input, tree);
    } catch (const boost::property_tree::json_parser_error& error) {
        throw std::runtime_error(std::string("folderCache.json: ") + error.what());
    }
    std::vector<FolderCacheRecord> records;
    for (const auto& [key, member] : tree) {
        FolderCacheRecord record;
        record.key = key;
        record.folderName = member.get<std::string>("folderName", "");
        record.onlineName = member.get<std::string>("onlineName", "");
        record.hierDelim = static_cast<uint8_t>(ReadFolderCacheNumber(member.get<std::string>("hierDelim", "")) & 0xFF);
        record.flags = ReadFolderCacheNumber(member.get<std::string>("flags", ""));
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<FolderCacheRecord> ReadFolderCacheJSON(const std::u16string& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file)
        throw std::runtime_error("folderCache.json cannot be read");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return ParseFolderCacheJSON(bytes.str());
}

std::vector<FolderCacheRecord> ReadPanaceaFolders(const std::u16string& path)
{
    std::vector<FolderCacheRecord> records;
    TBMork::MorkDB db(path);
    TBMork::FolderTable table(db);
    if (!table.HasTable())
        return records;
    for (const auto& row : table.GetRows()) {
        FolderCacheRecord record;
        record.key = row->GetKey();
        record.folderName = row->GetFolderName();
        record.onlineName = row->GetOnlineName();
        record.hierDelim = static_cast<uint8_t>(row->GetHierDelim() & 0xFF);
        record.flags = static_cast<int32_t>(row->GetFlags());
        records.push_back(std::move(record));
    }
    return records;
}

bool HasFolderCache(const std::filesystem::path& profile)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(profile / "folderCache.json", error))
        return true;
    const auto panacea = profile / "panacea.dat";
    return std::filesystem::is_regular_file(panacea, error) && std::filesystem::file_size(panacea, error) > 0 && !error;
}

bool IsMailClientProfileFolder(const std::filesystem::path& profile)
{
    std::error_code error;
    if (profile.empty() || !std::filesystem::is_regular_file(profile / "prefs.js", error))
        return false;
    return HasFolderCache(profile) || std::filesystem::is_regular_file(profile / "panacea.dat", error) ||
           std::filesystem::is_directory(profile / "Mail", error) ||
           std::filesystem::is_directory(profile / "ImapMail", error);
}

std::string FolderCacheDisplayName(const FolderCacheRecord& record, bool* hasText)
{
    std::string text = DraveneStringUtilities::WideToUTF8(DecodeIMAPModifiedUTF7(record.onlineName));
    if (text.empty())
        text = record.folderName;
    if (hasText)
        *hasText = !text.empty();
    if (record.hierDelim == 0)
        return text;
    const size_t last = text.rfind(static_cast<char>(record.hierDelim));
    return last == std::string::npos ? text : text.substr(last + 1);
}

}  // namespace DraveneMIMEEngineCommon
