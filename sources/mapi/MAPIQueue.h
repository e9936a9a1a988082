// MAPI's logons, opens and final releases all run on the MAPI task queue, one at a time; reads on
// an object already open run on the caller's thread. These helpers put work there, and the owner
// below releases what it holds there too.
#pragma once

#include <functional>
#include <utility>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

// Runs `job` on the MAPI task queue and returns once it has run. On the queue's own worker it
// runs at once: a waiting post from there would wait for itself.
void RunOnMAPIQueue(const std::function<void()>& job);

// Releases `object` (null is fine) on the MAPI task queue.
void ReleaseOnMAPIQueue(IUnknown* object);

// Owns one reference to a MAPI interface and releases it on the MAPI task queue.
template <typename T>
class MAPIObjectPtr {
public:
    MAPIObjectPtr() = default;
    explicit MAPIObjectPtr(T* object) : object_(object) {}
    ~MAPIObjectPtr() { reset(); }
    MAPIObjectPtr(const MAPIObjectPtr&) = delete;
    MAPIObjectPtr& operator=(const MAPIObjectPtr&) = delete;
    MAPIObjectPtr(MAPIObjectPtr&& other) noexcept : object_(other.release()) {}
    MAPIObjectPtr& operator=(MAPIObjectPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // The slot for a call's out parameter, releasing what was held before.
    T** Receive()
    {
        reset();
        return &object_;
    }
    T* release() { return std::exchange(object_, nullptr); }
    void reset(T* object = nullptr)
    {
        T* old = std::exchange(object_, object);
        if (old && old != object)
            ReleaseOnMAPIQueue(old);
    }

private:
    T* object_ = nullptr;
};

}  // namespace DraveneMIMEEngineCommon
