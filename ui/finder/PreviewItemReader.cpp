/*
 * Goes from store to folder to item and gives null at the first step that fails. The row refers to
 * its store weakly; the locked pointer keeps the store alive until the read is over.
 */
#include "ui/finder/PreviewItemReader.h"

#include "assets/Asset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

std::shared_ptr<DraveneMIMEEngineCommon::IAsset> RetrievePreviewItem(
    const DraveneMIMEEngineCommon::DataFinderAssetInfo& row)
{
    auto store = row.store.lock();
    if (!store || row.backupAssetTrackId.empty())
        return {};
    auto folder = store->GetFolderByRowID(row.folderRowId);
    if (!folder)
        return {};
    std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset;
    if (folder->RetrieveAsset(row.backupAssetTrackId, nullptr, nullptr, nullptr, &asset) != 0)
        return {};
    return asset;
}

}  // namespace VMRAppCommon
