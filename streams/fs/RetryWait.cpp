/*
 * Pauses the calling thread through a replaceable function, or through Boost's interruptible sleep
 * when none is set.
 */
#include "streams/fs/RetryWait.h"

#include <boost/thread/thread.hpp>
#include <mutex>

namespace DVFileSystem {

namespace {

std::mutex& WaitMutex()
{
    static std::mutex mutex;
    return mutex;
}

RetryWaitFunction& WaitFunction()
{
    static RetryWaitFunction wait;
    return wait;
}

}  // namespace

void RetryWait(std::chrono::milliseconds duration)
{
    RetryWaitFunction wait;
    {
        std::lock_guard<std::mutex> lock(WaitMutex());
        // Copied under the mutex but called outside it, so a long wait blocks no other thread and
        // may itself replace the function.
        wait = WaitFunction();
    }
    if (wait) {
        wait(duration);
        return;
    }
    boost::this_thread::sleep_for(boost::chrono::milliseconds(duration.count()));
}

RetryWaitFunction SetRetryWaitFunction(RetryWaitFunction wait)
{
    std::lock_guard<std::mutex> lock(WaitMutex());
    std::swap(WaitFunction(), wait);
    return wait;
}

}  // namespace DVFileSystem
