// One snapshot agent of a USB drive appeared (available 1) or went away (available 0).
#pragma once

#include <cstdint>
#include <string>

#include "core/notify/IDVNotification.h"

namespace VMRAppCommon {

class AutoSnapshotAgentUpdatedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    AutoSnapshotAgentUpdatedNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> sender,
                                         std::string snapshotAgentId, std::string agentUID, std::string profileUID,
                                         int32_t available)
        : IDVNotification(std::move(sender)),
          snapshotAgentId(std::move(snapshotAgentId)),
          AgentUID(std::move(agentUID)),
          ProfileUID(std::move(profileUID)),
          available(available)
    {
    }
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    const std::string snapshotAgentId;
    const std::string AgentUID;
    const std::string ProfileUID;
    const int32_t available;
};

}  // namespace VMRAppCommon
