// The ticker of one registered schedule: decides at each poll whether the schedule is due and
// then runs its invocation on the timer thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/timer/IDVInvocation.h"
#include "core/timer/RunLoopTicker.h"
#include "core/timer/ScheduleSpec.h"

namespace DraveneMIMEEngineCommon {

class TimerLoopTicker : public RunLoopTicker {
public:
    // A daily schedule is held as weekly on every day; a delay counts from now.
    TimerLoopTicker(const ScheduleSpec& spec, const std::shared_ptr<IDVInvocation>& invocation);

    void Tick() override;

    const ScheduleSpec& GetSpec() const { return spec_; }
    // The invocation, empty once its owner has let it go.
    std::shared_ptr<IDVInvocation> GetInvocation() const { return invocation_.lock(); }
    bool InvocationGone() const { return invocation_.expired(); }

private:
    ScheduleSpec spec_;
    // Weak: the owner alone decides how long an invoker lives.
    std::weak_ptr<IDVInvocation> invocation_;
    int64_t last_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
