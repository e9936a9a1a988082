#include "tasks/AppTaskUpdatedNotification.h"

#include <atomic>

#include "core/notify/NotificationTypeIds.h"

namespace VMRAppCommon {

namespace {
std::atomic<int32_t> appTaskUpdatedSlot {0};
[[maybe_unused]] const int32_t appTaskUpdatedAssigned =
    DraveneMIMEEngineCommon::AllocateNotificationTypeId(appTaskUpdatedSlot);
}  // namespace

int32_t AppTaskUpdatedNotification::GetNotificationTypeId()
{
    return DraveneMIMEEngineCommon::AllocateNotificationTypeId(appTaskUpdatedSlot);
}

}  // namespace VMRAppCommon
