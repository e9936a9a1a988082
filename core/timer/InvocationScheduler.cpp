#include "core/timer/InvocationScheduler.h"

#include "core/timer/TimerScheduler.h"

namespace DraveneMIMEEngineCommon {

InvocationScheduler* InvocationScheduler::Instance()
{
    static InvocationScheduler* scheduler = new InvocationScheduler();
    return scheduler;
}

bool InvocationScheduler::Schedule(ScheduleSpec spec, std::shared_ptr<IDVInvocation> invocation)
{
    TimerScheduleRegister(std::move(spec), std::move(invocation));
    return true;
}

bool InvocationScheduler::Unschedule(ScheduleSpec spec)
{
    TimerScheduleRemove(std::move(spec));
    return true;
}

bool InvocationScheduler::UnscheduleInvocation(std::shared_ptr<IDVInvocation> invocation)
{
    TimerScheduleRemoveInvocation(std::move(invocation));
    return true;
}

}  // namespace DraveneMIMEEngineCommon
