// Finding a collection item in a list of mirrors, and the folder in a target store that matches
// an item's folder in another store. Shared by the mirror check, the missing-item repair and the
// store repair.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "profiles/engine/CollectionItemCopy.h"

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace VMRAppCommon {

using CollectionStoreList = std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>>;

// Looks item `itemId` up in the stores in order. 0 found (the copy is filled), 1 cancelled, 2 in
// no store, 4 not found while at least one store's locations are unavailable.
int FindItemInStores(const CollectionStoreList& stores, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                     uint64_t itemId, bool resolveAliases, CollectionItemCopy& found);

class CollectionWindowReader;

// The same over the collections of a reader, in its order.
int FindItemInWindow(CollectionWindowReader& reader, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                     uint64_t itemId, bool resolveAliases, CollectionItemCopy& found);

// The address of the folder in `target` that corresponds to the folder record `folder` of
// `source` (matched by folder uid, mapped into the target when missing); all zero when there is
// none. Lines go to the log when one is given.
DraveneMIMEEngineCommon::ArchiveItemAddress MapItemFolderIntoTarget(
    const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore>& source,
    const DraveneMIMEEngineCommon::ArchiveItemAddress& folder,
    const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore>& target,
    const std::shared_ptr<DraveneCommon::ILogger>& logger);

// The address of a folder object of an archive store; all zero for any other folder.
DraveneMIMEEngineCommon::ArchiveItemAddress ArchiveFolderAddress(
    const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder);

}  // namespace VMRAppCommon
