#include "ui/framework/ViewModelStorage.h"

#include <atomic>

namespace ViewModelStorage {

namespace {

using UserCount = std::atomic<unsigned>;
static_assert(sizeof(UserCount) <= kHeaderSize && alignof(UserCount) <= kHeaderSize);

UserCount& UsersOf(void* model) noexcept
{
    return *std::launder(reinterpret_cast<UserCount*>(static_cast<char*>(model) - kHeaderSize));
}

}  // namespace

void* Allocate(std::size_t modelSize)
{
    auto* memory = static_cast<char*>(::operator new(kHeaderSize + ModelSpan(modelSize) + kControlRoom));
    new (memory) UserCount(1);
    return memory + kHeaderSize;
}

void ShareWithControlBlock(void* model) noexcept
{
    UsersOf(model).store(2, std::memory_order_relaxed);
}

void Release(void* model) noexcept
{
    // The model and its control block may let go on different threads. A count of one is the
    // caller's own: nobody else can change it any more, so the last user skips the atomic step.
    UserCount& users = UsersOf(model);
    if (users.load(std::memory_order_acquire) != 1 && users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    users.~UserCount();
    ::operator delete(static_cast<char*>(model) - kHeaderSize);
}

}  // namespace ViewModelStorage
