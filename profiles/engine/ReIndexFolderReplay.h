// The two folder callbacks a re-index hands to ArchiveStore::PrepareFolders: a full re-index
// repeats every folder change of the archive on the view cache's tree; an incremental one only
// pairs each archive folder with the view-cache folder that already stands for it. Both fill the
// re-index's folder map, through which its items are filed.
#pragma once

#include <map>
#include <memory>

#include "stores/archive/ArchiveStore.h"

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class ArchiveFolderAsset;
class DVViewCacheAssetFolderMutable;
class DVViewCacheAssetStore;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

// Archive folder id (its first record's 16 bytes) to the view-cache folder standing for it.
using ReIndexFolderMap =
    std::map<ArchivedStorage::ArchiveItemAddress, std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable>,
             ArchivedStorage::AddressBytesLess>;

// The archive's root folder id: item type 51, the folder records, number 1.
inline constexpr ArchivedStorage::ArchiveItemAddress kReIndexRootFolderId = ArchivedStorage::kRootFolderAddress;

class ReplayFolderChange {
public:
    ReplayFolderChange(ReIndexFolderMap& map, int& result, std::shared_ptr<DraveneCommon::ILogger> logger,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel)
        : map_(map), result_(result), logger_(std::move(logger)), cancel_(std::move(cancel))
    {
    }
    void operator()(DraveneMIMEEngineCommon::FolderUpdateAction::FolderAction action,
                    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveFolderAsset> before,
                    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveFolderAsset> after);

private:
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable> Find(
        const ArchivedStorage::ArchiveItemAddress& id) const;

    ReIndexFolderMap& map_;
    int& result_;
    std::shared_ptr<DraveneCommon::ILogger> logger_;
    std::shared_ptr<DraveneCommon::ICancelable> cancel_;
};

class MapExistingViewCacheFolder {
public:
    MapExistingViewCacheFolder(ReIndexFolderMap& map, std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> viewCache)
        : map_(map), viewCache_(std::move(viewCache))
    {
    }
    void operator()(DraveneMIMEEngineCommon::FolderUpdateAction::FolderAction action,
                    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveFolderAsset> before,
                    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveFolderAsset> after);

private:
    ReIndexFolderMap& map_;
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> viewCache_;
};

}  // namespace VMRAppCommon
