// What the view cache remembers of a collection item, for rebuilding it when no mirror holds it:
// the item's own row, the other rows of the same content, and where the source keeps them; and the
// source record that marks a rebuilt item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profiles/engine/BackupTrackId.h"
#include "stores/archive/Archive.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {
class DVViewCacheAssetStore;
}

namespace VMRAppCommon {

struct ViewCacheItemRecord {
    // FOLDERUID of the folder of the item's own row.
    std::string folderUID;
    // The item's own BACKUPASSETTRACKID.
    TrackIdBytes trackId {};
    // BACKUPASSETTRACKID of every other row of the same content.
    std::vector<TrackIdBytes> duplicates;
    // (SOURCEASSETTRACKID, FOLDERUID) of every row of the same content, the own row included.
    std::vector<std::pair<std::string, std::string>> sourceRefs;
    // The text form of the own row; filled only when empty on entry.
    std::u16string description;
    // The own row's SIZE (-1 when unknown) and its Message-ID or UID (empty when none): a row of
    // the same 32-bit hash is the same content only when these agree too.
    int64_t size = -1;
    std::string identity;
    // The own row's ASSETHASH: with size and identity what finds the content among a source's
    // items when the source cannot give one item by its id.
    int64_t hash = -1;
};

// Searches the detail tables of both layouts for item `itemNumber`; true when a source reference
// was found. Missing tables are skipped.
bool FindItemRecordInViewCache(sqlite3* database, uint64_t itemNumber, ViewCacheItemRecord& record);

// The view cache's own database first, then the preview caches beside it (files whose names begin
// "orvane.previewcache.", any case), each opened read-only.
bool FindItemRecord(const std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>& viewCache,
                    uint64_t itemNumber, ViewCacheItemRecord& record);

// Property 1 of a rebuilt item: <Source><AssetTrackID>id</AssetTrackID></Source>, followed by
// <Backup><RecreatedFromCache>true</RecreatedFromCache></Backup> when made from cached data.
ArchivedStorage::PropertyMap MakeSourceRecordProperties(const std::string& sourceTrackId, bool recreatedFromCache);

// The Message-ID (without angle brackets) or UID of a detail-table identity column.
std::string NormalizedIdentity(const std::string& text);

}  // namespace VMRAppCommon
