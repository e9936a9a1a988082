/*
 * Translates between Graph's JSON and the drive's types in both directions. The reading functions
 * sort error objects into call results and build an entity from an item, joining its parent path
 * and name into a drive path that begins with "/". The writing functions build request bodies and
 * escape paths for URLs. Nothing here sends a request or keeps state between calls.
 */
#include "cloud/onedrive/OneDriveJSON.h"

#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"

using boost::property_tree::ptree;

namespace OneDriveJSON {

namespace {

// The array has 13 bytes with its terminator; sizeof minus 1 gives the 12 characters to compare
// and cut off.
constexpr char kRootPathPrefix[] = "/drive/root:";

}  // namespace

CloudCallResult JSONError(const ptree& document, std::string& message)
{
    const auto error = document.find("error");
    if (error == document.not_found())
        return CloudCallSuccess;
    // A missing "code" reads as an empty string and so ends in the general failure below.
    const std::string code = error->second.get<std::string>("code", "");
    message = error->second.get<std::string>("message", "");
    if (code == "InvalidAuthenticationToken")
        return CloudCallUnauthorized;
    if (code == "itemNotFound")
        return CloudCallNotFound;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: JSONError : Unknown error [Code: %s] [Message: %s]\n", code.c_str(),
           message.c_str());
    return CloudCallFailed;
}

std::shared_ptr<CloudDriveEntity> EntityFromJSON(const ptree& item)
{
    const std::string id = item.get<std::string>("id", "");
    const std::string name = item.get<std::string>("name", "");
    const std::string parentId = item.get<std::string>("parentReference.id", "");
    const std::string parentPath = item.get<std::string>("parentReference.path", "");
    // An item in "/drive/root:/My%20Files" named "a.vlm" gets "/My Files/a.vlm". For an item
    // directly in the root nothing follows the prefix, and the added slash alone gives "/a.vlm".
    std::u16string path;
    if (parentPath.compare(0, sizeof(kRootPathPrefix) - 1, kRootPathPrefix) == 0)
        path = DraveneStringUtilities::UTF8ToWide(
            DraveneStringUtilities::UrlDecode(parentPath.substr(sizeof(kRootPathPrefix) - 1)) + "/");
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    path += DraveneStringUtilities::UTF8ToWide(name);
    // Backslashes become slashes, those in the item's name included, so the path uses one
    // separator throughout.
    for (auto& c : path)
        if (c == u'\\')
            c = u'/';
    // The "folder" member alone decides the type; callers rely on it when they cast the result to
    // a folder or a file.
    if (item.find("folder") != item.not_found())
        return std::make_shared<CloudDriveFolder>(id, parentId, name, path);
    return std::make_shared<CloudDriveFile>(id, parentId, name, path, item.get<std::string>("file.mimeType", ""),
                                            DraveneMIMEEngineCommon::CloudSizeMember(item, "size"));
}

std::shared_ptr<CloudDriveEntity> ReadJSON(const std::string& response)
{
    ptree document;
    if (!DraveneMIMEEngineCommon::TryParseCloudJSON(response, document)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadJSON : Error parsing the following JSON:\n%s\n", response.c_str());
        return nullptr;
    }
    std::string message;
    // Any error object ends in null, whatever its code; JSONError is called here for the message
    // and its log entry.
    if (document.find("error") != document.not_found()) {
        JSONError(document, message);
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadJSON : %s\n", message.c_str());
        return nullptr;
    }
    return EntityFromJSON(document);
}

std::string EscapeRequestPath(const std::u16string& path)
{
    // Escaping works on bytes, so the text must be UTF-8 first: "é" becomes the two bytes C3 A9
    // and is sent as %C3%A9.
    return DraveneStringUtilities::UrlEncode(DraveneStringUtilities::WideToUTF8(path));
}

std::string FolderBody(const std::string& name)
{
    std::string body = "{\"name\":";
    // The call adds the quotes around the value, so the literals before and after it have none.
    DraveneMIMEEngineCommon::AppendCloudJSONString(body, name);
    return body + ",\"folder\":{ }}";
}

std::string MoveBody(const std::string& name, const std::string& parentId)
{
    std::string body = "{\"name\": ";
    DraveneMIMEEngineCommon::AppendCloudJSONString(body, name);
    body += ",\"parentReference\": {\"id\": ";
    DraveneMIMEEngineCommon::AppendCloudJSONString(body, parentId);
    return body + "}}";
}

std::string UploadSessionBody(bool replace)
{
    // With "replace" the upload takes the place of an existing item of that name; with "fail" the
    // service refuses it.
    return std::string("{ \"item\":{\"@microsoft.graph.conflictBehavior\":\"") + (replace ? "replace" : "fail") +
           "\"} }";
}

}  // namespace OneDriveJSON
