// Lock holders for data streams.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// Holds an object's lock for the holder's lifetime and keeps the object alive meanwhile.
template <class T>
class DVDataLock {
public:
    explicit DVDataLock(std::shared_ptr<T> target) : target_(target.get()), owner_(std::move(target))
    {
        target_->Lock();
    }
    ~DVDataLock()
    {
        target_->Unlock();
    }
    DVDataLock(const DVDataLock&) = delete;
    DVDataLock& operator=(const DVDataLock&) = delete;

    T* Target() const { return target_; }

private:
    T* target_;
    std::shared_ptr<T> owner_;
};

// A locked stream seen through interface T. The lock is released with the last copy of the
// handle. An empty handle stands for a missing stream or one that lacks the interface.
template <class T>
struct LockedData {
    std::shared_ptr<DVDataLock<DVLockable>> lock;
    std::shared_ptr<T> data;

    explicit operator bool() const { return data != nullptr; }
    T* operator->() const { return data.get(); }
    T& operator*() const { return *data; }
};

template <class T>
LockedData<T> LockDataStream(std::shared_ptr<T>&& stream)
{
    if (!stream)
        return {};
    std::shared_ptr<DVLockable> lockable = stream;
    auto lock = std::make_shared<DVDataLock<DVLockable>>(std::move(lockable));
    return {std::move(lock), std::move(stream)};
}

template <class T>
LockedData<T> LockDataStream(const std::shared_ptr<T>& stream)
{
    return LockDataStream(std::shared_ptr<T>(stream));
}

// The same operation for the element types of the converters and the view cache.
template <class T>
LockedData<T> MakeLockedData(std::shared_ptr<T> stream)
{
    return LockDataStream(std::move(stream));
}

// Another interface of the same object, sharing the lock; empty (and holding no lock) when the
// object does not implement U.
template <class U, class T>
LockedData<U> CastLockedData(const LockedData<T>& handle)
{
    auto cast = std::dynamic_pointer_cast<U>(handle.data);
    if (!cast)
        return {};
    return {handle.lock, std::move(cast)};
}

inline uint64_t ReadFromStreamHandle(const LockedData<DVDataStreamIn>& handle, void* buffer, uint64_t count)
{
    std::shared_ptr<DVDataStreamIn> keep = handle.data;
    return keep ? keep->Read_UnLocked(buffer, count) : 0;
}

inline uint64_t WriteToStreamHandle(const LockedData<DVDataStreamOut>& handle, const void* bytes, uint64_t count)
{
    std::shared_ptr<DVDataStreamOut> keep = handle.data;
    return keep ? keep->Write_UnLocked(bytes, count) : 0;
}

}  // namespace DraveneMIMEEngineCommon
