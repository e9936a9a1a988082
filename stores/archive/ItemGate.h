// Counts the items a store has handed out, so that a split or a move of archive files waits until
// none is in use. A hold may be released on any thread, unlike a mutex held for the item's life.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ArchivedStorage {

class ItemGate : public std::enable_shared_from_this<ItemGate> {
public:
    // A hold that lasts until the returned object is destroyed, on whatever thread.
    std::shared_ptr<void> Enter();
    // True once no hold is left; false when holds remain after the bound.
    bool WaitUntilUnused(std::chrono::milliseconds bound);
    int64_t InUse();
    // How many callers wait for the holds to end.
    int64_t Waiting();

private:
    void Leave();

    std::mutex mutex_;
    std::condition_variable released_;
    int64_t holds_ = 0;
    int64_t waiting_ = 0;
};

}  // namespace ArchivedStorage
