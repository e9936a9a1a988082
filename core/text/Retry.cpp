#include "core/text/Retry.h"

#include <chrono>
#include <mutex>

namespace DraveneCommon {

OperationResultCode RetryOperation(const std::function<OperationResultCode()>& operation,
                                   std::condition_variable_any& wakeUp, int32_t delaySeconds,
                                   int32_t retryCount)
{
    std::mutex waitMutex;
    std::unique_lock<std::mutex> lock(waitMutex);
    for (;;) {
        const OperationResultCode result = operation();
        if (result != OperationInterrupted || retryCount == 0)
            return result;
        wakeUp.wait_for(lock, std::chrono::seconds(delaySeconds));
        if (retryCount > 0)
            --retryCount;
    }
}

void RetryWakeUp::Notify()
{
    std::lock_guard<std::mutex> hold(lock_);
    notified_ = true;
    signal_.notify_all();
}

bool RetryWakeUp::IsNotified()
{
    std::lock_guard<std::mutex> hold(lock_);
    return notified_;
}

void RetryWakeUp::WaitFor(int32_t seconds)
{
    std::unique_lock<std::mutex> hold(lock_);
    signal_.wait_for(hold, std::chrono::seconds(seconds), [this] { return notified_; });
}

OperationResultCode RetryOperation(const std::function<OperationResultCode()>& operation, RetryWakeUp& wakeUp,
                                   int32_t delaySeconds, int32_t retryCount)
{
    for (;;) {
        const OperationResultCode result = operation();
        // Once woken for good the operation has had its one more try (where its cancel token
        // answers): waiting again would only spin.
        if (result != OperationInterrupted || retryCount == 0 || wakeUp.IsNotified())
            return result;
        wakeUp.WaitFor(delaySeconds);
        if (retryCount > 0)
            --retryCount;
    }
}

}  // namespace DraveneCommon
