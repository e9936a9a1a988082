#include "profiles/engine/ReIndexFolderReplay.h"

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::LogError;

std::shared_ptr<DVViewCacheAssetFolderMutable> ReplayFolderChange::Find(const ArchivedStorage::ArchiveItemAddress& id) const
{
    auto found = map_.find(id);
    return found == map_.end() ? nullptr : found->second;
}

void ReplayFolderChange::operator()(FolderUpdateAction::FolderAction action, std::shared_ptr<ArchiveFolderAsset> before,
                                    std::shared_ptr<ArchiveFolderAsset> after)
{
    if (!after)
        return;
    const std::string uid = after->GetFolderId();
    const int64_t time = after->GetCreationTime();
    switch (action) {
    case FolderUpdateAction::FolderCreated: {
        // A folder whose parent never made it into the map is dropped; the re-index files its
        // items under the root by its own fallback.
        auto parent = Find(after->parentAddress);
        if (!parent)
            return;
        std::shared_ptr<IAssetFolderMutable> created;
        result_ = parent->CreateFolder(after->GetFolderName(), after->GetFolderType(), uid, false, cancel_, logger_,
                                       created, time);
        if (auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(created))
            map_[after->address] = folder;
        else if (!created)
            DV_LOG(LogError, "%s ERROR: Unable to create the folder %s\n", uid.c_str());
        return;
    }
    case FolderUpdateAction::FolderDeleted: {
        auto folder = before ? Find(before->address) : nullptr;
        if (!folder || folder->DeleteFolder(false, uid, cancel_, logger_, time) != 0)
            DV_LOG(LogError, "%s ERROR: Unable to delete the folder %s\n", uid.c_str());
        return;
    }
    case FolderUpdateAction::FolderRenamed: {
        auto folder = before ? Find(before->address) : nullptr;
        if (!folder || folder->RenameFolder(after->GetFolderName(), false, cancel_, logger_, time, true) != 0)
            DV_LOG(LogError, "%s ERROR: Unable to rename the folder %s\n", uid.c_str());
        return;
    }
    case FolderUpdateAction::FolderMoved: {
        auto folder = before ? Find(before->address) : nullptr;
        auto parent = Find(after->parentAddress);
        if (!folder || !parent || folder->MoveFolder(parent, false, cancel_, logger_, time) != 0)
            DV_LOG(LogError, "%s ERROR: Unable to move the folder %s\n", uid.c_str());
        return;
    }
    }
}

void MapExistingViewCacheFolder::operator()(FolderUpdateAction::FolderAction action, std::shared_ptr<ArchiveFolderAsset>,
                                            std::shared_ptr<ArchiveFolderAsset> after)
{
    if (action != FolderUpdateAction::FolderCreated || !after || !viewCache_)
        return;
    const std::string uid = after->GetFolderId();
    auto existing = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(viewCache_->GetFolderMutableById(uid));
    if (existing)
        map_[after->address] = existing;
    else
        DV_LOG(LogError, "%s ERROR: View Cache folder does not exist for folderuid : %s\n", uid.c_str());
}

}  // namespace VMRAppCommon
