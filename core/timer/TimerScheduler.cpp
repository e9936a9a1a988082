#include "core/timer/TimerScheduler.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/threads/ThreadHelpers.h"
#include "core/timer/ThreadRunLoop.h"
#include "core/timer/TimerLoopTicker.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int64_t kTimerTickSeconds = 15;
constexpr uint16_t kTickerPeriodSeconds = 15;

struct TimerRegistry {
    // Lock order: this lock before the loop's own.
    std::mutex lock;
    std::map<std::string, std::shared_ptr<TimerLoopTicker>> tickers;
    std::shared_ptr<ThreadRunLoop> loop;
    uint16_t tickerPeriod = kTickerPeriodSeconds;
    bool accepting = false;

    // The clock is read by tickers and triggers on other threads; it has a lock of its own.
    std::mutex clockLock;
    std::shared_ptr<ITimerClock> clock = SystemTimerClock();

    void Shutdown()
    {
        std::shared_ptr<ThreadRunLoop> stopping;
        {
            std::lock_guard<std::mutex> hold(lock);
            accepting = false;
            stopping = loop;
        }
        // Not under the registry lock: a tick that is running may need it to remove itself.
        if (stopping)
            stopping->Stop(0);
        std::map<std::string, std::shared_ptr<TimerLoopTicker>> released;
        {
            std::lock_guard<std::mutex> hold(lock);
            released.swap(tickers);
        }
    }

    void RemoveLocked(const std::string& id)
    {
        auto found = tickers.find(id);
        if (found == tickers.end())
            return;
        if (loop)
            loop->RemoveTicker(found->second);
        tickers.erase(found);
    }
};

// Never freed: invokers that outlive static destruction may still unschedule themselves.
TimerRegistry& Registry()
{
    static TimerRegistry* registry = new TimerRegistry();
    return *registry;
}

// At process exit the timer thread stops and the tickers are released.
struct StopAtExit {
    ~StopAtExit() { Registry().Shutdown(); }
} gStopAtExit;

// The program's timer thread exists from start-up on.
const bool gTimerStarted = [] {
    StartTimerScheduler(SystemTimerClock(), kTimerTickSeconds, kTickerPeriodSeconds);
    return true;
}();

}  // namespace

void StartTimerScheduler(std::shared_ptr<ITimerClock> clock, int64_t tickSeconds, uint16_t tickerPeriodSeconds)
{
    TimerRegistry& registry = Registry();
    registry.Shutdown();
    if (!clock)
        clock = SystemTimerClock();
    {
        std::lock_guard<std::mutex> hold(registry.clockLock);
        registry.clock = clock;
    }
    auto loop = std::make_shared<ThreadRunLoop>(tickSeconds, true, clock);
    loop->Invoke([] { DraveneCommon::SetThreadName("ScheduleTimer"); }, false);
    std::shared_ptr<ThreadRunLoop> previous;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        previous = std::move(registry.loop);
        registry.loop = std::move(loop);
        // A period of 0 would make the loop refuse every ticker.
        registry.tickerPeriod = tickerPeriodSeconds == 0 ? kTickerPeriodSeconds : tickerPeriodSeconds;
        registry.accepting = true;
    }
}

void ShutdownTimerScheduler()
{
    Registry().Shutdown();
}

int64_t TimerNow()
{
    TimerRegistry& registry = Registry();
    std::shared_ptr<ITimerClock> clock;
    {
        std::lock_guard<std::mutex> hold(registry.clockLock);
        clock = registry.clock;
    }
    return clock->Now();
}

void TimerScheduleRegister(ScheduleSpec spec, std::shared_ptr<IDVInvocation> invocation)
{
    if (spec.kind < ScheduleInterval)
        return;
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (!registry.accepting || registry.tickers.count(spec.id) != 0)
        return;
    auto ticker = std::make_shared<TimerLoopTicker>(spec, invocation);
    registry.tickers.emplace(spec.id, ticker);
    registry.loop->AddTicker(ticker, registry.tickerPeriod);
}

void TimerScheduleRemove(ScheduleSpec spec)
{
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.RemoveLocked(spec.id);
}

void TimerScheduleRemoveInvocation(std::shared_ptr<IDVInvocation> invocation)
{
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    std::vector<std::string> ids;
    for (const auto& [id, ticker] : registry.tickers) {
        bool matches = invocation ? ticker->GetInvocation() == invocation : ticker->InvocationGone();
        if (matches)
            ids.push_back(id);
    }
    for (const auto& id : ids)
        registry.RemoveLocked(id);
}

bool IsTimerScheduleRegistered(const std::string& id)
{
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.tickers.count(id) != 0;
}

}  // namespace DraveneMIMEEngineCommon
