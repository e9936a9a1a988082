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

}  // namespace DraveneCommon
