// The rewrite of a collection's archives written before collection item ids existed (archive
// versions below 2): each item gets its collection item id and a record of the source item it came
// from, each folder record the id of the view-cache folder at its path. A rewritten archive is
// written beside the old one as ".migrate.orv" and only then takes its place: atomically where
// the storage can replace a file, elsewhere by moving the old file aside as ".migrate.old" first,
// so that at every moment one complete copy of the archive is on the location. The next attempt
// finishes a move cut short instead of discarding the only copy.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "assets/StorageLocation.h"
#include "stores/archive/ArchiveOpening.h"

namespace DraveneMIMEEngineCommon {
class ArchiveCollectionStore;
}

namespace VMRAppCommon {

// What the rewrite asks of the profile's view cache and of the caller.
struct CollectionMigrationHooks {
    // The view-cache folder at the path (components without "."): its type and id; false when
    // there is none.
    std::function<bool(const std::list<std::u16string>& path, int& folderType, std::string& folderId)> findFolder;
    // The source track id of the item with this backup track id (an address text) and kind (2
    // mail, 3 contact, 4 calendar and note); empty when unknown.
    std::function<std::string(const std::string& backupTrackId, int kind)> sourceTrackId;
    // Polled before each archive.
    std::function<bool()> cancelled;
    std::function<void(uint64_t items)> addProgress;
};

// One place the archives of a collection lie: a member location, the cache location ('00') or
// the cache's "tmp" folder ('01', the same storage location with the prefix "tmp/").
struct MigrationLocation {
    std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location;
    std::string prefix;
    std::string id;
    std::shared_ptr<std::vector<uint8_t>> storeKey;
    ArchivedStorage::WrappedStoreKey wrappedStoreKey;
};

struct CollectionMigrationOutcome {
    // Every location was there and every archive present could be read and rewritten.
    bool complete = true;
    bool cancelled = false;
    uint64_t rewritten = 0;
};

// The members in list order, then '00', then '01' when the cache folder holds "tmp".
std::vector<MigrationLocation> CollectionMigrationLocations(DraveneMIMEEngineCommon::ArchiveCollectionStore& store);

// Rewrites the collection's archives of version below 2 on every location; the caller clears the
// collection's archive cache around the call and marks the collection when the outcome is
// complete and not cancelled.
CollectionMigrationOutcome MigrateCollectionArchives(DraveneMIMEEngineCommon::ArchiveCollectionStore& store,
                                                     const CollectionMigrationHooks& hooks);

// Puts a location's archives back into one piece after an attempt that stopped between writing
// ".migrate.orv" and deleting ".migrate.old": an archive that is missing gets the copy that
// exists; copies beside a present archive are removed. False when a step failed (the files that
// could not be settled stay where they are).
bool FinishInterruptedMigration(const MigrationLocation& place);

// The source record stored as property 1 of a migrated item: <Source><AssetTrackID>id</AssetTrackID></Source>
// in UTF-8, without declaration or indentation.
std::vector<uint8_t> MigrationSourceRecord(const std::string& trackId);

// Property -1 appended to property -2 byte for byte, then removed.
void FoldLegacyProperty(ArchivedStorage::PropertyMap& properties);

}  // namespace VMRAppCommon
