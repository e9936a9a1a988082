// A snapshot of a folder tree as tagged property data: 1 name (UTF-8), 2 id, 3 type (1 byte),
// 4 attributes (2 bytes), 5 the children's snapshots as a property array (child i under tag i).
#pragma once

#include <memory>
#include <vector>

#include "assets/PropertyData.h"

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
}

namespace VMRAppCommon {

class FolderHierarchyInfo : public DVPropertyData {
public:
    enum Tag : uint32_t {
        NameTag = 1,
        FolderIdTag = 2,
        FolderTypeTag = 3,
        AttributesTag = 4,
        SubFoldersTag = 5,
    };

    FolderHierarchyInfo() = default;
    explicit FolderHierarchyInfo(std::shared_ptr<Bytes> buffer) : DVPropertyData(std::move(buffer)) {}

    // Stores the children's buffers, in the given order, as the sub-folder record.
    void SetSubFolders(const std::vector<std::shared_ptr<FolderHierarchyInfo>>& subFolders);
};

}  // namespace VMRAppCommon

// The snapshot of the folder and everything below it, children in folder-id order.
std::shared_ptr<VMRAppCommon::FolderHierarchyInfo>
BuildFolderHierarchyInfo(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder);
