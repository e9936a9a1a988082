#include "profiles/engine/SenderStatusUpdateNotification.h"

#include <atomic>

#include "core/notify/NotificationTypeIds.h"

namespace DraveneMIMEEngineCommon {

namespace {
std::atomic<int32_t> senderStatusUpdateSlot {0};
[[maybe_unused]] const int32_t senderStatusUpdateAssigned = AllocateNotificationTypeId(senderStatusUpdateSlot);
}  // namespace

int32_t SenderStatusUpdateNotification::TypeId()
{
    return AllocateNotificationTypeId(senderStatusUpdateSlot);
}

}  // namespace DraveneMIMEEngineCommon
