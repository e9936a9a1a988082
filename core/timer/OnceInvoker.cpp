#include "core/timer/OnceInvoker.h"

#include "core/text/UUID.h"
#include "core/timer/InvocationScheduler.h"

namespace DraveneMIMEEngineCommon {

OnceInvoker::OnceInvoker(std::function<void()> function) : function_(std::move(function))
{
    spec_.flags = 1;
    spec_.kind = ScheduleDelay;
    spec_.seconds = 0;
    spec_.weekdays = 0;
    spec_.id = Utilities::GetUUID();
}

OnceInvoker::~OnceInvoker()
{
    InvocationScheduler::Instance()->Unschedule(spec_);
}

void OnceInvoker::Invoke()
{
    function_();
}

void OnceInvoker::ScheduleIn(int seconds)
{
    delay_ = seconds;
    ScheduleSpec spec = spec_;
    spec.seconds = seconds;
    InvocationScheduler::Instance()->Schedule(spec, shared_from_this());
}

int OnceInvoker::GetDelay() const
{
    return delay_;
}

void OnceInvoker::ClearDelay()
{
    delay_ = 0;
}

}  // namespace DraveneMIMEEngineCommon
