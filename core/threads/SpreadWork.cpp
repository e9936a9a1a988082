/*
 * Hands out indexes through one atomic counter, which the calling thread and its helpers draw from
 * until it reaches count. Helpers use this call's locals by reference, so they are joined before
 * any failure is rethrown.
 */
#include "core/threads/SpreadWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace DraveneCommon {

void SpreadWork(size_t count, size_t maximumThreads, size_t minimumShare,
                const std::function<void(size_t)>& work)
{
    const size_t share = std::max<size_t>(minimumShare, 1);
    // With count 10, share 4 and maximum 8, 10 / 4 gives 2 threads; a count of 0 still gives 1,
    // the caller alone.
    const size_t threads = std::clamp<size_t>(count / share, 1, std::max<size_t>(maximumThreads, 1));
    std::atomic<size_t> next {0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto serve = [&] {
        for (size_t index = next++; index < count; index = next++) {
            try {
                work(index);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t started = 1; started < threads; ++started)
        helpers.emplace_back(serve);
    serve();
    for (auto& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace DraveneCommon
