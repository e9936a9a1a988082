// A backup run's healing of what its backup locations can no longer give back (an archive file cut
// short, damaged or gone): each such item is written again under its own item number, so that the
// view cache's rows and the aliases that name it read it again, from another backup location that
// still holds it, else from the source. What no location and no source holds any more is named.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "profiles/engine/CollectionItemLookup.h"

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class AssetStoreBase;
class DVViewCacheAssetStore;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

struct LostItemHealing {
    // The backup stores of the profile; each is checked, and each is the others' mirror.
    CollectionStoreList backups;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>> sources;
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> viewCache;
    std::shared_ptr<DraveneCommon::ICancelable> cancel;
    // One block per item, named by folder, subject, date and sender.
    std::shared_ptr<DraveneCommon::ILogger> logger;
};

struct LostItemOutcome {
    // Items written again from another location or the source.
    uint64_t copiedAgain = 0;
    // Items no location and no source holds any more.
    uint64_t lost = 0;
    // Items found again but not written (the location refused); the next run tries them again.
    uint64_t notWritten = 0;
    // The item table of a backup store could not be read, so nothing of it was judged.
    bool unreadableIndex = false;
    bool cancelled = false;
};

// Finds the lost items of every backup store (from the archives' indexes, without reading
// content) and writes each again. A source that can give an item by its id is asked for it; a
// source of files that cannot (an mbox file) is read once per folder that lost items, and an item
// is taken where its content hash, size and Message-ID or UID are those the view cache recorded.
LostItemOutcome HealLostItems(const LostItemHealing& healing);

}  // namespace VMRAppCommon
