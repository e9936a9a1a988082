// Writing one item a lagging mirror lacks into it under the same item number: copied from another
// mirror, or rebuilt (for a new mirror) from a duplicate of the same content or from the source,
// found through what the view cache remembers of the item. Also the folder and content look-ups
// that the store repair shares.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "profiles/engine/CollectionItemLookup.h"
#include "profiles/engine/ViewCacheItemRecord.h"

namespace DraveneMIMEEngineCommon {
class ArchiveStore;
class AssetStoreBase;
class DVViewCacheAssetStore;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class CollectionWindowReader;

struct MissingItemRepairContext {
    CollectionStoreList others;
    std::shared_ptr<DraveneCommon::ICancelable> cancel;
    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore> target;
    std::shared_ptr<DraveneCommon::ILogger> logger;
    bool newMirror = false;
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> source;
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> viewCache;
    // For a walk over many items: a reader over `others`, in their order. With it a copy found in
    // another mirror is pushed as the stored item (its stored bytes move as they are where both
    // stores share a key, or none), and `found` receives everything but the data.
    CollectionWindowReader* othersReader = nullptr;
};

// 0 written or skipped (an item neither a mirror nor the view cache knows), 2 failed, 4 the write
// failed while the target's locations still count as usable. `found` receives the copy found in
// another mirror, if any (without its data when the context has a reader).
int RepairMissingItem(const MissingItemRepairContext& context, uint64_t itemNumber, CollectionItemCopy& found);

// The target's folder for a view-cache folder uid: its own, or the source's or else the view
// cache's folder of that uid mapped into it; all zero when none can be had. The first line names
// the attempt at a path map.
DraveneMIMEEngineCommon::ArchiveItemAddress FindOrMapTargetFolder(
    const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore>& target, const std::string& folderUID,
    const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& source,
    const std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>& viewCache,
    const std::shared_ptr<DraveneCommon::ICancelable>& cancel, const std::shared_ptr<DraveneCommon::ILogger>& logger);

// Content for an item the view cache remembers, from another copy of the same content: a
// duplicate item number in the stores (only one whose size and Message-ID/UID agree with the
// item's own row), then the source's items of the source references in their stored form.
std::shared_ptr<std::vector<uint8_t>> FindRecordContent(
    const ViewCacheItemRecord& record, const CollectionStoreList& stores,
    const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& source,
    const std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>& viewCache,
    const std::shared_ptr<DraveneCommon::ICancelable>& cancel, const std::shared_ptr<DraveneCommon::ILogger>& logger);

// The source track id of the record's own folder; empty when none.
std::string OwnSourceTrackId(const ViewCacheItemRecord& record);

// Pushes the bytes into the target as collection item `itemNumber`; false when nothing was written.
bool PushItemCopy(const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore>& target,
                  const std::shared_ptr<std::vector<uint8_t>>& data, const DraveneMIMEEngineCommon::PropertyMap& properties,
                  uint16_t itemType, uint16_t kind, const DraveneMIMEEngineCommon::ArchiveItemAddress& folder,
                  uint64_t itemNumber);

// An item no store holds, rebuilt into a target from what the view cache remembers of it: into the
// target's folder of the item's folder uid, with content from a copy already found, else a
// duplicate or the source, else `rebuild` (content made from the cache; the item is then marked
// recreated), and the source record as its property.
struct RecordedItemRecovery {
    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore> target;
    // Where duplicates of the same content are looked for.
    CollectionStoreList stores;
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> source;
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> viewCache;
    std::shared_ptr<DraveneCommon::ICancelable> cancel;
    std::shared_ptr<DraveneCommon::ILogger> logger;
    std::shared_ptr<std::vector<uint8_t>> content;
    std::function<std::shared_ptr<std::vector<uint8_t>>(const ViewCacheItemRecord&)> rebuild;
};

enum class RecordedItemOutcome { NoRecord, NoFolder, NoContent, WriteFailed, Written, Recreated };

// `record` receives what the view cache remembers (its description names the item in log lines).
RecordedItemOutcome RecoverRecordedItem(const RecordedItemRecovery& recovery, uint64_t itemNumber,
                                        ViewCacheItemRecord& record);

// 1 for the item types of real content (101 to 104), else 0.
uint16_t KindForItemType(uint16_t itemType);

}  // namespace VMRAppCommon
