// Runs a function at a fixed interval between Start and Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/timer/IDVInvocation.h"
#include "core/timer/ScheduleSpec.h"

namespace DraveneMIMEEngineCommon {

class PeriodicInvoker : public IDVInvocation, public std::enable_shared_from_this<PeriodicInvoker> {
public:
    PeriodicInvoker(std::function<void()> function, int32_t seconds);
    // Unschedules itself first.
    ~PeriodicInvoker() override;

    void Invoke() override;
    // Must be owned by a shared pointer; otherwise throws the standard bad-weak-pointer error.
    virtual bool Start();
    virtual bool Stop();
    // Runs since the last Start.
    virtual int64_t GetRunCount();

    const ScheduleSpec& GetSpec() const { return spec_; }

private:
    std::function<void()> function_;
    std::atomic<int64_t> runCount_{0};
    ScheduleSpec spec_;
};

}  // namespace DraveneMIMEEngineCommon
