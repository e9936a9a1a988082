// Tells that the sender's status changed; receivers ask the sender for the new one. Profiles,
// spaces, agents and snapshot agents post it.
#pragma once

#include <cstdint>

#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

class SenderStatusUpdateNotification : public IDVNotification {
public:
    using IDVNotification::IDVNotification;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

}  // namespace DraveneMIMEEngineCommon
