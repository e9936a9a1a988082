// Lock holders for data streams.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

template <class T>
struct LockedData;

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

    // Moves a locked handle's stream through its seekable side while keeping the holder and the
    // stream alive for the call; origin 0 begin, 1 current, 2 end. 0 for a stream that cannot seek.
    template <class U>
    static uint64_t Seek(const LockedData<U>& handle, int64_t offset, int origin);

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

template <class T>
template <class U>
uint64_t DVDataLock<T>::Seek(const LockedData<U>& handle, int64_t offset, int origin)
{
    const LockedData<U> keep = handle;
    DVDataSeekable* seekable = nullptr;
    if constexpr (std::is_base_of_v<DVDataSeekable, U>)
        seekable = keep.data.get();
    else
        seekable = dynamic_cast<DVDataSeekable*>(keep.data.get());
    return seekable != nullptr ? seekable->Seek_UnLocked(offset, origin) : 0;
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
