// The named fault points the real program's tests arm: each fires once, for its own point only.
#include "core/threads/TestFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

TEST(TestFaults, AnArmedPointFiresOnceForItsOwnPointOnly)
{
    EXPECT_NO_THROW(DraveneCommon::ThrowIfTestFaultArmed("unit run"));
    EXPECT_FALSE(DraveneCommon::IsTestFaultArmed("unit run"));
    DraveneCommon::ArmTestFault("unit run");
    EXPECT_TRUE(DraveneCommon::IsTestFaultArmed("unit run"));
    EXPECT_NO_THROW(DraveneCommon::ThrowIfTestFaultArmed("other run"));
    EXPECT_FALSE(DraveneCommon::HoldIfTestFaultArmed("other run", [] { return true; }));
    try {
        DraveneCommon::ThrowIfTestFaultArmed("unit run");
        ADD_FAILURE() << "the armed point did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "test fault at unit run");
    }
    EXPECT_FALSE(DraveneCommon::IsTestFaultArmed("unit run"));
    EXPECT_NO_THROW(DraveneCommon::ThrowIfTestFaultArmed("unit run"));
}

// The caller stays held while it is told "not yet", however often it asks, and goes on at the
// first "released".
TEST(TestFaults, AHeldCallerGoesOnOnceReleased)
{
    EXPECT_FALSE(DraveneCommon::HoldIfTestFaultArmed("unit hold", [] { return false; }));
    DraveneCommon::ArmTestFault("unit hold");
    std::atomic<bool> released {false};
    std::atomic<int> asked {0};
    std::atomic<bool> returned {false};
    std::atomic<bool> held {false};
    std::thread caller([&] {
        held = DraveneCommon::HoldIfTestFaultArmed("unit hold", [&] {
            ++asked;
            return released.load();
        });
        returned = true;
    });
    // Bounded, so that a hold that never asks fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (asked.load() < 3 && !returned.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GE(asked.load(), 3) << "the held caller stopped asking";
    EXPECT_FALSE(returned.load()) << "the caller went on before it was released";
    EXPECT_FALSE(DraveneCommon::IsTestFaultArmed("unit hold"));
    released = true;
    caller.join();
    EXPECT_TRUE(held.load());
    EXPECT_FALSE(DraveneCommon::HoldIfTestFaultArmed("unit hold", [] { return false; }));
}
