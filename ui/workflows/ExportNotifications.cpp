#include "ui/workflows/ExportNotifications.h"

#include "core/notify/NotificationTypeIds.h"
#include "ui/workflows/ProgressViewModel.h"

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
    // A freed page's address may come back for a later export, whose start would then replace the
    // earlier export's finished line: the page's serial number never repeats.
    return progress ? std::to_string(progress->GetSerial()) : std::string("0");
}

double ExportProgressPercent(double done, double total)
{
    return total > 0 ? done * 100.0 / total : 0.0;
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
