// Every archive file is open at most once in the process: the registry maps a file's key (its
// path without the sub-folder chain, so a split does not change it) to the Archive object that
// everybody who opens the file shares.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "stores/archive/Archive.h"
#include "streams/fs/DVPath.h"

namespace ArchivedStorage {

class OpenArchiveRegistry {
public:
    // Never destroyed: archives released during process exit still find it.
    static OpenArchiveRegistry& Instance();

    // The registered Archive while it is alive, else null.
    std::shared_ptr<Archive> Find(const DVFileSystem::DVPath& key);
    void Register(const DVFileSystem::DVPath& key, const std::shared_ptr<Archive>& archive, bool writable);

    // Finds and opens as one step per key: concurrent openers of one file get one object. A
    // writable request is not served by a read-only object; it opens the file again and replaces
    // the entry. `open` runs with only that key's lock held.
    std::shared_ptr<Archive> FindOrOpen(const DVFileSystem::DVPath& key, bool writable,
                                        const std::function<std::shared_ptr<Archive>()>& open, bool* found = nullptr);

private:
    struct Entry {
        std::weak_ptr<Archive> archive;
        bool writable = false;
        std::shared_ptr<std::mutex> openLock = std::make_shared<std::mutex>();
    };

    OpenArchiveRegistry() = default;
    std::shared_ptr<Archive> FindLocked(const DVFileSystem::DVPath& key, bool needWritable);

    std::mutex mutex_;
    std::map<DVFileSystem::DVPath, Entry> entries_;
};

}  // namespace ArchivedStorage
