// The pause between attempts of remote operations that are worth repeating. It is an
// interruption point of the calling thread; tests replace it so retries cost no time.
#pragma once

#include <chrono>
#include <functional>

namespace DVFileSystem {

using RetryWaitFunction = std::function<void(std::chrono::milliseconds)>;

void RetryWait(std::chrono::milliseconds duration);

// An empty function restores the real pause. Returns the function that was in place.
RetryWaitFunction SetRetryWaitFunction(RetryWaitFunction wait);

}  // namespace DVFileSystem
