// Walks all items of one item type through the archives of a store (or of a bare location),
// archive id after archive id, until the first archive that cannot be opened.
#pragma once

#include <cstdint>
#include <memory>

#include "stores/archive/ArchiveItem.h"
#include "stores/archive/ArchiveOpening.h"

namespace DraveneMIMEEngineCommon {
class ArchiveStore;
class StorageLocation;
}  // namespace DraveneMIMEEngineCommon

namespace ArchivedStorage {

// A position in one archive: the item is null (and the index -1) when there is none.
struct ArchiveItemRef {
    ArchiveItemRef() = default;
    ArchiveItemRef(std::shared_ptr<Archive> archive, uint32_t n);

    std::shared_ptr<Archive> archive;
    std::shared_ptr<ArchiveItem> item;
    int32_t index = -1;
};

class ArchiveStoreIterator {
public:
    // Store mode, from the given archive id.
    ArchiveStoreIterator(std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore> store, int itemType,
                         uint64_t firstArchiveId);
    // Location mode, from archive id 0; archives are opened read-only.
    ArchiveStoreIterator(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location, int itemType,
                         int hierarchyDepth, DVAESKey storeKey, WrappedStoreKey wrappedStoreKey);

    // At the end the current item stays null.
    void MoveNext();
    const ArchiveItemRef& Current() const { return current; }
    uint64_t GetArchiveId() const { return archiveId; }

private:
    std::shared_ptr<Archive> OpenById(uint64_t id);
    void MoveToNextArchive();

    std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location;
    uint64_t archiveId = 0;
    int itemType;
    int hierarchyDepth = 0;
    DVAESKey storeKey;
    WrappedStoreKey wrappedStoreKey;
    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore> store;
    ArchiveItemRef current;
};

}  // namespace ArchivedStorage
