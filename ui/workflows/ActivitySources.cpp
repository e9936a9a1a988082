/*
 * Keeps the installed sources and the reminders' clock under one lock and hands out copies, so a
 * caller can finish with its copy after another has been installed.
 */
#include "ui/workflows/ActivitySources.h"

#include "core/notify/NotificationTypeIds.h"

#include <chrono>
#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex gSourcesLock;
std::shared_ptr<IActivitySources> gSources;
std::function<int64_t()> gClock;

std::atomic<int32_t> gSnapshotSenderSlot {0};
// Asks for the sender type id while statics are initialised instead of at its first use.
[[maybe_unused]] const int32_t kSnapshotSenderAtStart = ISnapshotAgent::SenderTypeId();

}  // namespace

int32_t ISnapshotAgent::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(gSnapshotSenderSlot);
}

std::shared_ptr<IActivitySources> GetActivitySources()
{
    std::lock_guard<std::mutex> hold(gSourcesLock);
    return gSources;
}

void SetActivitySources(std::shared_ptr<IActivitySources> sources)
{
    std::lock_guard<std::mutex> hold(gSourcesLock);
    gSources = std::move(sources);
}

int64_t ActivityClockNow()
{
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> hold(gSourcesLock);
        // Copied so that the clock runs outside the lock; one that called GetActivitySources would
        // otherwise lock the same mutex twice.
        clock = gClock;
    }
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SetActivityClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> hold(gSourcesLock);
    gClock = std::move(clock);
}

}  // namespace VMRAppCommon
