#include "stores/archive/ItemGate.h"

namespace ArchivedStorage {

std::shared_ptr<void> ItemGate::Enter()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ++holds_;
    }
    auto self = shared_from_this();
    return std::shared_ptr<void>(nullptr, [self](void*) { self->Leave(); });
}

void ItemGate::Leave()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        --holds_;
    }
    released_.notify_all();
}

bool ItemGate::WaitUntilUnused(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> hold(mutex_);
    ++waiting_;
    const bool unused = released_.wait_for(hold, bound, [this] { return holds_ == 0; });
    --waiting_;
    return unused;
}

int64_t ItemGate::InUse()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return holds_;
}

int64_t ItemGate::Waiting()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
}

}  // namespace ArchivedStorage
