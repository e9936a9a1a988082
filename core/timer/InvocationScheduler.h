// The one facade through which schedules are registered with the timer thread.
#pragma once

#include <memory>

#include "core/timer/IDVInvocation.h"
#include "core/timer/ScheduleSpec.h"

namespace DraveneMIMEEngineCommon {

class InvocationScheduler {
public:
    static InvocationScheduler* Instance();

    // True also when nothing was registered (automatic or manual spec, id taken, shut down).
    bool Schedule(ScheduleSpec spec, std::shared_ptr<IDVInvocation> invocation);
    bool Unschedule(ScheduleSpec spec);
    // Removes every registration of the invocation, under any id.
    bool UnscheduleInvocation(std::shared_ptr<IDVInvocation> invocation);
};

}  // namespace DraveneMIMEEngineCommon
