// A single-pass forward iterator over the entries of one folder on the local disk, an FTP server
// or a cloud drive. A default-constructed iterator is the end. Copies share the listing: advancing
// one moves the listing under the others, while each keeps the entry it stands on.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>

#include "streams/fs/DVPath.h"

namespace DVFileSystem {

struct DVDirectoryEntry {
    DVPath path;
    bool isFolder = false;
};

class DVDirectoryIteratorContext {
public:
    // The entry at the cursor, or an empty entry (null traits) when the listing is exhausted.
    virtual DVDirectoryEntry Current() = 0;
    virtual void Advance() = 0;
    virtual ~DVDirectoryIteratorContext() = default;
};

class DVDirectoryIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = DVDirectoryEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const DVDirectoryEntry*;
    using reference = const DVDirectoryEntry&;

    DVDirectoryIterator() = default;
    // Local folders that cannot be listed throw boost::filesystem errors; FTP and cloud listings
    // throw std::runtime_error after their retries. A cloud root that is missing or not a folder
    // gives an empty iteration.
    explicit DVDirectoryIterator(const DVPath& folder);
    DVDirectoryIterator(const DVDirectoryIterator&) = default;
    DVDirectoryIterator& operator=(const DVDirectoryIterator&) = default;
    virtual ~DVDirectoryIterator();

    void Increment();
    const DVDirectoryEntry& Dereference() const { return current_; }
    bool Equal(const DVDirectoryIterator& other) const;

    const DVDirectoryEntry& operator*() const { return current_; }
    const DVDirectoryEntry* operator->() const { return &current_; }
    DVDirectoryIterator& operator++()
    {
        Increment();
        return *this;
    }
    bool operator==(const DVDirectoryIterator& other) const { return Equal(other); }

private:
    void InitializeContext();
    void Reset();

    DVPath root_;
    DVDirectoryEntry current_;
    std::shared_ptr<DVDirectoryIteratorContext> context_;
};

// For range-for loops.
inline DVDirectoryIterator begin(DVDirectoryIterator it)
{
    return it;
}
inline DVDirectoryIterator end(const DVDirectoryIterator&)
{
    return {};
}

}  // namespace DVFileSystem
