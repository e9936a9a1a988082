// The time source and the waits of the timer thread. The program uses the system clock; tests
// hand the scheduler a clock of their own so that hours of schedule pass in milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace DraveneMIMEEngineCommon {

class ITimerClock {
public:
    virtual ~ITimerClock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t Now() = 0;
    // Waits on the signal with the lock held by the caller, until woken() holds or, when seconds
    // is not negative, until that many seconds of this clock have passed.
    virtual void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
                         int64_t seconds, const std::function<bool()>& woken) = 0;
};

std::shared_ptr<ITimerClock> SystemTimerClock();

}  // namespace DraveneMIMEEngineCommon
