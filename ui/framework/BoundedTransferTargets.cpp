#include "ui/framework/BoundedTransferTargets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace VMRAppCommon {

uint64_t CappedMemoryOut::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (count > cap_ - bytes_.size())
        return 0;
    bytes_.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
    return count;
}

std::string CappedMemoryOut::Text()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return bytes_;
}

ExclusiveFileOut::ExclusiveFileOut(const std::string& folder, const std::string& name, uint64_t cap)
    : path_(folder + "/" + name), cap_(cap)
{
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

ExclusiveFileOut::~ExclusiveFileOut()
{
    Close();
}

uint64_t ExclusiveFileOut::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (fd_ < 0 || failed_ || count > cap_ - written_) {
        failed_ = true;
        return 0;
    }
    const char* next = static_cast<const char*>(bytes);
    uint64_t left = count;
    while (left > 0) {
        const ssize_t done = ::write(fd_, next, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            failed_ = true;
            return count - left;
        }
        next += done;
        left -= static_cast<uint64_t>(done);
    }
    written_ += count;
    return count;
}

bool ExclusiveFileOut::Flush_UnLocked()
{
    return fd_ >= 0 && !failed_;
}

bool ExclusiveFileOut::Close()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (fd_ < 0)
        return false;
    bool sound = !failed_ && ::fsync(fd_) == 0;
    sound = (::close(fd_) == 0) && sound;
    fd_ = -1;
    return sound;
}

}  // namespace VMRAppCommon
