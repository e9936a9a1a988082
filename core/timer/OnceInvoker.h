// Runs a function once, a given number of seconds after it is scheduled.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "core/timer/IDVInvocation.h"
#include "core/timer/ScheduleSpec.h"

namespace DraveneMIMEEngineCommon {

class OnceInvoker : public IDVInvocation, public std::enable_shared_from_this<OnceInvoker> {
public:
    explicit OnceInvoker(std::function<void()> function);
    ~OnceInvoker() override;

    void Invoke() override;
    // While an earlier delay is still pending, the earlier one stays in force.
    void ScheduleIn(int seconds);
    int GetDelay() const;
    // Only forgets the delay; a pending run stays scheduled.
    void ClearDelay();

    const ScheduleSpec& GetSpec() const { return spec_; }

private:
    std::function<void()> function_;
    std::atomic<int> delay_{0};
    ScheduleSpec spec_;
};

}  // namespace DraveneMIMEEngineCommon
