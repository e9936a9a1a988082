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
    return released_.wait_for(hold, bound, [this] { return holds_ == 0; });
}

int64_t ItemGate::InUse()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return holds_;
}

}  // namespace ArchivedStorage
