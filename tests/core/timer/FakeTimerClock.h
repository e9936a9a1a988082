// A timer clock that stands still until the test moves it. The loop thread parks in its waits;
// the test moves time on and returns once the loop has finished the pass that follows.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "core/timer/TimerClock.h"

namespace VelmoorTest {

class FakeTimerClock : public DraveneMIMEEngineCommon::ITimerClock {
public:
    explicit FakeTimerClock(int64_t start) : now_(start) {}

    int64_t Now() override
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> hold(lock_);
            hook.swap(onNextNow_);
        }
        if (hook)
            hook();
        return now_.load();
    }

    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
                 int64_t seconds, const std::function<bool()>& woken) override
    {
        const int64_t deadline = seconds < 0 ? INT64_MAX : now_.load() + seconds;
        ++waits_;
        parkedTimed_ = seconds >= 0;
        while (!woken() && now_.load() < deadline)
            signal.wait_for(lock, std::chrono::milliseconds(1));
        parkedTimed_ = false;
    }

    void Set(int64_t now) { now_ = now; }

    // Runs once inside the next call of Now(), as if it happened on another thread just then.
    void OnNextNow(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> hold(lock_);
        onNextNow_ = std::move(hook);
    }

    // Waits until the loop parks in a timed wait. Bounded, so a broken loop fails, not hangs.
    bool WaitUntilParked()
    {
        for (int i = 0; i < 20000; ++i) {
            if (parkedTimed_)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    // One pass of a parked loop at the given time (at least one tick after the previous one):
    // the loop counts a tick of elapsed time, and its tickers read this time.
    bool PassAt(int64_t now)
    {
        if (!WaitUntilParked())
            return false;
        const int64_t before = waits_;
        now_ = now;
        for (int i = 0; i < 20000; ++i) {
            if (waits_ > before && parkedTimed_)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    int64_t Current() const { return now_.load(); }

private:
    std::atomic<int64_t> now_;
    std::atomic<int64_t> waits_{0};
    std::atomic<bool> parkedTimed_{false};
    std::mutex lock_;
    std::function<void()> onNextNow_;
};

}  // namespace VelmoorTest
