// One item of an open archive, readable as the stream of its decoded content, with its properties
// read from the file when first asked for. The item keeps its archive open.
#pragma once

#include <cstdint>
#include <memory>

#include "stores/archive/Archive.h"

namespace ArchivedStorage {

class ArchiveItem : public DVDataStreamIn {
public:
    ArchiveItem(std::shared_ptr<Archive> archive, const IndexEntry& entry);

    // Made on first use and kept; null (and not kept) when it cannot be made.
    std::shared_ptr<DVDataStreamIn> GetDataStream();
    bool HasData() { return GetDataStream() != nullptr; }
    // A copy of the property map, read from the file the first time.
    PropertyMap GetProperties();
    // Whether every property the map holds was read whole and matched its CRC; false also when
    // the reference chain is broken (the map then holds what was read before the damage).
    bool PropertiesIntact();

    // Reading an item whose content cannot be made throws rather than passing for an empty item.
    void Lock() override;
    void Unlock() override;
    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

    const std::shared_ptr<Archive>& GetArchive() const { return archive_; }
    const IndexEntry& GetEntry() const { return entry_; }

    // Anything the owner wants kept until the item goes (the store's hold on its item lock).
    std::shared_ptr<void> keepAlive;

private:
    std::shared_ptr<Archive> archive_;
    IndexEntry entry_;
    PropertyMap properties_;
    bool propertiesRead_ = false;
    bool propertiesIntact_ = true;
    std::shared_ptr<DVDataStreamIn> content_;
    bool contentLocked_ = false;
};

}  // namespace ArchivedStorage
