// The store's folder-id migration: the live folders take their new ids, then the state table.
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

int DVViewCacheAssetStore::MigrateFolderStateTable(FolderIdMigrationMap map)
{
    for (const auto& [oldId, newId] : map) {
        if (auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(GetFolderById(oldId)))
            folder->ChangeFolderUid(newId);
    }
    return AssetStoreBase::MigrateFolderStateTable(std::move(map));
}

}  // namespace DraveneMIMEEngineCommon
