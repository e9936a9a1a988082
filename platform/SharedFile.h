// Shared file opening for the file streams: a file opened for reading and writing with a share
// mode, 64-bit positioned reads and writes, and a commit that forces data to the disk.
//
// Share modes are kept with whole-file advisory locks taken without waiting: DenyNone takes a
// shared lock, Secure and DenyReadWrite an exclusive one, so an exclusive holder keeps every other
// opener (in this process or another) away, and a refused lock fails the open like a sharing
// violation (errno EWOULDBLOCK). Nothing here ever truncates a file.
#pragma once

#include <cstdint>

#include "platform/WideString.h"

namespace DVPlatform {

enum class FileShare {
    DenyNone,       // others may read and write
    Secure,         // exclusive while this read/write open lasts
    DenyReadWrite,  // exclusive: others may neither read nor write
};

class SharedFile {
public:
    SharedFile() = default;
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // Opens an existing file for reading and writing (read-only when the file or its medium does
    // not allow writing); with createMissing a missing file is created empty. False with errno set
    // on failure; the object then stays closed.
    bool Open(WStringView systemPath, FileShare share, bool createMissing);
    // Opens an existing file for reading only: what is read is never opened for writing (a
    // user's mail file, a source of a backup). False with errno set on failure.
    bool OpenForReading(WStringView systemPath, FileShare share);
    // Opens an existing file only to commit what others wrote to it. It takes no share lock: a
    // commit changes no content, so it neither refuses nor waits for any other opener, and none
    // is refused for it. Nothing is to be read or written through it. False with errno set.
    bool OpenToCommit(WStringView systemPath);
    // Creates the file, which must not exist yet (never through a link at the path), and keeps it
    // open for reading and writing. 0, or the errno of the failure (EEXIST when the name is taken).
    int CreateNew(WStringView systemPath, FileShare share);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Current length of the open file, -1 on failure.
    int64_t Size() const;
    // When the open file's content last changed, seconds since 1970; 0 on failure.
    int64_t ModificationTime() const;

    // Reads up to count bytes at offset; stops early only at the end of the file or on an error
    // (errno set, ReadFailed true).
    int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
    // Writes count bytes at offset; fewer only on an error (errno set).
    int64_t WriteAt(const void* bytes, int64_t count, int64_t offset);
    // Forces written data to the disk.
    bool Commit();

    bool ReadFailed() const { return readFailed_; }

    // Length of a file that need not be open, -1 when it cannot be determined.
    static int64_t SizeOf(WStringView systemPath);

private:
    // Takes the share lock on an open descriptor and keeps it; closes it when the lock is refused.
    bool Adopt(int fd, FileShare share);
    // Closes a descriptor of a directory (errno EISDIR) or one that cannot be examined; false
    // then, and for a failed open (fd < 0).
    static bool RefuseDirectory(int fd);
    // Adopt for a descriptor of a path that was opened, not created: a directory is refused.
    bool AdoptOpened(int fd, FileShare share);

    int fd_ = -1;
    bool readFailed_ = false;
};

}  // namespace DVPlatform
