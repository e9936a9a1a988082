// Something a run loop polls at a fixed period.
#pragma once

namespace DraveneMIMEEngineCommon {

class RunLoopTicker {
public:
    virtual ~RunLoopTicker() = default;
    virtual void Tick() = 0;
};

}  // namespace DraveneMIMEEngineCommon
