// What agents announce beside their status: an error they began or stopped reporting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/notify/IDVNotification.h"

namespace VMRAppCommon {

class VMRAgentErrorReportedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    VMRAgentErrorReportedNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> agent,
                                      std::string errorId, int reported)
        : IDVNotification(std::move(agent)), errorId_(std::move(errorId)), reported_(reported)
    {
    }
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    const std::string& GetErrorId() const { return errorId_; }
    // 1 reported, 0 cleared.
    int GetReported() const { return reported_; }

private:
    std::string errorId_;
    int reported_;
};

}  // namespace VMRAppCommon
