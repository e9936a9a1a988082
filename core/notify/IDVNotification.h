// What the engine reports: notifications, the objects that send them and the handlers that take
// them.
#pragma once

#include <memory>

namespace DraveneMIMEEngineCommon {

// Every object that posts notifications; receivers tell senders apart by type without a cast.
class IDVNotificationSender {
public:
    virtual ~IDVNotificationSender() = default;
    virtual int GetSenderType() = 0;
};

class IDVNotification {
public:
    explicit IDVNotification(std::shared_ptr<IDVNotificationSender> sender)
        : sender_(std::move(sender))
    {
    }
    virtual ~IDVNotification() = default;

    virtual std::shared_ptr<IDVNotificationSender> GetSender() { return sender_; }
    virtual int GetNotificationType() = 0;

private:
    std::shared_ptr<IDVNotificationSender> sender_;
};

class IDVNotificationHandler {
public:
    virtual ~IDVNotificationHandler() = default;
    virtual void HandleNotification(std::shared_ptr<IDVNotification> notification) = 0;
};

}  // namespace DraveneMIMEEngineCommon
