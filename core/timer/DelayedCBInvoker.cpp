#include "core/timer/DelayedCBInvoker.h"

#include "core/text/UUID.h"
#include "core/timer/InvocationScheduler.h"
#include "core/timer/TimerScheduler.h"

namespace DraveneMIMEEngineCommon {

DelayedCBInvoker::DelayedCBInvoker(std::function<void()> callback, int64_t delaySeconds)
    : callback_(std::move(callback)), delay_(delaySeconds)
{
    spec_.flags = 1;
    spec_.kind = ScheduleInterval;
    spec_.seconds = 15;
    spec_.weekdays = 0;
    spec_.id = Utilities::GetUUID();
}

DelayedCBInvoker::~DelayedCBInvoker()
{
    InvocationScheduler::Instance()->Unschedule(spec_);
}

void DelayedCBInvoker::Invoke()
{
    int64_t last = lastTrigger_.load();
    if (last <= 0 || !callback_)
        return;
    if (TimerNow() <= last + delay_)
        return;
    // A trigger that arrives between the check and the clear starts a new quiet period; clearing
    // it blindly would drop it, so only the trigger that was checked is cleared.
    if (!lastTrigger_.compare_exchange_strong(last, 0))
        return;
    callback_();
}

void DelayedCBInvoker::Trigger()
{
    lastTrigger_ = TimerNow();
}

void DelayedCBInvoker::Schedule()
{
    InvocationScheduler::Instance()->Schedule(spec_, shared_from_this());
}

}  // namespace DraveneMIMEEngineCommon
