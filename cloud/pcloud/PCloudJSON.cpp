#include "cloud/pcloud/PCloudJSON.h"

#include <charconv>

#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/fs/PathText.h"

using boost::property_tree::ptree;

namespace PCloudJSON {

namespace {

std::string PCloudText(const ptree& tree, const char* name)
{
    const auto found = tree.find(name);
    return found == tree.not_found() ? std::string() : found->second.data();
}

}  // namespace

bool JSONError(const std::string& response, ptree& document, int64_t* result, std::string* error)
{
    document.clear();
    int64_t code = 0;
    bool parsed = DraveneMIMEEngineCommon::TryParseCloudJSON(response, document);
    if (parsed) {
        const auto found = document.find("result");
        if (found != document.not_found()) {
            const std::string text = found->second.data();
            const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), code);
            parsed = status == std::errc() && end == text.data() + text.size() && !text.empty();
        }
    }
    if (!parsed) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: JSONError : Error parsing the following JSON:\n%s\n",
               response.c_str());
        return true;
    }
    if (code == 0)
        return false;
    const std::string text = PCloudText(document, "error");
    if (result)
        *result = code;
    if (error)
        *error = text;
    if (!result && !error)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: JSONError : Error occured; Result = %lld, Error = %s.\n",
               static_cast<long long>(code), text.c_str());
    return true;
}

std::u16string JoinPath(const std::u16string& parent, const std::string& name)
{
    return DraveneMIMEEngineCommon::JoinCloudPath(parent, name);
}

std::shared_ptr<CloudDriveEntity> EntityFromMetadata(const ptree& metadata, const std::u16string& fallbackPath)
{
    const std::string id = PCloudText(metadata, "id");
    if (!id.empty() && id[0] == 'f')
        return FileFromMetadata(metadata, fallbackPath);
    const std::string parent = PCloudText(metadata, "parentfolderid");
    const std::string path = PCloudText(metadata, "path");
    return std::make_shared<CloudDriveFolder>(id, parent.empty() ? "d0" : "d" + parent, PCloudText(metadata, "name"),
                                              path.empty() ? fallbackPath : DraveneStringUtilities::UTF8ToWide(path));
}

std::shared_ptr<CloudDriveFile> FileFromMetadata(const ptree& metadata, const std::u16string& fallbackPath)
{
    const std::string parent = PCloudText(metadata, "parentfolderid");
    const std::string path = PCloudText(metadata, "path");
    return std::make_shared<CloudDriveFile>(
        PCloudText(metadata, "id"), parent.empty() ? "d0" : "d" + parent, PCloudText(metadata, "name"),
        path.empty() ? fallbackPath : DraveneStringUtilities::UTF8ToWide(path), PCloudText(metadata, "contenttype"),
        DraveneMIMEEngineCommon::CloudSizeMember(metadata, "size"));
}

}  // namespace PCloudJSON
