// The named fault points the real program's tests arm: each fires once, for its own point only.
#include "core/threads/TestFaults.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(TestFaults, AHeldCallerGoesOnOnceReleased)
{
    EXPECT_FALSE(DraveneCommon::HoldIfTestFaultArmed("unit hold", [] { return false; }));
    DraveneCommon::ArmTestFault("unit hold");
    std::atomic<bool> released {false};
    std::atomic<bool> held {false};
    std::thread caller(
        [&] { held = DraveneCommon::HoldIfTestFaultArmed("unit hold", [&] { return released.load(); }); });
    released = true;
    caller.join();
    EXPECT_TRUE(held.load());
    EXPECT_FALSE(DraveneCommon::HoldIfTestFaultArmed("unit hold", [] { return false; }));
}
