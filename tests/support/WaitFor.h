// Polling a state another thread or process settles, for a bounded time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace VelmoorTest {

// True as soon as the condition holds; false when it still does not after the limit.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace VelmoorTest
