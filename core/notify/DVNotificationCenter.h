// The process-wide registry of notification handlers. Every posted notification is delivered
// later on the notification thread, one delivery after another in posting order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

class DVNotificationCenter {
public:
    // One registration of one handler for one type.
    struct HandlerEntry {
        std::shared_ptr<IDVNotificationHandler> handler;
        // Held while the handler runs, so that a removal is final once it returns.
        std::recursive_mutex lock;
        bool active = true;
    };
    using HandlerList = std::vector<std::shared_ptr<HandlerEntry>>;

    // Made on first use, never destroyed.
    static DVNotificationCenter* Instance();

    // Queues one delivery to the handlers registered for the notification's type now; returns at
    // once. Nothing is queued when nobody listens.
    void PostNotification(std::shared_ptr<IDVNotification> notification);

    // False only for an empty handler; a handler is registered at most once per type.
    bool AddHandler(const std::vector<int64_t>& typeIds,
                    std::shared_ptr<IDVNotificationHandler> handler);
    // True when at least one registration was removed.
    bool RemoveHandler(std::shared_ptr<IDVNotificationHandler> handler);
    // Removes the handler from the given types only; types left without handlers are forgotten.
    bool RemoveHandlerForTypes(const std::vector<int64_t>& typeIds,
                               std::shared_ptr<IDVNotificationHandler> handler);

    // The body of a queued delivery, run on the notification thread.
    static void DispatchToHandlers(const HandlerList& entries,
                                   const std::shared_ptr<IDVNotification>& notification);

    // Whether the type has a list (possibly empty) in the map, and how many handlers it holds.
    bool HasTypeEntry(int64_t typeId);
    size_t HandlerCount(int64_t typeId);

    DVNotificationCenter() = default;
    DVNotificationCenter(const DVNotificationCenter&) = delete;
    DVNotificationCenter& operator=(const DVNotificationCenter&) = delete;

private:
    static void Deactivate(const HandlerList& removed);

    std::map<int64_t, HandlerList> handlers_;
    std::recursive_mutex lock_;
};

}  // namespace DraveneMIMEEngineCommon
