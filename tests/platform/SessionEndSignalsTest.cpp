#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SessionEndSignals.h"

using namespace DVPlatform;

// The handler is process-wide: one test sends the host's requests in turn. The first reaches the
// program on a thread of its own; the later ones neither reach it again nor end this process.
TEST(SessionEndSignals, TheFirstRequestIsHandedOverOnceAndLaterOnesChangeNothing)
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<int> requests;
    std::thread::id requestThread;
    ASSERT_TRUE(InstallSessionEndHandler([&](int signal) {
        std::lock_guard<std::mutex> hold(lock);
        requests.push_back(signal);
        requestThread = std::this_thread::get_id();
        arrived.notify_all();
    }));
    // A second installation keeps the first.
    ASSERT_TRUE(InstallSessionEndHandler([](int) { ADD_FAILURE() << "the second installation took over"; }));

    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(arrived.wait_for(hold, std::chrono::seconds(20), [&] { return !requests.empty(); }));
        EXPECT_EQ(requests, std::vector<int>{SIGTERM});
        EXPECT_NE(requestThread, std::this_thread::get_id());
    }
    for (int later : {SIGINT, SIGHUP, SIGTERM})
        ASSERT_EQ(kill(getpid(), later), 0);
    // Still here: none of them took the host's default (ending the process).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(requests, std::vector<int>{SIGTERM});
}
