/*
 * Holds an exclusive flock through a single descriptor that doubles as the state: -1 while nothing
 * is held, and set by Take only once the lock has succeeded, until Release or the destructor
 * closes it.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace DVPlatform {

InstanceLock::~InstanceLock()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

InstanceLock::Result InstanceLock::Take(const std::filesystem::path& file)
{
    // A repeated call on a held lock succeeds without looking at the path it is given.
    if (descriptor_ >= 0)
        return Result::Owned;
    int descriptor = -1;
    do {
        descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "Instance lock file could not be opened");
    int result = -1;
    do {
        result = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close may overwrite errno, so the lock's error is saved before it decides between the
        // two outcomes.
        const int error = errno;
        close(descriptor);
        if (error == EWOULDBLOCK)
            return Result::HeldElsewhere;
        throw std::system_error(error, std::generic_category(), "Instance lock could not be taken");
    }
    descriptor_ = descriptor;
    return Result::Owned;
}

void InstanceLock::Release()
{
    if (descriptor_ < 0)
        return;
    const int result = flock(descriptor_, LOCK_UN);
    const int error = errno;
    close(descriptor_);
    descriptor_ = -1;
    if (result != 0)
        throw std::system_error(error, std::generic_category(), "Instance lock could not be released");
}

}  // namespace DVPlatform
