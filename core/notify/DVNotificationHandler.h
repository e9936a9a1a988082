// A handler around a callback, so a subscriber need not derive a class.
#pragma once

#include <functional>

#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

class DVNotificationHandler : public IDVNotificationHandler {
public:
    using Callback = std::function<void(std::shared_ptr<IDVNotification>)>;

    explicit DVNotificationHandler(Callback callback) : callback_(std::move(callback)) {}

    // An empty callback throws the standard bad-function-call error.
    void HandleNotification(std::shared_ptr<IDVNotification> notification) override
    {
        callback_(std::move(notification));
    }

private:
    Callback callback_;
};

}  // namespace DraveneMIMEEngineCommon
