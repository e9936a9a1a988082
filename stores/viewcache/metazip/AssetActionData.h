// An Action record of the meta journal: one change of flags or expiry, as an XML element named
// by the tag with the attributes in name order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace DraveneMIMEEngineCommon {

class AssetActionData {
public:
    // Reads the document's first element; a text that does not parse gives an empty tag.
    explicit AssetActionData(const std::string& xmlText);
    AssetActionData(std::string tag, std::map<std::string, std::string> attributes);

    // The element alone on one line, followed by a line break.
    std::string ToXml() const;
    const std::string& GetTag() const { return tag_; }
    const std::map<std::string, std::string>& GetAttributes() const { return attributes_; }
    // Empty when the record has no such attribute.
    std::string GetAttribute(const std::string& name) const;

private:
    std::string tag_;
    std::map<std::string, std::string> attributes_;
};

// "UpdateFlags": BackupAssetTrackId, Flags (the 16-bit mask), FolderUID, Value ("true" = set).
std::shared_ptr<AssetActionData> MakeUpdateFlagsAction(const std::string& folderUid, const std::string& backupTrackId,
                                                       uint16_t flags, bool value);
// "SetExpiryTime": FolderUID, SourceAssetTrackId, Value (seconds since 1970; 0 = the replay's now).
std::shared_ptr<AssetActionData> MakeSetExpiryTimeAction(const std::string& folderUid, const std::string& sourceTrackId,
                                                         int64_t value);

}  // namespace DraveneMIMEEngineCommon
