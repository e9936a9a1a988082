// A unit of deferred work that the timer thread runs when its schedule fires.
#pragma once

#include <functional>

namespace DraveneMIMEEngineCommon {

class IDVInvocation {
public:
    virtual ~IDVInvocation() = default;
    virtual void Invoke() = 0;
};

class DVFuncInvocation : public IDVInvocation {
public:
    explicit DVFuncInvocation(std::function<void()> function) : function_(std::move(function)) {}
    // An empty function throws the standard bad-function-call error.
    void Invoke() override { function_(); }

private:
    std::function<void()> function_;
};

}  // namespace DraveneMIMEEngineCommon
