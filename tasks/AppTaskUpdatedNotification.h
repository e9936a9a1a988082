// Tells listeners that something about an app task changed; the task itself is the sender and
// the notification carries nothing else.
#pragma once

#include <cstdint>
#include <memory>

#include "core/notify/IDVNotification.h"

namespace VMRAppCommon {

class AppTaskUpdatedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    explicit AppTaskUpdatedNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> task)
        : IDVNotification(std::move(task))
    {
    }
    static int32_t GetNotificationTypeId();
    int GetNotificationType() override { return GetNotificationTypeId(); }
};

}  // namespace VMRAppCommon
