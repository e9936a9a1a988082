// Reading the items of archive collection stores by item number, in rising order, for one walk
// over them (the snapshot export, the mirror check and its repairs). The collections' rows are read
// once per window of numbers instead of once per number (a read transaction with its lock and
// journal checks each time), statements are parsed once per walk, and the archive file the items
// come from stays open from one item to the next instead of being opened for each read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveCollectionItemRecord.h"

namespace DraveneCommon {
class SQLiteStatementReuse;
}

namespace DraveneMIMEEngineCommon {
class ArchiveCollectionStore;
}

namespace ArchivedStorage {
class ArchiveItem;
}

namespace VMRAppCommon {

// Holds the collections' databases' statements (and, when asked, one archive file) for its lifetime: it is made
// after the stores are opened and dropped before they close. A row that no longer leads to its
// item (a purge moved it meanwhile) is looked up again on its own, so the reader never hands out
// another item than the number asked for.
class CollectionWindowReader {
public:
    // With `holdFiles` the archive of the last item handed out stays open (and share-locked) until
    // the next item comes from another archive: only for walks during which no purge can run, as
    // a purge cannot take an archive that is held.
    explicit CollectionWindowReader(std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>> collections,
                                    bool holdFiles = true);
    ~CollectionWindowReader();
    CollectionWindowReader(const CollectionWindowReader&) = delete;
    CollectionWindowReader& operator=(const CollectionWindowReader&) = delete;

    size_t Count() const { return collections_.size(); }
    const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>& Collection(size_t index) const
    {
        return collections_[index];
    }

    // Item `id` of the collection at `index`, or null when it lists none or its item cannot be had.
    std::shared_ptr<ArchivedStorage::ArchiveItem> ItemOf(size_t index, uint64_t id);

    // The first collection's item `id`: 0 found (`foundIn` receives the collection's index when
    // given), 2 in no collection, 4 listed but its location is unavailable.
    int Find(uint64_t id, std::shared_ptr<ArchivedStorage::ArchiveItem>& item, size_t* foundIn = nullptr);

private:
    static constexpr uint64_t kWindow = 1024;

    void ReadWindow(uint64_t first);

    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>> collections_;
    std::vector<std::unique_ptr<DraveneCommon::SQLiteStatementReuse>> statements_;
    // Per collection, the row of each id of the window [windowFirst_, windowEnd_); ItemID 0 where
    // the collection lists none.
    std::vector<std::vector<DraveneMIMEEngineCommon::ItemRecord>> rows_;
    uint64_t windowFirst_ = 0;
    uint64_t windowEnd_ = 0;
    bool holdFiles_ = true;
    ArchivedStorage::ArchiveFileHold held_;
};

}  // namespace VMRAppCommon
