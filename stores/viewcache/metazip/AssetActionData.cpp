#include "stores/viewcache/metazip/AssetActionData.h"

#include <pugixml.hpp>

#include <sstream>

namespace DraveneMIMEEngineCommon {

AssetActionData::AssetActionData(const std::string& xmlText)
{
    pugi::xml_document document;
    if (!document.load_buffer(xmlText.data(), xmlText.size()))
        return;
    const pugi::xml_node element = document.first_child();
    tag_ = element.name();
    for (const pugi::xml_attribute& attribute : element.attributes())
        attributes_[attribute.name()] = attribute.value();
}

AssetActionData::AssetActionData(std::string tag, std::map<std::string, std::string> attributes)
    : tag_(std::move(tag)), attributes_(std::move(attributes))
{
}

std::string AssetActionData::ToXml() const
{
    pugi::xml_document document;
    pugi::xml_node element = document.append_child(tag_.c_str());
    for (const auto& [name, value] : attributes_)
        element.append_attribute(name.c_str()).set_value(value.c_str());
    std::ostringstream text;
    element.print(text, "\t", pugi::format_indent);
    return text.str();
}

std::string AssetActionData::GetAttribute(const std::string& name) const
{
    const auto found = attributes_.find(name);
    return found == attributes_.end() ? std::string() : found->second;
}

std::shared_ptr<AssetActionData> MakeUpdateFlagsAction(const std::string& folderUid, const std::string& backupTrackId,
                                                       uint16_t flags, bool value)
{
    return std::make_shared<AssetActionData>("Action",
                                             std::map<std::string, std::string> {{"BackupAssetTrackId", backupTrackId},
                                                                                 {"Flags", std::to_string(flags)},
                                                                                 {"FolderUID", folderUid},
                                                                                 {"Name", "UpdateFlags"},
                                                                                 {"Value", value ? "true" : "false"}});
}

std::shared_ptr<AssetActionData> MakeSetExpiryTimeAction(const std::string& folderUid, const std::string& sourceTrackId,
                                                         int64_t value)
{
    return std::make_shared<AssetActionData>("Action",
                                             std::map<std::string, std::string> {{"FolderUID", folderUid},
                                                                                 {"Name", "SetExpiryTime"},
                                                                                 {"SourceAssetTrackId", sourceTrackId},
                                                                                 {"Value", std::to_string(value)}});
}

}  // namespace DraveneMIMEEngineCommon
