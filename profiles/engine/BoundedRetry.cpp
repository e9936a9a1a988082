#include "profiles/engine/BoundedRetry.h"

#include <chrono>
#include <thread>

#include "core/types/OperationResultCode.h"

namespace VMRAppCommon {

int RetryWhileUnavailable(const std::function<int()>& operation, int32_t delaySeconds, int32_t retries,
                          const std::function<bool()>& stopped)
{
    using Clock = std::chrono::steady_clock;
    int result = operation();
    for (int32_t attempt = 0; attempt < retries && result == DraveneCommon::OperationInterrupted; ++attempt) {
        const auto until = Clock::now() + std::chrono::seconds(delaySeconds > 0 ? delaySeconds : 0);
        while (Clock::now() < until) {
            if (stopped && stopped())
                return result;
            std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), until - Clock::now()));
        }
        if (stopped && stopped())
            return result;
        result = operation();
    }
    return result;
}

}  // namespace VMRAppCommon
