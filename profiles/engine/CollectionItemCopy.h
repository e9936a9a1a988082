// One item of an archive collection store read into memory, as the mirror check and the repairs
// compare and copy it: an item's payload stream can be read only once, so it is read here once and
// the bytes are what is hashed, compared and written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stores/archive/ArchiveStore.h"

namespace DraveneMIMEEngineCommon {
class ArchiveCollectionStore;
}

namespace ArchivedStorage {
class ArchiveItem;
}

namespace VMRAppCommon {

struct CollectionItemCopy {
    // Where the item was found.
    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore> store;
    // The collection item number the item is stored under (an alias's own number, or, when the
    // alias was resolved, its target's).
    uint64_t itemId = 0;
    uint16_t itemType = 0;
    // 0 an alias, 1 a content item.
    uint16_t kind = 0;
    // The address of the item's folder record in `store`.
    DraveneMIMEEngineCommon::ArchiveItemAddress folder;
    // The CRC-32 the archive stored with the item's content.
    uint32_t storedHash = 0;
    DraveneMIMEEngineCommon::PropertyMap properties;
    std::shared_ptr<std::vector<uint8_t>> data;

    bool IsRealItem() const { return kind != 0; }
};

// Reads item `itemId` of the store (its alias target when asked and the item is an alias). False
// when there is no such item or its content cannot be read (a failed CRC check included).
bool ReadCollectionItem(const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>& store,
                        uint64_t itemId, bool resolveAliases, CollectionItemCopy& copy);
// The same for an item already had from the store; without its properties (left empty) when
// they are not asked for, which saves reading the item's chain of property records.
bool ReadCollectionItem(const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>& store,
                        std::shared_ptr<ArchivedStorage::ArchiveItem> item, bool resolveAliases, CollectionItemCopy& copy,
                        bool withProperties = true);

// Everything of the copy but its data (left empty), from an item of the store.
void DescribeCollectionItem(const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>& store,
                            ArchivedStorage::ArchiveItem& item, CollectionItemCopy& copy, bool withProperties = true);

// True when the item's content decodes and matches its stored CRC, read through a stream of its
// own: the item itself can still be handed to a push, which may copy its stored bytes as they are.
bool ContentIsIntact(ArchivedStorage::ArchiveItem& item);

// The content hash that decides whether two copies are the same: the message CRC of an e-mail,
// the vCard or iCalendar property hash of a contact or event, the stored hash of anything else.
uint32_t ComputeItemHash(const CollectionItemCopy& item);
// The same for stored bytes of an item type (101 e-mail, 102 contact, 103 calendar event).
uint32_t ComputeItemHash(uint16_t itemType, const std::vector<uint8_t>& bytes);

// What names an item apart from its content hash: its Message-ID (e-mail) or UID (contact,
// event), with the angle brackets and surrounding white space of a Message-ID removed; empty
// when it has none.
std::string ReadItemIdentity(uint16_t itemType, const std::vector<uint8_t>& bytes);

// Two copies of an item number are the same: aliases always; real items of one type whose
// identities agree where both have one, and whose bytes are equal or, failing that, whose
// computed content hashes agree. A 32-bit CRC alone collides at backup sizes, so equal stored
// CRCs never decide on their own.
bool ItemsMatch(const CollectionItemCopy& a, const CollectionItemCopy& b);

}  // namespace VMRAppCommon
