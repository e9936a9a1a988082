#include "ui/workflows/ExportNotifications.h"

#include "core/notify/NotificationTypeIds.h"

#include <atomic>

namespace VMRAppCommon {

namespace {
std::atomic<int32_t> gExportStartedSlot {0};
std::atomic<int32_t> gExportEndedSlot {0};
[[maybe_unused]] const int32_t kExportStartedAtStart = ExportStartedNotification::TypeId();
[[maybe_unused]] const int32_t kExportEndedAtStart = ExportEndedNotification::TypeId();
}  // namespace

std::string ExportNumberOf(const ProgressViewModel* progress)
{
    return std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(progress)));
}

int32_t ExportStartedNotification::TypeId()
{
    return DraveneMIMEEngineCommon::AllocateNotificationTypeId(gExportStartedSlot);
}

int32_t ExportEndedNotification::TypeId()
{
    return DraveneMIMEEngineCommon::AllocateNotificationTypeId(gExportEndedSlot);
}

}  // namespace VMRAppCommon
