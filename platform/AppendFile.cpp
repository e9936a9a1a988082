/*
 * Wraps POSIX descriptors for files that several processes append to. CreateNewFile leaves an
 * empty file and holds nothing open, while LockedAppendFile owns one descriptor and remembers
 * whether it holds the flock on it. The usual order is Open, Lock, Append, Unlock. Append does not
 * look at the lock state, so entries stay whole only when each writer locks first.
 */
#include "platform/AppendFile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/HostPath.h"

namespace DVPlatform {

int CreateNewFile(WStringView systemPath)
{
    const std::string host = ToHostPath(systemPath);
    int fd;
    do {
        // O_EXCL with O_CREAT never follows a link at the path.
        fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

LockedAppendFile::~LockedAppendFile()
{
    Close();
}

bool LockedAppendFile::Open(WStringView systemPath)
{
    // Drops any earlier file and its lock first, so reopening leaks no descriptor and locked_
    // starts out false.
    Close();
    const std::string host = ToHostPath(systemPath);
    int fd;
    do {
        fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    fd_ = fd;
    return fd_ >= 0;
}

void LockedAppendFile::Close()
{
    if (fd_ < 0)
        return;
    Unlock();
    ::close(fd_);
    fd_ = -1;
}

bool LockedAppendFile::Lock(int waitMilliseconds)
{
    if (fd_ < 0)
        return false;
    // The lock is not counted: locking twice succeeds at once, and a single Unlock releases it.
    if (locked_)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // The deadline is tested after an attempt, so a wait of 0 still tries once. With a wait of
        // 12 the tries fall at about 0, 5, 10 and 15 ms.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void LockedAppendFile::Unlock()
{
    if (fd_ >= 0 && locked_)
        ::flock(fd_, LOCK_UN);
    locked_ = false;
}

bool LockedAppendFile::Append(const void* bytes, size_t count)
{
    if (fd_ < 0)
        return false;
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        // After a failure the earlier parts stay in the file; a caller that noted Size()
        // beforehand can Truncate back to it.
        const ssize_t written = ::write(fd_, p, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

long long LockedAppendFile::Size() const
{
    struct stat status {};
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

bool LockedAppendFile::Truncate(long long size)
{
    int result;
    do {
        result = fd_ >= 0 && size >= 0 ? ::ftruncate(fd_, static_cast<off_t>(size)) : -1;
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace DVPlatform
