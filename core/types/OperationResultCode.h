// The result scale that opening, syncing, converting and task operations report.
#pragma once

#include <cstdint>

namespace DraveneCommon {

enum OperationResultCode : int32_t {
    OperationSuccess = 0,
    // Also a stop that waits for the user's intervention.
    OperationCancelled = 1,
    OperationFailed = 2,
    // Done, but for example some folders were unreadable.
    OperationDoneWithWarnings = 3,
    // Try again later; RetryOperation repeats operations that answer this.
    OperationInterrupted = 4,
    // Authentication failed, or an encrypted store has no key available.
    OperationSecurityError = 5,
};

}  // namespace DraveneCommon
