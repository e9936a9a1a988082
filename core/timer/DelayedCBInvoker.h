// Runs a callback once a burst of triggers has been quiet for the delay; polled by the timer
// thread about every 30 seconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/timer/IDVInvocation.h"
#include "core/timer/ScheduleSpec.h"

namespace DraveneMIMEEngineCommon {

class DelayedCBInvoker : public IDVInvocation,
                         public std::enable_shared_from_this<DelayedCBInvoker> {
public:
    DelayedCBInvoker(std::function<void()> callback, int64_t delaySeconds);
    ~DelayedCBInvoker() override;

    void Invoke() override;
    // Called from any thread (directory watchers): restarts the quiet period.
    void Trigger();
    void Schedule();

    const ScheduleSpec& GetSpec() const { return spec_; }

private:
    std::function<void()> callback_;
    ScheduleSpec spec_;
    // Time of the last trigger of the pending burst; 0 when none is pending.
    std::atomic<int64_t> lastTrigger_{0};
    int64_t delay_;
};

}  // namespace DraveneMIMEEngineCommon
