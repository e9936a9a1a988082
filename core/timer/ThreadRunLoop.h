// A thread that wakes every tick, runs the functions queued to it, then polls its tickers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/timer/RunLoopTicker.h"
#include "core/timer/TimerClock.h"

namespace DraveneMIMEEngineCommon {

class ThreadRunLoop {
public:
    enum State : int32_t { Made = 0, Running = 1, StopRequested = 2, Stopped = 3 };

    // With start set, runs the loop on a new detached thread at once.
    ThreadRunLoop(int64_t tickSeconds, bool start,
                  std::shared_ptr<ITimerClock> clock = SystemTimerClock());
    // Stops the loop (exit code 0).
    ~ThreadRunLoop();

    ThreadRunLoop(const ThreadRunLoop&) = delete;
    ThreadRunLoop& operator=(const ThreadRunLoop&) = delete;

    // Queues the function for the next pass. With wait, returns once it has run, whether it
    // returned or threw; called so on the loop thread itself, runs it at once.
    void Invoke(std::function<void()> function, bool wait);

    // Polls the ticker every `periodSeconds` of loop time; false for a period of 0.
    bool AddTicker(const std::shared_ptr<RunLoopTicker>& ticker, uint16_t periodSeconds);
    // The ticker is polled no more (at most once more in a pass under way); false when unknown.
    bool RemoveTicker(const std::shared_ptr<RunLoopTicker>& ticker);

    // Asks a running loop to stop and waits until it has left its loop.
    void Stop(int32_t exitCode);

    // The body of the loop thread; returns the exit code, or -1 when the loop had already run.
    int32_t Run();

    State GetState() const;

private:
    struct Core;
    struct TickerEntry;
    static int32_t RunCore(const std::shared_ptr<Core>& core);

    // The loop thread shares the core, so it never touches freed memory while it leaves.
    std::shared_ptr<Core> core_;
};

}  // namespace DraveneMIMEEngineCommon
