#include "platform/ThreadWakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace DVPlatform {

ThreadWakeup::ThreadWakeup() : handle_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadWakeup::~ThreadWakeup()
{
    if (handle_ >= 0)
        close(handle_);
}

void ThreadWakeup::Signal()
{
    if (handle_ < 0)
        return;
    // A full counter (never reached) still leaves the handle readable, so a failed write loses
    // no signal.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(handle_, &one, sizeof one);
}

void ThreadWakeup::Clear()
{
    if (handle_ < 0)
        return;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(handle_, &count, sizeof count);
}

}  // namespace DVPlatform
