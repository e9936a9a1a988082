#include "stores/archive/ArchiveStoreIterator.h"

#include "stores/archive/ArchiveStore.h"
#include "stores/archive/StoreHelper.h"

namespace ArchivedStorage {

ArchiveItemRef::ArchiveItemRef(std::shared_ptr<Archive> opened, uint32_t n) : archive(std::move(opened))
{
    if (archive && n < archive->GetItemCount()) {
        item = archive->GetItem(n);
        index = item ? static_cast<int32_t>(n) : -1;
    }
}

ArchiveStoreIterator::ArchiveStoreIterator(std::shared_ptr<DraveneMIMEEngineCommon::ArchiveStore> walked, int type,
                                           uint64_t firstArchiveId)
    : archiveId(firstArchiveId), itemType(type), store(std::move(walked))
{
    hierarchyDepth = store->GetHierarchyLevel(itemType);
    current = ArchiveItemRef(OpenById(archiveId), 0);
    if (!current.item && current.archive)
        MoveToNextArchive();
}

ArchiveStoreIterator::ArchiveStoreIterator(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> walked, int type,
                                           int depth, DVAESKey key, WrappedStoreKey wrapped)
    : location(std::move(walked)), itemType(type), hierarchyDepth(depth), storeKey(std::move(key)),
      wrappedStoreKey(std::move(wrapped))
{
    current = ArchiveItemRef(OpenById(0), 0);
    if (!current.item && current.archive)
        MoveToNextArchive();
}

std::shared_ptr<Archive> ArchiveStoreIterator::OpenById(uint64_t id)
{
    if (store)
        return store->OpenArchive(itemType, id);
    const std::string path = StoreHelper::MakeArchivePath(itemType, static_cast<uint8_t>(hierarchyDepth), id);
    return OpenArchiveFile(UUIDBytes {}, location, path, static_cast<uint16_t>(itemType), storeKey, wrappedStoreKey,
                           false);
}

void ArchiveStoreIterator::MoveToNextArchive()
{
    // Ends at the first archive id whose file cannot be opened; archives without items are skipped.
    while (!current.item) {
        ++archiveId;
        auto archive = OpenById(archiveId);
        if (!archive) {
            current = ArchiveItemRef();
            return;
        }
        current = ArchiveItemRef(archive, 0);
    }
}

void ArchiveStoreIterator::MoveNext()
{
    if (!current.item)
        return;
    const uint32_t next = static_cast<uint32_t>(current.index + 1);
    current = ArchiveItemRef(current.archive, next);
    if (!current.item)
        MoveToNextArchive();
}

}  // namespace ArchivedStorage
