// One allocation per shared view model of a kind built and dropped by the thousand (activity
// items): the model and, behind it, the room for the control block of the shared pointer that
// owns it. A custom deleter rules out the standard single-allocation helpers, so the model's own
// operator new reserves the room and an allocator hands exactly that room to the shared pointer.
// The memory goes back when both halves have let go of it: a model deleted later on its own
// thread outlives its control block, and weak pointers let a control block outlive its model.
#pragma once

#include <cstddef>
#include <new>

namespace ViewModelStorage {

// In front of every model: the count of halves still using the memory.
inline constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
// Behind every model: enough for a shared pointer's control block with a stateless deleter and
// the allocator below.
inline constexpr std::size_t kControlRoom = 48;

constexpr std::size_t ModelSpan(std::size_t modelSize)
{
    return (modelSize + kHeaderSize - 1) / kHeaderSize * kHeaderSize;
}

// The memory for a model of modelSize bytes, used by the model alone until it is shared.
void* Allocate(std::size_t modelSize);
// The control block about to be built behind the model becomes the memory's second user.
void ShareWithControlBlock(void* model) noexcept;
// One user lets go; the last frees the memory.
void Release(void* model) noexcept;

// A model class opts in with `static constexpr bool kReservesControlBlockRoom = true;` and an
// operator new and delete that call Allocate and Release (and the placement pair, which the
// class's own operators would otherwise hide). Only for classes never registered as creatable
// QML types: QML would build them in memory of its own and delete them through the class's
// operator delete.
template <class Model>
concept ReservesControlBlockRoom = requires { requires Model::kReservesControlBlockRoom; };

// Hands a shared pointer the room behind one model, once.
template <class T>
class ControlBlockAllocator {
public:
    using value_type = T;

    ControlBlockAllocator(void* model, std::size_t modelSize) noexcept
        : model_(model), room_(static_cast<char*>(model) + ModelSpan(modelSize))
    {
    }
    template <class Other>
    ControlBlockAllocator(const ControlBlockAllocator<Other>& other) noexcept : model_(other.model_), room_(other.room_)
    {
    }

    T* allocate(std::size_t count)
    {
        static_assert(sizeof(T) <= kControlRoom && alignof(T) <= kHeaderSize,
                      "the shared pointer's control block does not fit the room behind the model");
        if (count != 1)
            throw std::bad_alloc();
        return static_cast<T*>(room_);
    }
    void deallocate(T*, std::size_t) noexcept { Release(model_); }

    template <class Other>
    bool operator==(const ControlBlockAllocator<Other>& other) const noexcept
    {
        return room_ == other.room_;
    }

private:
    template <class Other>
    friend class ControlBlockAllocator;

    void* model_;
    void* room_;
};

}  // namespace ViewModelStorage
