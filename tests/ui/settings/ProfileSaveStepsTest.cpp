// Saving a profile's settings: locks released when a step throws, and the outcome of relocating
// several stores.
#include "ui/settings/ProfileSaveSteps.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace VMRAppCommon;

// Counts lock and unlock calls as the profile would see them.
struct LockCounts {
    int operations = 0;
    int profile = 0;
    void LockOperations(bool stop)
    {
        EXPECT_TRUE(stop);
        ++operations;
    }
    void UnlockOperations() { --operations; }
    void LockProfile(bool interrupt)
    {
        EXPECT_TRUE(interrupt);
        ++profile;
    }
    void UnlockProfile() { --profile; }
};

TEST(ProfileSaveSteps, AThrowingStepLeavesNoLockHeld)
{
    LockCounts counts;
    try {
        OperationsLockGuard operations(counts);
        ProfileLockGuard profile(counts);
        EXPECT_EQ(counts.operations, 1);
        EXPECT_EQ(counts.profile, 1);
        throw std::runtime_error("relocation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(counts.operations, 0);
    EXPECT_EQ(counts.profile, 0);
}

TEST(ProfileSaveSteps, RelocationKeepsTheWorstResult)
{
    const struct {
        std::vector<int> results;
        // How many stores are handled before the loop ends.
        size_t handled;
        int result;
        const char* message;
    } rows[] = {
        {{0, 0}, 2, 0, ""},
        // A partial mount is not lost to a later clean relocation.
        {{3, 0}, 2, 3, kPartialMountMessage},
        {{0, 3}, 2, 3, kPartialMountMessage},
        {{3}, 1, 3, kPartialMountMessage},
        {{1, 0}, 1, 1, ""},
        {{3, 1}, 2, 1, ""},
        {{2, 0}, 1, 2, kMountFailedMessage},
        {{3, 5, 0}, 2, 5, kMountFailedMessage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.results));
        RelocationTally tally;
        size_t handled = 0;
        for (int result : row.results) {
            ++handled;
            if (!tally.Add(result))
                break;
        }
        EXPECT_EQ(handled, row.handled);
        EXPECT_EQ(tally.Result(), row.result);
        EXPECT_EQ(tally.Message(), row.message);
    }
}

TEST(ProfileSaveSteps, APartialMountIsReportedAfterTheOtherChangesAreWritten)
{
    EXPECT_EQ(CombineSaveResult(0, 0), 0);
    EXPECT_EQ(CombineSaveResult(3, 0), 3);
    // A refused rename decides the outcome.
    EXPECT_EQ(CombineSaveResult(3, 2), 2);
    EXPECT_EQ(CombineSaveResult(0, 2), 2);
}

}  // namespace
