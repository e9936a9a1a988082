// A call queued to another thread through Qt's event queue, as the callable Qt stores.
#pragma once

#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace DraveneCommon {

// Qt orders the hand-over with its own locks, which ThreadSanitizer cannot see in a Qt that was
// not built with it: everything the caller wrote before queuing would look unordered against
// the call's run. Under ThreadSanitizer the call states that order itself: each move into Qt's
// storage releases, and the run (or the drop of a call never run) acquires before reading.
class QueuedCall {
public:
    explicit QueuedCall(std::function<void()> call) : call_(std::move(call)) {}
    QueuedCall(QueuedCall&& other) noexcept : call_(std::move(other.call_)) { Release(); }
    QueuedCall& operator=(QueuedCall&&) = delete;
    QueuedCall(const QueuedCall&) = delete;
    QueuedCall& operator=(const QueuedCall&) = delete;
    ~QueuedCall() { Acquire(); }

    void operator()()
    {
        Acquire();
        if (call_)
            call_();
    }

private:
    void Release()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void Acquire()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }

    std::function<void()> call_;
};

}  // namespace DraveneCommon
