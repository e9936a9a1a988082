// Files that several writers add to: a file created only when nothing is at its path yet, and a
// file appended to under an exclusive whole-file lock, so two writers never interleave inside one
// entry. The lock is the same advisory lock the shared file streams take, so readers that hold
// the file open keep writers out until they are done (and the writer's bounded wait runs out).
#pragma once

#include <cstddef>

#include "platform/WideString.h"

namespace DVPlatform {

// Creates an empty file when nothing (not even a dangling link) is at the path. 0 when it was
// created, else the errno value (EEXIST when something is there).
int CreateNewFile(WStringView systemPath);

class LockedAppendFile {
public:
    LockedAppendFile() = default;
    ~LockedAppendFile();
    LockedAppendFile(const LockedAppendFile&) = delete;
    LockedAppendFile& operator=(const LockedAppendFile&) = delete;

    // Opens for appending, creating the file when missing. False with errno set on failure.
    bool Open(WStringView systemPath);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Waits at most `waitMilliseconds` for the exclusive lock; false when it stayed taken.
    bool Lock(int waitMilliseconds);
    void Unlock();
    bool IsLocked() const { return locked_; }

    // Every byte at the end of the file, or false.
    bool Append(const void* bytes, size_t count);
    // The file's size, or -1.
    long long Size() const;
    // Cuts the file back to `size` bytes: what a writer added before it failed goes again.
    bool Truncate(long long size);

private:
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace DVPlatform
