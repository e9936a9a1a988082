// The lock a concrete stream owns: not recursive, and any thread may release it (a LockedData
// handle can be dropped on another thread than the one that took it).
#pragma once

#include <semaphore>

namespace DraveneMIMEEngineCommon {

class DVStreamLock {
public:
    void Lock() { semaphore_.acquire(); }
    void Unlock() { semaphore_.release(); }
    bool TryLock() { return semaphore_.try_acquire(); }

private:
    std::binary_semaphore semaphore_ {1};
};

}  // namespace DraveneMIMEEngineCommon
