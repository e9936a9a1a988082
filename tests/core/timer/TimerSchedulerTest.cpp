#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <stdexcept>

#include "core/timer/DelayedCBInvoker.h"
#include "core/timer/InvocationScheduler.h"
#include "core/timer/OnceInvoker.h"
#include "core/timer/PeriodicInvoker.h"
#include "core/timer/ThreadRunLoop.h"
#include "core/timer/TimerLoopTicker.h"
#include "core/timer/TimerScheduler.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/core/timer/FakeTimerClock.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::CapturedLog;
using VelmoorTest::FakeTimerClock;

namespace {

constexpr int64_t kStart = 1'700'000'000;

// Local wall-clock time as seconds since 1970, whatever the host's zone.
int64_t LocalTime(int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

ScheduleSpec Spec(uint8_t kind, int32_t seconds, const std::string& id, uint8_t weekdays = 0)
{
    ScheduleSpec spec;
    spec.kind = kind;
    spec.seconds = seconds;
    spec.id = id;
    spec.weekdays = weekdays;
    return spec;
}

// The process-wide scheduler over a clock that stands still, with one idle schedule that keeps
// the loop in its ticking waits. A schedule registered while the loop waits is polled at the
// next pass and at every second pass after it.
class TimerSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(kStart); }
    void TearDown() override { ShutdownTimerScheduler(); }

    void Restart(int64_t start)
    {
        clock_ = std::make_shared<FakeTimerClock>(start);
        StartTimerScheduler(clock_, 15);
        keeper_ = std::make_shared<DVFuncInvocation>([] {});
        TimerScheduleRegister(Spec(ScheduleInterval, 1'000'000, "keeper"), keeper_);
        ASSERT_TRUE(clock_->WaitUntilParked());
    }

    // One pass per call, each one tick after the last.
    void Passes(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(clock_->PassAt(clock_->Current() + 15));
    }

    std::shared_ptr<FakeTimerClock> clock_;
    std::shared_ptr<DVFuncInvocation> keeper_;
};

struct Counter {
    std::atomic<int> runs{0};
    std::shared_ptr<DVFuncInvocation> Invocation()
    {
        return std::make_shared<DVFuncInvocation>([this] { ++runs; });
    }
};

}  // namespace

TEST_F(TimerSchedulerTest, DelayedInvokerFiresOnceAtTheFirstPollAfterItsDelayAndLeaves)
{
    std::atomic<int> runs{0};
    auto invoker = std::make_shared<OnceInvoker>([&] { ++runs; });
    invoker->ScheduleIn(30);
    invoker->ScheduleIn(5);  // still pending: the first delay stays
    EXPECT_EQ(invoker->GetDelay(), 5);
    const std::string id = invoker->GetSpec().id;
    EXPECT_TRUE(IsTimerScheduleRegistered(id));

    Passes(1);  // poll at +15: too early
    EXPECT_EQ(runs, 0);
    Passes(2);  // poll at +45
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(IsTimerScheduleRegistered(id));
    Passes(4);
    EXPECT_EQ(runs, 1);
}

TEST_F(TimerSchedulerTest, IntervalFiresAtItsFirstPollThenOnTheThirtySecondGrid)
{
    Counter counter;
    auto invocation = counter.Invocation();
    TimerScheduleRegister(Spec(ScheduleInterval, 60, "interval"), invocation);
    // The first registration under an id stays; automatic and manual specs are never held.
    Counter other;
    auto otherInvocation = other.Invocation();
    TimerScheduleRegister(Spec(ScheduleInterval, 15, "interval"), otherInvocation);
    TimerScheduleRegister(Spec(ScheduleAutomatic, 15, "automatic"), otherInvocation);
    TimerScheduleRegister(Spec(ScheduleManual, 15, "manual"), otherInvocation);
    EXPECT_FALSE(IsTimerScheduleRegistered("automatic"));
    EXPECT_FALSE(IsTimerScheduleRegistered("manual"));

    Passes(1);  // +15: first poll fires
    EXPECT_EQ(counter.runs, 1);
    Passes(2);  // +45: only 30 s since
    EXPECT_EQ(counter.runs, 1);
    Passes(2);  // +75: 60 s since
    EXPECT_EQ(counter.runs, 2);
    Passes(4);  // +135
    EXPECT_EQ(counter.runs, 3);
    EXPECT_EQ(other.runs, 0);

    // A destroyed invocation's registration removes itself at its next firing.
    invocation.reset();
    Passes(4);
    EXPECT_FALSE(IsTimerScheduleRegistered("interval"));
}

TEST_F(TimerSchedulerTest, AShortTickerPeriodLooksAtRegistrationsThatOften)
{
    // One-second tick and period: a 2-second interval fires every other second of loop time,
    // where the product's 15-second period would not have looked at it yet.
    ShutdownTimerScheduler();
    clock_ = std::make_shared<FakeTimerClock>(kStart);
    StartTimerScheduler(clock_, 1, 1);
    TimerScheduleRegister(Spec(ScheduleInterval, 1'000'000, "keeper"), keeper_);
    ASSERT_TRUE(clock_->WaitUntilParked());
    Counter counter;
    auto invocation = counter.Invocation();
    TimerScheduleRegister(Spec(ScheduleInterval, 2, "short"), invocation);
    for (int second = 1; second <= 12; ++second)
        ASSERT_TRUE(clock_->PassAt(clock_->Current() + 1));
    EXPECT_EQ(counter.runs, 6);
}

TEST_F(TimerSchedulerTest, WeeklyScheduleFiresOnceOnItsDayFromItsTime)
{
    // 13 December 2026 is a Sunday.
    const int64_t sunday = LocalTime(2026, 12, 13, 10, 0);
    ShutdownTimerScheduler();
    Restart(sunday - 60);
    Counter counter;
    auto invocation = counter.Invocation();
    TimerScheduleRegister(Spec(ScheduleWeekly, 9 * 3600, "monday-nine", 0x02), invocation);

    struct Poll {
        int64_t at;
        int runsAfter;
    };
    const Poll polls[] = {
        {sunday, 0},                                  // Sunday: not its day
        {LocalTime(2026, 12, 14, 8, 59), 0},          // Monday, before nine
        {LocalTime(2026, 12, 14, 9, 0), 1},           // Monday from nine
        {LocalTime(2026, 12, 14, 9, 1), 1},           // polled again the same day
        {LocalTime(2026, 12, 14, 18, 0), 1},
        {LocalTime(2026, 12, 15, 9, 30), 1},          // Tuesday
        {LocalTime(2026, 12, 21, 12, 0), 2},          // next Monday, time already passed
    };
    for (const auto& poll : polls) {
        ASSERT_TRUE(clock_->PassAt(poll.at));  // the polling pass
        EXPECT_EQ(counter.runs, poll.runsAfter);
        ASSERT_TRUE(clock_->PassAt(poll.at + 15));  // the pass in between
    }
}

TEST_F(TimerSchedulerTest, ShutdownIgnoresLaterRegistrationsAndNothingFiresAnyMore)
{
    Counter counter;
    auto invocation = counter.Invocation();
    TimerScheduleRegister(Spec(ScheduleInterval, 60, "before"), invocation);
    ShutdownTimerScheduler();
    EXPECT_FALSE(IsTimerScheduleRegistered("before"));
    TimerScheduleRegister(Spec(ScheduleInterval, 60, "after"), invocation);
    EXPECT_FALSE(IsTimerScheduleRegistered("after"));

    auto periodic = std::make_shared<PeriodicInvoker>([] {}, 20);
    EXPECT_TRUE(periodic->Start());  // reported as done, but nothing is held
    EXPECT_FALSE(IsTimerScheduleRegistered(periodic->GetSpec().id));
    clock_->Set(kStart + 3600);
    EXPECT_EQ(counter.runs, 0);
}

TEST_F(TimerSchedulerTest, InvokersUnscheduleOnStopAndDestruction)
{
    std::atomic<int> runs{0};
    auto periodic = std::make_shared<PeriodicInvoker>([&] { ++runs; }, 20);
    const std::string id = periodic->GetSpec().id;
    EXPECT_EQ(periodic->GetSpec().kind, ScheduleInterval);
    EXPECT_EQ(periodic->GetSpec().flags, 0);
    EXPECT_TRUE(periodic->Start());
    Passes(1);
    EXPECT_EQ(periodic->GetRunCount(), 1);
    EXPECT_TRUE(periodic->Stop());
    EXPECT_FALSE(IsTimerScheduleRegistered(id));
    EXPECT_TRUE(periodic->Start());
    EXPECT_EQ(periodic->GetRunCount(), 0);
    periodic.reset();
    EXPECT_FALSE(IsTimerScheduleRegistered(id));

    // Everything registered for one invocation goes at once, under any id.
    Counter counter;
    auto invocation = counter.Invocation();
    TimerScheduleRegister(Spec(ScheduleInterval, 60, "a"), invocation);
    TimerScheduleRegister(Spec(ScheduleDaily, 60, "b"), invocation);
    EXPECT_TRUE(InvocationScheduler::Instance()->UnscheduleInvocation(invocation));
    EXPECT_FALSE(IsTimerScheduleRegistered("a"));
    EXPECT_FALSE(IsTimerScheduleRegistered("b"));
    EXPECT_TRUE(IsTimerScheduleRegistered("keeper"));

    // Scheduling needs a shared owner; an empty function fails when run.
    PeriodicInvoker unowned([] {}, 20);
    EXPECT_THROW(unowned.Start(), std::bad_weak_ptr);
    EXPECT_THROW(PeriodicInvoker(nullptr, 20).Invoke(), std::bad_function_call);
    EXPECT_THROW(DVFuncInvocation(nullptr).Invoke(), std::bad_function_call);

    TimerLoopTicker daily(Spec(ScheduleDaily, 3600, "d"), invocation);
    EXPECT_EQ(daily.GetSpec().kind, ScheduleWeekly);
    EXPECT_EQ(daily.GetSpec().weekdays, 0x7F);
}

TEST_F(TimerSchedulerTest, DelayedCallbackRunsOncePerQuietBurstAndKeepsALateTrigger)
{
    std::atomic<int> runs{0};
    auto invoker = std::make_shared<DelayedCBInvoker>([&] { ++runs; }, 30);
    EXPECT_EQ(invoker->GetSpec().kind, ScheduleInterval);
    EXPECT_EQ(invoker->GetSpec().seconds, 15);

    struct Step {
        int64_t at;
        bool trigger;
        int runsAfterInvoke;
    };
    const Step steps[] = {
        {0, true, 0},     {20, true, 0},    // a burst: last trigger at 20
        {30, false, 0},   {50, false, 0},   // not later than 20 + 30
        {51, false, 1},   {80, false, 1},   // once per burst
        {200, false, 1},                    // nothing pending
    };
    for (const auto& step : steps) {
        clock_->Set(kStart + step.at);
        if (step.trigger)
            invoker->Trigger();
        else
            invoker->Invoke();
        EXPECT_EQ(runs, step.runsAfterInvoke) << step.at;
    }

    // A trigger that lands between the check and the clear starts a new quiet period instead of
    // being wiped out.
    clock_->Set(kStart + 300);
    invoker->Trigger();
    clock_->Set(kStart + 331);
    clock_->OnNextNow([&] { invoker->Trigger(); });
    invoker->Invoke();
    EXPECT_EQ(runs, 1);
    clock_->Set(kStart + 362);
    invoker->Invoke();
    EXPECT_EQ(runs, 2);

    DelayedCBInvoker silent(nullptr, 30);
    silent.Trigger();
    clock_->Set(kStart + 1000);
    EXPECT_NO_THROW(silent.Invoke());
}

TEST(ThreadRunLoop, FailingFunctionsAndTicksAreLoggedAndTheLoopGoesOn)
{
    CapturedLog log;
    auto clock = std::make_shared<FakeTimerClock>(kStart);
    ThreadRunLoop loop(15, true, clock);

    // Returns after the function ran, also when it threw.
    loop.Invoke([] { throw std::runtime_error("queued failure"); }, true);
    int value = 0;
    loop.Invoke([&] { value = 3; }, true);
    EXPECT_EQ(value, 3);
    loop.Invoke([] { throw 7; }, true);

    struct Throwing : RunLoopTicker {
        void Tick() override { throw std::runtime_error("tick failure"); }
    };
    struct Counting : RunLoopTicker {
        std::atomic<int> ticks{0};
        void Tick() override { ++ticks; }
    };
    auto throwing = std::make_shared<Throwing>();
    auto counting = std::make_shared<Counting>();
    EXPECT_FALSE(loop.AddTicker(counting, 0));
    EXPECT_TRUE(loop.AddTicker(throwing, 15));
    EXPECT_TRUE(loop.AddTicker(counting, 15));
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(clock->PassAt(kStart + 15 * i));
    EXPECT_EQ(counting->ticks, 2);  // polled every second pass, after the failing one

    EXPECT_TRUE(loop.RemoveTicker(counting));
    EXPECT_FALSE(loop.RemoveTicker(counting));
    for (int i = 5; i <= 8; ++i)
        ASSERT_TRUE(clock->PassAt(kStart + 15 * i));
    EXPECT_EQ(counting->ticks, 2);

    loop.Stop(0);
    EXPECT_EQ(loop.GetState(), ThreadRunLoop::Stopped);
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR: Unhandled Exception in ThreadRunLoop::Invoke. [queued failure]\n"),
              std::string::npos);
    EXPECT_NE(text.find("ERROR: Unhandled Exception in ThreadRunLoop::Invoke.\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR: Unhandled Exception in ThreadRunLoop::Tick. [tick failure]\n"),
              std::string::npos);
}

TEST(ThreadRunLoop, ALoopRunsOnlyOnceAndAStopFromItsOwnThreadDoesNotHang)
{
    auto clock = std::make_shared<FakeTimerClock>(kStart);
    ThreadRunLoop loop(15, true, clock);
    int32_t secondRun = 0;
    loop.Invoke([&] { secondRun = loop.Run(); }, true);
    EXPECT_EQ(secondRun, -1);
    // Waiting for itself would never end: on the loop thread it runs at once.
    bool inner = false;
    loop.Invoke([&] { loop.Invoke([&] { inner = true; }, true); }, true);
    EXPECT_TRUE(inner);
    loop.Invoke([&] { loop.Stop(5); }, false);
    for (int i = 0; i < 20000 && loop.GetState() != ThreadRunLoop::Stopped; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    EXPECT_EQ(loop.GetState(), ThreadRunLoop::Stopped);

    ThreadRunLoop notStarted(15, false, clock);
    EXPECT_EQ(notStarted.GetState(), ThreadRunLoop::Made);
}
