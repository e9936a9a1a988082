#include "streams/transfer/TransferBell.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/eventfd.h>
#include <unistd.h>
#endif

TransferBell::TransferBell()
{
#if defined(__linux__)
    eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
}

TransferBell::~TransferBell()
{
#if defined(__linux__)
    if (eventFd_ >= 0)
        ::close(eventFd_);
#endif
}

void TransferBell::Ring(CURLM* multi)
{
#if defined(__linux__)
    if (eventFd_ >= 0) {
        const uint64_t one = 1;
        // A full counter (never reached) still leaves the bell readable, so a failed write
        // loses no ring.
        [[maybe_unused]] const ssize_t wrote = ::write(eventFd_, &one, sizeof one);
        return;
    }
#endif
    curl_multi_wakeup(multi);
}

CURLMcode TransferBell::Wait(CURLM* multi, int timeoutMs)
{
    if (eventFd_ < 0)
        return curl_multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
    curl_waitfd bell {};
    bell.fd = eventFd_;
    bell.events = CURL_WAIT_POLLIN;
    const CURLMcode result = curl_multi_poll(multi, &bell, 1, timeoutMs, nullptr);
#if defined(__linux__)
    if (result == CURLM_OK && (bell.revents & CURL_WAIT_POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(eventFd_, &count, sizeof count);
    }
#endif
    return result;
}
