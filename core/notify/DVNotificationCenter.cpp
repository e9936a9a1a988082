#include "core/notify/DVNotificationCenter.h"

#include <algorithm>

#include "core/threads/ThreadHelpers.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Erases this handler's entry from the list, keeping the order of the others.
bool EraseEntry(DVNotificationCenter::HandlerList& list, const IDVNotificationHandler* handler,
                DVNotificationCenter::HandlerList& removed)
{
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const auto& entry) { return entry->handler.get() == handler; });
    if (found == list.end())
        return false;
    removed.push_back(*found);
    list.erase(found);
    return true;
}

}  // namespace

DVNotificationCenter* DVNotificationCenter::Instance()
{
    // Deliberately never destroyed: notifications may still be posted while statics go away.
    static DVNotificationCenter* center = new DVNotificationCenter();
    return center;
}

void DVNotificationCenter::PostNotification(std::shared_ptr<IDVNotification> notification)
{
    if (!notification)
        return;
    HandlerList entries;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        entries = handlers_[notification->GetNotificationType()];
    }
    if (entries.empty())
        return;
    DraveneCommon::PostToNotificationThread(
        [entries = std::move(entries), notification = std::move(notification)] {
            DispatchToHandlers(entries, notification);
        });
}

void DVNotificationCenter::DispatchToHandlers(const HandlerList& entries,
                                              const std::shared_ptr<IDVNotification>& notification)
{
    for (const auto& entry : entries) {
        std::lock_guard<std::recursive_mutex> hold(entry->lock);
        if (entry->active)
            entry->handler->HandleNotification(notification);
    }
}

bool DVNotificationCenter::AddHandler(const std::vector<int64_t>& typeIds,
                                      std::shared_ptr<IDVNotificationHandler> handler)
{
    if (!handler)
        return false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (int64_t typeId : typeIds) {
        HandlerList& list = handlers_[typeId];
        bool present = std::any_of(list.begin(), list.end(), [&](const auto& entry) {
            return entry->handler.get() == handler.get();
        });
        if (!present) {
            auto entry = std::make_shared<HandlerEntry>();
            entry->handler = handler;
            list.push_back(std::move(entry));
        }
    }
    return true;
}

bool DVNotificationCenter::RemoveHandler(std::shared_ptr<IDVNotificationHandler> handler)
{
    if (!handler)
        return false;
    HandlerList removed;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto& [typeId, list] : handlers_)
            EraseEntry(list, handler.get(), removed);
    }
    // Only after the centre lock is released: never hold both at once.
    Deactivate(removed);
    return !removed.empty();
}

bool DVNotificationCenter::RemoveHandlerForTypes(const std::vector<int64_t>& typeIds,
                                                 std::shared_ptr<IDVNotificationHandler> handler)
{
    if (!handler)
        return false;
    HandlerList removed;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (int64_t typeId : typeIds) {
            auto found = handlers_.find(typeId);
            if (found == handlers_.end())
                continue;
            EraseEntry(found->second, handler.get(), removed);
            if (found->second.empty())
                handlers_.erase(found);
        }
    }
    Deactivate(removed);
    return !removed.empty();
}

void DVNotificationCenter::Deactivate(const HandlerList& removed)
{
    for (const auto& entry : removed) {
        std::lock_guard<std::recursive_mutex> hold(entry->lock);
        entry->active = false;
    }
}

bool DVNotificationCenter::HasTypeEntry(int64_t typeId)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return handlers_.count(typeId) != 0;
}

size_t DVNotificationCenter::HandlerCount(int64_t typeId)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = handlers_.find(typeId);
    return found == handlers_.end() ? 0 : found->second.size();
}

}  // namespace DraveneMIMEEngineCommon
