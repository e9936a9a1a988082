#include "stores/archive/OpenArchiveRegistry.h"

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"

namespace ArchivedStorage {

using DraveneCommon::LogError;

OpenArchiveRegistry& OpenArchiveRegistry::Instance()
{
    static OpenArchiveRegistry* registry = new OpenArchiveRegistry();
    return *registry;
}

std::shared_ptr<Archive> OpenArchiveRegistry::FindLocked(const DVFileSystem::DVPath& key, bool needWritable)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return nullptr;
    if (needWritable && !found->second.writable)
        return nullptr;
    return found->second.archive.lock();
}

std::shared_ptr<Archive> OpenArchiveRegistry::Find(const DVFileSystem::DVPath& key)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return FindLocked(key, false);
}

void OpenArchiveRegistry::Register(const DVFileSystem::DVPath& key, const std::shared_ptr<Archive>& archive,
                                   bool writable)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Entry& entry = entries_[key];
    if (!entry.archive.expired())
        DV_LOG(LogError, "%s ERROR: Conflict detected on open archive : %s\n",
               DVPlatform::ToHostPath(key.path).c_str());
    entry.archive = archive;
    entry.writable = writable;
}

std::shared_ptr<Archive> OpenArchiveRegistry::FindOrOpen(const DVFileSystem::DVPath& key, bool writable,
                                                         const std::function<std::shared_ptr<Archive>()>& open,
                                                         bool* found)
{
    if (found)
        *found = true;
    std::shared_ptr<std::mutex> openLock;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (auto archive = FindLocked(key, writable))
            return archive;
        openLock = entries_[key].openLock;
    }
    std::lock_guard<std::mutex> opening(*openLock);
    {
        // Another opener may have finished while this one waited for the key.
        std::lock_guard<std::mutex> hold(mutex_);
        if (auto archive = FindLocked(key, writable))
            return archive;
    }
    if (found)
        *found = false;
    std::shared_ptr<Archive> archive = open();
    if (archive)
        Register(key, archive, writable);
    return archive;
}

}  // namespace ArchivedStorage
