#include "core/timer/TimerLoopTicker.h"

#include <ctime>

#include "core/timer/TimerScheduler.h"

namespace DraveneMIMEEngineCommon {

TimerLoopTicker::TimerLoopTicker(const ScheduleSpec& spec,
                                 const std::shared_ptr<IDVInvocation>& invocation)
    : spec_(spec), invocation_(invocation)
{
    if (spec_.kind == ScheduleDaily) {
        spec_.kind = ScheduleWeekly;
        spec_.weekdays = 0x7F;
    } else if (spec_.kind == ScheduleDelay) {
        last_ = TimerNow();
    }
}

void TimerLoopTicker::Tick()
{
    const int64_t now = TimerNow();
    if (spec_.kind == ScheduleInterval || spec_.kind == ScheduleDelay) {
        if (now < last_ + spec_.seconds)
            return;
        last_ = now;
        auto invocation = invocation_.lock();
        if (invocation)
            invocation->Invoke();
        if (spec_.kind == ScheduleDelay || !invocation)
            TimerScheduleRemove(spec_);
        return;
    }

    // Weekly, former daily specs included: at most once per local calendar day.
    std::time_t nowTime = static_cast<std::time_t>(now);
    std::time_t lastTime = static_cast<std::time_t>(last_);
    std::tm today{};
    std::tm lastDay{};
    localtime_r(&nowTime, &today);
    localtime_r(&lastTime, &lastDay);
    if ((spec_.weekdays & (1u << today.tm_wday)) == 0)
        return;
    if (lastDay.tm_year == today.tm_year && lastDay.tm_mon == today.tm_mon &&
        lastDay.tm_mday == today.tm_mday)
        return;
    if (today.tm_hour * 3600 + today.tm_min * 60 < spec_.seconds)
        return;
    last_ = now;
    if (auto invocation = invocation_.lock())
        invocation->Invoke();
    else
        TimerScheduleRemove(spec_);
}

}  // namespace DraveneMIMEEngineCommon
