// Repeats operations that answer "interrupted, try again later".
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/types/OperationResultCode.h"

namespace DraveneCommon {

// Runs the operation until it answers something other than OperationInterrupted or the retries
// are used up (a negative count retries without limit), waiting delaySeconds between attempts.
// Notifying wakeUp from any thread cuts a wait short; the wait holds no lock of the caller's.
// Returns the operation's last result. An empty operation throws std::bad_function_call.
OperationResultCode RetryOperation(const std::function<OperationResultCode()>& operation,
                                   std::condition_variable_any& wakeUp, int32_t delaySeconds,
                                   int32_t retryCount);

// The wake-up of a run that ends its waits for good (a stop or pause): once notified, every wait
// on it returns at once, also one that only begins after the notification.
class RetryWakeUp {
public:
    void Notify();
    bool IsNotified();
    // Waits up to the given seconds unless notified.
    void WaitFor(int32_t seconds);

private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool notified_ = false;
};

// RetryOperation whose waits a notification that came before them does not miss. After the
// notification the operation runs once more and its answer is returned, even 4.
OperationResultCode RetryOperation(const std::function<OperationResultCode()>& operation, RetryWakeUp& wakeUp,
                                   int32_t delaySeconds, int32_t retryCount);

}  // namespace DraveneCommon
