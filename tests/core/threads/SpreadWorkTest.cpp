#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/threads/SpreadWork.h"

using DraveneCommon::SpreadWork;

namespace {

struct Spread {
    size_t count, maximumThreads, minimumShare, threads;
};

TEST(SpreadWork, EveryIndexRunsOnceOnAsManyThreadsAsTheShareAllows)
{
    const std::vector<Spread> cases = {
        {0, 4, 8, 1}, {1, 4, 8, 1}, {15, 4, 8, 1}, {16, 4, 8, 2}, {100, 4, 8, 4}, {100, 0, 0, 1}, {3, 8, 0, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> runs(c.count);
        std::mutex lock;
        std::condition_variable arrived;
        std::set<std::thread::id> threads;
        SpreadWork(c.count, c.maximumThreads, c.minimumShare, [&](size_t index) {
            ++runs[index];
            // Each piece waits until the expected threads have all taken one, so that a missing
            // thread shows however slowly the machine starts them.
            std::unique_lock<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
            arrived.notify_all();
            arrived.wait_for(hold, std::chrono::seconds(5), [&] { return threads.size() >= c.threads; });
        });
        for (size_t index = 0; index < c.count; ++index)
            EXPECT_EQ(runs[index].load(), 1) << c.count << " at " << index;
        EXPECT_EQ(threads.size(), c.count == 0 ? 0 : c.threads) << c.count;
    }
}

TEST(SpreadWork, APieceThatThrowsStopsNoOtherAndIsRethrownAtTheEnd)
{
    std::atomic<int> runs {0};
    EXPECT_THROW(SpreadWork(40, 4, 4,
                            [&](size_t index) {
                                ++runs;
                                if (index % 10 == 3)
                                    throw std::runtime_error("piece failed");
                            }),
                 std::runtime_error);
    EXPECT_EQ(runs.load(), 40);
}

}  // namespace
