#include "assets/FolderHierarchyInfo.h"

#include "assets/AssetFolder.h"
#include "core/text/StringConversions.h"

namespace VMRAppCommon {

void FolderHierarchyInfo::SetSubFolders(const std::vector<std::shared_ptr<FolderHierarchyInfo>>& subFolders)
{
    std::vector<std::shared_ptr<Bytes>> buffers;
    buffers.reserve(subFolders.size());
    for (const auto& sub : subFolders)
        buffers.push_back(sub ? sub->Data() : nullptr);
    DVPropertyDataArray array;
    array.SetItems(buffers);
    SetProperty(SubFoldersTag, *array.Data());
}

}  // namespace VMRAppCommon

namespace {

using DraveneMIMEEngineCommon::IAssetFolder;
using VMRAppCommon::FolderHierarchyInfo;

std::shared_ptr<FolderHierarchyInfo> SnapshotOfOne(IAssetFolder& folder)
{
    auto info = std::make_shared<FolderHierarchyInfo>();
    const std::string name = DraveneStringUtilities::WideToUTF8(folder.GetName());
    info->SetPropertyBytes(FolderHierarchyInfo::NameTag, name.data(), name.size());
    const uint16_t attributes = folder.GetAttributes();
    const uint8_t attributeBytes[2] = {static_cast<uint8_t>(attributes & 0xFF), static_cast<uint8_t>(attributes >> 8)};
    info->SetPropertyBytes(FolderHierarchyInfo::AttributesTag, attributeBytes, 2);
    const uint8_t type = static_cast<uint8_t>(folder.GetFolderType() & 0xFF);
    info->SetPropertyBytes(FolderHierarchyInfo::FolderTypeTag, &type, 1);
    const std::string id = folder.GetFolderId();
    info->SetPropertyBytes(FolderHierarchyInfo::FolderIdTag, id.data(), id.size());
    return info;
}

}  // namespace

std::shared_ptr<FolderHierarchyInfo> BuildFolderHierarchyInfo(const std::shared_ptr<IAssetFolder>& folder)
{
    if (!folder)
        return std::make_shared<FolderHierarchyInfo>();
    // Folder trees come from sources of any depth: walk with a stack of our own instead of
    // recursing, and finish each folder once all its children are finished.
    struct Pending {
        std::shared_ptr<FolderHierarchyInfo> info;
        std::vector<std::shared_ptr<IAssetFolder>> children;
        std::vector<std::shared_ptr<FolderHierarchyInfo>> done;
    };
    std::vector<Pending> stack;
    stack.push_back({SnapshotOfOne(*folder), folder->GetSubFolders(), {}});
    while (true) {
        Pending& top = stack.back();
        if (top.done.size() < top.children.size()) {
            auto child = top.children[top.done.size()];
            if (!child) {
                top.done.push_back(nullptr);
                continue;
            }
            stack.push_back({SnapshotOfOne(*child), child->GetSubFolders(), {}});
            continue;
        }
        if (!top.done.empty())
            top.info->SetSubFolders(top.done);
        auto finished = std::move(top.info);
        stack.pop_back();
        if (stack.empty())
            return finished;
        stack.back().done.push_back(std::move(finished));
    }
}
