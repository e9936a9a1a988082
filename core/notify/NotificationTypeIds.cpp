#include "core/notify/NotificationTypeIds.h"

#include <mutex>

namespace DraveneMIMEEngineCommon {

namespace {

std::mutex& IdLock()
{
    static std::mutex lock;
    return lock;
}

int32_t Allocate(std::atomic<int32_t>& slot, int32_t& counter)
{
    int32_t id = slot.load(std::memory_order_acquire);
    if (id != 0)
        return id;
    std::lock_guard<std::mutex> hold(IdLock());
    id = slot.load(std::memory_order_relaxed);
    if (id == 0) {
        id = ++counter;
        slot.store(id, std::memory_order_release);
    }
    return id;
}

// Both counters sit under the one lock; they are only touched at start-up and first use.
int32_t gNotificationTypeCounter = 0;
int32_t gSenderTypeCounter = 0;

}  // namespace

int32_t AllocateNotificationTypeId(std::atomic<int32_t>& slot)
{
    return Allocate(slot, gNotificationTypeCounter);
}

int32_t AllocateSenderTypeId(std::atomic<int32_t>& slot)
{
    return Allocate(slot, gSenderTypeCounter);
}

}  // namespace DraveneMIMEEngineCommon
