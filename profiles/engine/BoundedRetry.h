// Retrying an operation that answers "not available now" (4) a bounded number of times, with
// waits that a stop ends at once. The profile's locks are held meanwhile, so an unplugged drive
// must not keep them for ever.
#pragma once

#include <cstdint>
#include <functional>

namespace VMRAppCommon {

// Runs the operation; while it answers 4 and retries remain, waits `delaySeconds` (checking
// `stopped` at least every 50 ms) and runs it again. A stop ends the waits: the last answer is
// returned then, as it is once the retries are used up.
int RetryWhileUnavailable(const std::function<int()>& operation, int32_t delaySeconds, int32_t retries,
                          const std::function<bool()>& stopped);

}  // namespace VMRAppCommon
