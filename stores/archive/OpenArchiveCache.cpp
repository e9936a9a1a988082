#include "stores/archive/OpenArchiveCache.h"

namespace ArchivedStorage {

std::shared_ptr<Archive> OpenArchiveCache::Find(const Key& key)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, found->second.position);
    return found->second.archive;
}

bool OpenArchiveCache::IsWritable(const Key& key) const
{
    auto found = entries_.find(key);
    return found != entries_.end() && found->second.writable;
}

void OpenArchiveCache::Insert(const Key& key, std::shared_ptr<Archive> archive, bool writable)
{
    if (entries_.count(key))
        return;
    if (entries_.size() >= kCapacity) {
        entries_.erase(order_.back());
        order_.pop_back();
    }
    order_.push_front(key);
    entries_[key] = Entry {std::move(archive), writable, order_.begin()};
}

void OpenArchiveCache::Remove(const Key& key)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    order_.erase(found->second.position);
    entries_.erase(found);
}

void OpenArchiveCache::RemoveArchive(const std::shared_ptr<Archive>& archive)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.archive == archive) {
            order_.erase(it->second.position);
            entries_.erase(it);
            return;
        }
    }
}

void OpenArchiveCache::Clear()
{
    entries_.clear();
    order_.clear();
}

}  // namespace ArchivedStorage
