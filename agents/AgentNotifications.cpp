#include "agents/AgentNotifications.h"

#include <atomic>

#include "core/notify/NotificationTypeIds.h"

namespace VMRAppCommon {

namespace {
std::atomic<int32_t> agentErrorReportedSlot {0};
[[maybe_unused]] const int32_t agentErrorReportedAssigned =
    DraveneMIMEEngineCommon::AllocateNotificationTypeId(agentErrorReportedSlot);
}  // namespace

int32_t VMRAgentErrorReportedNotification::TypeId()
{
    return DraveneMIMEEngineCommon::AllocateNotificationTypeId(agentErrorReportedSlot);
}

}  // namespace VMRAppCommon
