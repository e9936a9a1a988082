#include "cloud/googledrive/GoogleDriveMetadata.h"

#include <cstdio>

#include <boost/lexical_cast.hpp>

#include "core/text/StringConversions.h"

namespace GoogleDriveMetadata {

namespace {

bool EndsWithPathBreak(const std::u16string& path)
{
    if (path.empty())
        return true;
    const char16_t last = path.back();
    return last == u'/' || last == u'\\' || last == u':';
}

void AppendJSONString(std::string& out, const std::string& value)
{
    out += '"';
    for (unsigned char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace

std::shared_ptr<CloudDriveEntity> CreateEntityFromMetaInfo(boost::property_tree::ptree resource,
                                                           const std::shared_ptr<CloudDriveEntity>& parent)
{
    const std::string id = resource.get<std::string>("id", "");
    const std::string mimeType = resource.get<std::string>("mimeType", "");
    const std::string name = resource.get<std::string>("name", "");
    std::string parentId;
    auto parents = resource.get_child_optional("parents");
    if (parents && !parents->empty())
        parentId = parents->begin()->second.get_value<std::string>("");
    else if (parent)
        parentId = parent->id;
    else
        parentId = "root";

    std::u16string path = u"/";
    if (parent) {
        path = parent->path;
        const std::u16string wideName = DraveneStringUtilities::UTF8ToWide(name);
        const bool nameStartsWithBreak = !wideName.empty() && (wideName[0] == u'/' || wideName[0] == u'\\');
        if (!EndsWithPathBreak(path) && !nameStartsWithBreak)
            path += u'/';
        path += wideName;
        for (auto& c : path)
            if (c == u'\\')
                c = u'/';
    }
    if (mimeType == kFolderMimeType)
        return std::make_shared<CloudDriveFolder>(id, parentId, name, path);
    uint64_t size = 0;
    try {
        // lexical_cast wraps "-1" round to a huge size; the service never sends a sign.
        const std::string text = resource.get<std::string>("size", "0");
        if (!text.empty() && text[0] != '-' && text[0] != '+')
            size = boost::lexical_cast<uint64_t>(text);
    } catch (const boost::bad_lexical_cast&) {
        size = 0;
    }
    return std::make_shared<CloudDriveFile>(id, parentId, name, path, mimeType, size);
}

bool ParseErrorResponse(const boost::property_tree::ptree& tree, std::string* text)
{
    auto error = tree.get_child_optional("error");
    if (!error)
        return false;
    if (text)
        *text = error->get<std::string>("code", "") + " - " + error->get<std::string>("message", "");
    return true;
}

std::string BuildMetadataBody(const std::string& name, const std::string& mimeType, const std::string& parentId)
{
    std::string body = "{";
    auto member = [&body](const char* key) {
        if (body.size() > 1)
            body += ',';
        body += '"';
        body += key;
        body += "\":";
    };
    if (!name.empty()) {
        member("name");
        AppendJSONString(body, name);
    }
    if (!mimeType.empty()) {
        member("mimeType");
        AppendJSONString(body, mimeType);
    }
    if (!parentId.empty()) {
        member("parents");
        body += '[';
        AppendJSONString(body, parentId);
        body += ']';
    }
    body += '}';
    return body;
}

bool IsUnusableEntryName(const std::string& name)
{
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
           name.find('\\') != std::string::npos;
}

}  // namespace GoogleDriveMetadata
