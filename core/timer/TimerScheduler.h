// The timer registry: one ticker per registered schedule id, all polled by the one timer thread
// "ScheduleTimer" (15-second tick, each schedule checked about every 30 seconds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/timer/IDVInvocation.h"
#include "core/timer/ScheduleSpec.h"
#include "core/timer/TimerClock.h"

namespace DraveneMIMEEngineCommon {

// Registers the invocation under the schedule's id. Nothing happens for automatic and manual
// schedules, for an id already registered (the first registration stays) or after shutdown.
void TimerScheduleRegister(ScheduleSpec spec, std::shared_ptr<IDVInvocation> invocation);
// Removes the registration under the schedule's id.
void TimerScheduleRemove(ScheduleSpec spec);
// Removes every registration of the invocation; with an empty pointer, those whose invocation
// is gone.
void TimerScheduleRemoveInvocation(std::shared_ptr<IDVInvocation> invocation);
// Stops the timer thread at application shutdown; later registrations are ignored.
void ShutdownTimerScheduler();

// Whether a registration exists under the id.
bool IsTimerScheduleRegistered(const std::string& id);

// The current time of the scheduler's clock, in seconds since 1970.
int64_t TimerNow();

// Replaces the timer thread with a new one over the clock and tick and accepts registrations
// again; earlier registrations are dropped. Each registration is looked at every
// `tickerPeriodSeconds` of loop time. Start-up does this with the system clock, a 15-second tick
// and a 15-second period; tests shorten both.
void StartTimerScheduler(std::shared_ptr<ITimerClock> clock, int64_t tickSeconds, uint16_t tickerPeriodSeconds = 15);

}  // namespace DraveneMIMEEngineCommon
