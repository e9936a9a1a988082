// What the space manager announces: a space added, a space's row rewritten, a space deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/notify/IDVNotification.h"

namespace VMRAppCommon {

class ISpace;

class NewSpaceNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    NewSpaceNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> sender,
                         std::shared_ptr<ISpace> space)
        : IDVNotification(std::move(sender)), space(std::move(space))
    {
    }
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    const std::shared_ptr<ISpace> space;
};

class SpaceUpdatedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    SpaceUpdatedNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> sender, std::string uid)
        : IDVNotification(std::move(sender)), spaceUID(std::move(uid))
    {
    }
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    const std::string spaceUID;
};

class SpaceDeletedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    SpaceDeletedNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> sender, std::string uid)
        : IDVNotification(std::move(sender)), spaceUID(std::move(uid))
    {
    }
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    const std::string spaceUID;
};

}  // namespace VMRAppCommon
