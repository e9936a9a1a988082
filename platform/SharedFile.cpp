#include "platform/SharedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/HostPath.h"

namespace DVPlatform {

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Read and write access where possible; a missing file is created only when asked, and never
// with O_TRUNC: an existing file keeps its content whatever went wrong before.
int OpenHost(const std::string& path, bool createMissing)
{
    int fd = OpenRetrying(path.c_str(), O_RDWR);
    if (fd >= 0)
        return fd;
    if (errno == ENOENT && createMissing) {
        fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Someone else created it in between: open theirs.
        return OpenRetrying(path.c_str(), O_RDWR);
    }
    // A file this user may not write (or an immutable one, or one on read-only media) can still be read.
    if (errno == EACCES || errno == EROFS || errno == EPERM) {
        const int saved = errno;
        fd = OpenRetrying(path.c_str(), O_RDONLY);
        if (fd < 0)
            errno = saved;
    }
    return fd;
}

}  // namespace

SharedFile::~SharedFile()
{
    Close();
}

bool SharedFile::Open(WStringView systemPath, FileShare share, bool createMissing)
{
    Close();
    const std::string host = ToHostPath(systemPath);
    return AdoptOpened(OpenHost(host, createMissing), share);
}

bool SharedFile::OpenForReading(WStringView systemPath, FileShare share)
{
    Close();
    return AdoptOpened(OpenRetrying(ToHostPath(systemPath).c_str(), O_RDONLY), share);
}

bool SharedFile::OpenToCommit(WStringView systemPath)
{
    Close();
    const int fd = OpenRetrying(ToHostPath(systemPath).c_str(), O_RDONLY);
    if (!RefuseDirectory(fd))
        return false;
    fd_ = fd;
    readFailed_ = false;
    return true;
}

bool SharedFile::RefuseDirectory(int fd)
{
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int saved = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    return true;
}

bool SharedFile::AdoptOpened(int fd, FileShare share)
{
    return RefuseDirectory(fd) && Adopt(fd, share);
}

int SharedFile::CreateNew(WStringView systemPath, FileShare share)
{
    Close();
    const std::string host = ToHostPath(systemPath);
    const int fd = OpenRetrying(host.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return errno;
    // A file this call made is a regular file; only the share lock is left to take. Should another
    // opener hold it already, the empty file this call made does not stay behind.
    if (Adopt(fd, share))
        return 0;
    const int saved = errno;
    ::unlink(host.c_str());
    return saved;
}

bool SharedFile::Adopt(int fd, FileShare share)
{
    const int operation = (share == FileShare::DenyNone ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int locked;
    do {
        locked = ::flock(fd, operation);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        errno = EWOULDBLOCK;
        return false;
    }
    fd_ = fd;
    readFailed_ = false;
    return true;
}

void SharedFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock with the descriptor
        fd_ = -1;
    }
}

int64_t SharedFile::Size() const
{
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t SharedFile::ModificationTime() const
{
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_mtime);
}

int64_t SharedFile::ReadAt(void* buffer, int64_t count, int64_t offset)
{
    auto* out = static_cast<char*>(buffer);
    readFailed_ = false;
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(count - done), offset + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            readFailed_ = true;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

int64_t SharedFile::WriteAt(const void* bytes, int64_t count, int64_t offset)
{
    const auto* in = static_cast<const char*>(bytes);
    int64_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd_, in + done, static_cast<size_t>(count - done), offset + done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (put == 0) {
            errno = ENOSPC;
            break;
        }
        done += put;
    }
    return done;
}

bool SharedFile::Commit()
{
    if (fd_ < 0)
        return true;
    int result;
    do {
        result = ::fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    // Files on some special file systems cannot be synced; their data is as safe as it gets.
    return result == 0 || errno == EINVAL;
}

int64_t SharedFile::SizeOf(WStringView systemPath)
{
    struct stat info {};
    if (::stat(ToHostPath(systemPath).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace DVPlatform
