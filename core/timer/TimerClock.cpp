#include "core/timer/TimerClock.h"

#include <chrono>

namespace DraveneMIMEEngineCommon {

namespace {

class SystemClock : public ITimerClock {
public:
    int64_t Now() override
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
                 int64_t seconds, const std::function<bool()>& woken) override
    {
        if (seconds < 0)
            signal.wait(lock, woken);
        else
            signal.wait_for(lock, std::chrono::seconds(seconds), woken);
    }
};

}  // namespace

std::shared_ptr<ITimerClock> SystemTimerClock()
{
    static std::shared_ptr<ITimerClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace DraveneMIMEEngineCommon
