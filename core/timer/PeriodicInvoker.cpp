#include "core/timer/PeriodicInvoker.h"

#include "core/text/UUID.h"
#include "core/timer/InvocationScheduler.h"

namespace DraveneMIMEEngineCommon {

PeriodicInvoker::PeriodicInvoker(std::function<void()> function, int32_t seconds)
    : function_(std::move(function))
{
    spec_.flags = 0;
    spec_.kind = ScheduleInterval;
    spec_.seconds = seconds;
    spec_.weekdays = 0;
    spec_.id = Utilities::GetUUID();
}

PeriodicInvoker::~PeriodicInvoker()
{
    InvocationScheduler::Instance()->Unschedule(spec_);
}

void PeriodicInvoker::Invoke()
{
    ++runCount_;
    function_();
}

bool PeriodicInvoker::Start()
{
    runCount_ = 0;
    return InvocationScheduler::Instance()->Schedule(spec_, shared_from_this());
}

bool PeriodicInvoker::Stop()
{
    return InvocationScheduler::Instance()->Unschedule(spec_);
}

int64_t PeriodicInvoker::GetRunCount()
{
    return runCount_;
}

}  // namespace DraveneMIMEEngineCommon
