// Repeats operations that answer "interrupted, try again later".
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>

#include "core/types/OperationResultCode.h"

namespace DraveneCommon {

// Runs the operation until it answers something other than OperationInterrupted or the retries
// are used up (a negative count retries without limit), waiting delaySeconds between attempts.
// Notifying wakeUp from any thread cuts a wait short; the wait holds no lock of the caller's.
// Returns the operation's last result. An empty operation throws std::bad_function_call.
OperationResultCode RetryOperation(const std::function<OperationResultCode()>& operation,
                                   std::condition_variable_any& wakeUp, int32_t delaySeconds,
                                   int32_t retryCount);

}  // namespace DraveneCommon
