// The archives a store keeps open: least recently used first out, ten at most.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <utility>

#include "stores/archive/Archive.h"

namespace ArchivedStorage {

class OpenArchiveCache {
public:
    using Key = std::pair<int, uint64_t>;  // item type, archive id

    static constexpr size_t kCapacity = 10;

    // A hit becomes the most recently used.
    std::shared_ptr<Archive> Find(const Key& key);
    // Whether the cached archive of the key may be written; false when there is none.
    bool IsWritable(const Key& key) const;
    // A present key changes nothing; a new key drops the least recently used when full.
    void Insert(const Key& key, std::shared_ptr<Archive> archive, bool writable);
    void Remove(const Key& key);
    // Drops the entry that holds this very object.
    void RemoveArchive(const std::shared_ptr<Archive>& archive);
    void Clear();
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::shared_ptr<Archive> archive;
        bool writable = false;
        std::list<Key>::iterator position;
    };

    std::list<Key> order_;  // most recently used first
    std::map<Key, Entry> entries_;
};

}  // namespace ArchivedStorage
