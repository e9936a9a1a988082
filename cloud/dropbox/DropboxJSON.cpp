/*
 * Writes the compact argument objects that Dropbox requests carry and turns the JSON answers into
 * drive entries. The builders go through one member writer, which places the commas and escapes
 * the values. The readers parse first, then look for a top-level "error", and only after that read
 * any metadata, so an error object never becomes an entry. Both entity readers end in the one
 * function that chooses between folder and file. No state is kept between calls.
 */
#include "cloud/dropbox/DropboxJSON.h"

#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"

using boost::property_tree::ptree;

namespace DropboxJSON {

namespace {

// The comma depends on the length of `out`: a single character is just the opening brace, so the
// first member gets none. Callers must therefore start with "{". Only the value is escaped; `name`
// goes in as it is and must be a plain literal.
void DropboxMember(std::string& out, const char* name, const std::string& value)
{
    if (out.size() > 1)
        out += ',';
    out += '"';
    out += name;
    out += "\":";
    DraveneMIMEEngineCommon::AppendCloudJSONString(out, value);
}

// The offset is a bare number, not a string: session "s" at 4096 gives
// {"session_id":"s","offset":4096}.
std::string DropboxCursor(const std::string& sessionId, uint64_t offset)
{
    std::string cursor = "{";
    DropboxMember(cursor, "session_id", sessionId);
    return cursor + ",\"offset\":" + std::to_string(offset) + "}";
}

// `find` takes the name as one literal key of the top level. The path lookup of `get` would split
// ".tag" at its dot and miss the member.
std::string DropboxTopText(const ptree& tree, const char* name)
{
    const auto found = tree.find(name);
    return found == tree.not_found() ? std::string() : found->second.data();
}

}  // namespace

std::string BuildArgJSON(const std::string& path, const std::string& autorename, const std::string& cursor,
                         const std::string& mode)
{
    std::string out = "{";
    // An empty path leaves the member out, while "root" writes it as an empty string:
    // BuildArgJSON("root", "", "", "add") gives {"path":"","mode":"add"}.
    if (!path.empty())
        DropboxMember(out, "path", path == "root" ? std::string() : path);
    // Written unquoted as a JSON boolean; any non-empty text other than "true" becomes false.
    if (!autorename.empty()) {
        if (out.size() > 1)
            out += ',';
        out += "\"autorename\":" + std::string(autorename == "true" ? "true" : "false");
    }
    if (!cursor.empty())
        DropboxMember(out, "cursor", cursor);
    if (!mode.empty())
        DropboxMember(out, "mode", mode);
    return out + "}";
}

std::string MoveArgJSON(const std::string& fromPath, const std::string& toPath)
{
    std::string out = "{";
    DropboxMember(out, "from_path", fromPath);
    DropboxMember(out, "to_path", toPath);
    return out + ",\"allow_shared_folder\":false,\"autorename\":false,\"allow_ownership_transfer\":false}";
}

std::string AppendArgJSON(const std::string& sessionId, uint64_t offset)
{
    return "{\"cursor\":" + DropboxCursor(sessionId, offset) + ",\"close\":false}";
}

std::string FinishArgJSON(const std::string& sessionId, uint64_t offset, const std::string& path,
                          const std::string& mode)
{
    return "{\"cursor\":" + DropboxCursor(sessionId, offset) + ",\"commit\":" + BuildArgJSON(path, "", "", mode) + "}";
}

CloudCallResult ErrorSummaryToStatus(const std::string& summary)
{
    static const std::string kNotFound = "path/not_found/";
    // This check also keeps the index below in bounds. The prefix has 15 characters, so
    // "path/not_found" without the last slash (14) is a plain failure.
    if (summary.size() < kNotFound.size())
        return CloudCallFailed;
    for (size_t i = 0; i < kNotFound.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(summary[i])) != kNotFound[i])
            return CloudCallFailed;
    return CloudCallNotFound;
}

bool ReadErrorSummary(const ptree& document, std::string* summary, CloudCallResult* status)
{
    // Without "error" both outputs keep the caller's values. With "error" but no "error_summary"
    // the text is empty and the status becomes CloudCallFailed.
    if (document.find("error") == document.not_found())
        return false;
    const std::string text = DropboxTopText(document, "error_summary");
    if (summary)
        *summary = text;
    if (status)
        *status = ErrorSummaryToStatus(text);
    return true;
}

bool JSONError(const std::string& response, std::string* summary, CloudCallResult* status)
{
    if (response.empty() || response == "null")
        return false;
    ptree document;
    if (!DraveneMIMEEngineCommon::TryParseCloudJSON(response, document)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: JSONError : Error parsing the following JSON:\n%s\n",
               response.c_str());
        // The outputs stay untouched on this path, so a caller can get true together with an empty
        // summary.
        return true;
    }
    return ReadErrorSummary(document, summary, status);
}

std::shared_ptr<CloudDriveEntity> EntityFromMetadata(const ptree& metadata, const std::string& parentId)
{
    const std::string id = metadata.get<std::string>("id", "");
    const std::string name = metadata.get<std::string>("name", "");
    const std::u16string path = DraveneStringUtilities::UTF8ToWide(metadata.get<std::string>("path_display", ""));
    if (DropboxTopText(metadata, ".tag") == "folder")
        return std::make_shared<CloudDriveFolder>(id, parentId, name, path);
    return std::make_shared<CloudDriveFile>(id, parentId, name, path, "application/octet-stream",
                                            DraveneMIMEEngineCommon::CloudSizeMember(metadata, "size"));
}

std::shared_ptr<CloudDriveEntity> ReadEntityJSON(const std::string& response, const std::string& parentId,
                                                 CloudCallResult* status)
{
    ptree document;
    if (!DraveneMIMEEngineCommon::TryParseCloudJSON(response, document)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadJSON : Error parsing the following JSON:\n%s\n",
               response.c_str());
        // Only a status still at success is changed; a failure the caller recorded earlier is
        // kept.
        if (status && *status == CloudCallSuccess)
            *status = CloudCallFailed;
        return nullptr;
    }
    std::string summary;
    if (ReadErrorSummary(document, &summary, status)) {
        if (status && *status == CloudCallFailed)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadEntityJSON : Error - %s\n", summary.c_str());
        return nullptr;
    }
    return EntityFromMetadata(document, parentId);
}

std::shared_ptr<CloudDriveEntity> ReadMetaJSON(const std::string& response, const std::string& parentId, bool asFolder)
{
    ptree document;
    if (!DraveneMIMEEngineCommon::TryParseCloudJSON(response, document)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadJSON : Error parsing the following JSON:\n%s\n",
               response.c_str());
        return nullptr;
    }
    std::string summary;
    if (ReadErrorSummary(document, &summary, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadMetaJSON : Error - %s\n", summary.c_str());
        return nullptr;
    }
    const auto metadata = document.find("metadata");
    if (metadata == document.not_found()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadMetaJSON : Unable to read metadata\n");
        return nullptr;
    }
    // Works on a copy because the parsed tree is searched through its own members. The old ".tag"
    // goes first, since a ptree accepts duplicate keys and the lookup in EntityFromMetadata could
    // otherwise find the old one instead of the caller's choice.
    ptree item = metadata->second;
    const auto tag = item.find(".tag");
    if (tag != item.not_found())
        item.erase(item.to_iterator(tag));
    item.push_back({".tag", ptree(asFolder ? "folder" : "file")});
    return EntityFromMetadata(item, parentId);
}

}  // namespace DropboxJSON
