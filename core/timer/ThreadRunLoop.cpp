#include "core/timer/ThreadRunLoop.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

struct ThreadRunLoop::TickerEntry {
    std::weak_ptr<RunLoopTicker> ticker;
    uint16_t period = 0;
    uint16_t accumulator = 0;
};

namespace {

// Errors on the timer thread are logged and the loop goes on with its next item.
void RunLogged(const std::function<void()>& function, const char* where)
{
    try {
        if (!function)
            throw std::bad_function_call();
        function();
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unhandled Exception in ThreadRunLoop::%s. [%s]\n",
               where, error.what());
    } catch (...) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unhandled Exception in ThreadRunLoop::%s.\n",
               where);
    }
}

}  // namespace

struct ThreadRunLoop::Core {
    std::mutex lock;
    std::condition_variable signal;
    // Counts signals, so that a wait ends on a real signal and never on a spurious wake-up.
    uint64_t signals = 0;
    State state = Made;
    int32_t exitCode = 0;
    int64_t tick = 0;
    std::list<std::shared_ptr<TickerEntry>> tickers;
    std::list<std::function<void()>> queue;
    std::shared_ptr<ITimerClock> clock;
    std::thread::id loopThread;

    void Signal()
    {
        ++signals;
        signal.notify_all();
    }
};

ThreadRunLoop::ThreadRunLoop(int64_t tickSeconds, bool start, std::shared_ptr<ITimerClock> clock)
    : core_(std::make_shared<Core>())
{
    core_->tick = tickSeconds;
    core_->clock = clock ? std::move(clock) : SystemTimerClock();
    if (start) {
        std::thread loop([core = core_] { RunCore(core); });
        loop.detach();
    }
}

ThreadRunLoop::~ThreadRunLoop()
{
    {
        std::lock_guard<std::mutex> hold(core_->lock);
        // A loop thread that has not begun yet must not begin once its owner is gone.
        if (core_->state == Made)
            core_->state = Stopped;
    }
    Stop(0);
}

int32_t ThreadRunLoop::Run()
{
    return RunCore(core_);
}

ThreadRunLoop::State ThreadRunLoop::GetState() const
{
    std::lock_guard<std::mutex> hold(core_->lock);
    return core_->state;
}

void ThreadRunLoop::Invoke(std::function<void()> function, bool wait)
{
    if (!wait) {
        std::lock_guard<std::mutex> hold(core_->lock);
        core_->queue.push_back(std::move(function));
        core_->Signal();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(core_->lock);
        if (core_->loopThread == std::this_thread::get_id()) {
            // Waiting for ourselves would never end.
            RunLogged(function, "Invoke");
            return;
        }
    }
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Invoke(
        [&, function = std::move(function)] {
            struct Signal {
                std::mutex& lock;
                std::condition_variable& signal;
                bool& done;
                ~Signal()
                {
                    std::lock_guard<std::mutex> hold(lock);
                    done = true;
                    signal.notify_all();
                }
            } atExit{doneLock, doneSignal, done};
            function();
        },
        false);
    std::unique_lock<std::mutex> hold(doneLock);
    doneSignal.wait(hold, [&] { return done; });
}

bool ThreadRunLoop::AddTicker(const std::shared_ptr<RunLoopTicker>& ticker, uint16_t periodSeconds)
{
    if (periodSeconds == 0)
        return false;
    auto entry = std::make_shared<TickerEntry>();
    entry->ticker = ticker;
    entry->period = periodSeconds;
    entry->accumulator = periodSeconds;
    std::lock_guard<std::mutex> hold(core_->lock);
    core_->tickers.push_back(std::move(entry));
    // The loop may be waiting without a time-out while it had no tickers.
    if (core_->tickers.size() == 1)
        core_->Signal();
    return true;
}

bool ThreadRunLoop::RemoveTicker(const std::shared_ptr<RunLoopTicker>& ticker)
{
    std::lock_guard<std::mutex> hold(core_->lock);
    for (auto& entry : core_->tickers) {
        if (!entry->ticker.owner_before(ticker) && !ticker.owner_before(entry->ticker) &&
            !entry->ticker.expired()) {
            entry->ticker.reset();
            return true;
        }
    }
    return false;
}

void ThreadRunLoop::Stop(int32_t exitCode)
{
    std::unique_lock<std::mutex> hold(core_->lock);
    if (core_->state != Running)
        return;
    core_->exitCode = exitCode;
    core_->state = StopRequested;
    // A stop from inside a queued function or a tick: the loop leaves after the current pass.
    if (core_->loopThread == std::this_thread::get_id())
        return;
    while (core_->state == StopRequested) {
        core_->Signal();
        core_->signal.wait(hold);
    }
}

int32_t ThreadRunLoop::RunCore(const std::shared_ptr<Core>& core)
{
    ITimerClock& clock = *core->clock;
    int64_t now = 0;
    int64_t previous = 0;
    {
        std::lock_guard<std::mutex> hold(core->lock);
        if (core->state != Made)
            return -1;
        core->state = Running;
        core->loopThread = std::this_thread::get_id();
        now = previous = clock.Now();
    }
    for (;;) {
        const int64_t elapsed = now - previous;
        std::list<std::function<void()>> functions;
        std::vector<std::pair<std::shared_ptr<TickerEntry>, std::weak_ptr<RunLoopTicker>>> polled;
        {
            std::lock_guard<std::mutex> hold(core->lock);
            if (core->state != Running)
                break;
            functions.swap(core->queue);
            for (const auto& entry : core->tickers)
                polled.emplace_back(entry, entry->ticker);
        }
        for (const auto& function : functions)
            RunLogged(function, "Invoke");
        functions.clear();

        bool deadEntries = false;
        for (auto& [entry, weak] : polled) {
            // The accumulator is the loop thread's alone; 16 bits, wrapping.
            entry->accumulator = static_cast<uint16_t>(entry->accumulator + static_cast<uint16_t>(elapsed));
            if (entry->accumulator <= entry->period)
                continue;
            if (auto ticker = weak.lock())
                RunLogged([&] { ticker->Tick(); }, "Tick");
            else
                deadEntries = true;
            entry->accumulator = static_cast<uint16_t>(entry->accumulator % entry->period);
        }
        polled.clear();

        previous = now;
        now = clock.Now();
        std::unique_lock<std::mutex> hold(core->lock);
        if (deadEntries)
            core->tickers.remove_if([](const auto& entry) { return entry->ticker.expired(); });
        if (core->state != Running || !core->queue.empty())
            continue;
        const uint64_t seen = core->signals;
        auto woken = [&] { return core->signals != seen || core->state != Running; };
        if (core->tickers.empty()) {
            clock.WaitFor(hold, core->signal, -1, woken);
            previous = now = clock.Now();
        } else if (static_cast<uint64_t>(now - previous) < static_cast<uint64_t>(core->tick)) {
            clock.WaitFor(hold, core->signal, core->tick - (now - previous), woken);
            now = previous + core->tick;
        }
    }
    std::lock_guard<std::mutex> hold(core->lock);
    core->state = Stopped;
    core->Signal();
    return core->exitCode;
}

}  // namespace DraveneMIMEEngineCommon
