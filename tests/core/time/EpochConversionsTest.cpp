#include <gtest/gtest.h>

#include "core/time/EpochConversions.h"

using namespace Utilities;

namespace {

uint64_t Ticks(const DVFileTime& ft)
{
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

DVFileTime FromTicks(uint64_t ticks)
{
    return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

}  // namespace

TEST(EpochConversions, FileTimeBothWaysAcross2038)
{
    EXPECT_EQ(FileTimeToUnix(FromTicks(11644473600ULL * 10000000ULL)), 0);
    struct Case {
        int64_t seconds;
        uint64_t ticks;
    } cases[] = {
        {0, 116444736000000000ULL},
        {1420470245, 130649438450000000ULL},            // 2015-01-05 15:04:05
        {2147483648LL, 137919572480000000ULL},          // one second past the 32-bit limit
        {4102444800LL, 157469184000000000ULL},          // 2100-01-01
        {-kSecondsFrom1601To1970, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ticks(UnixToFileTime(c.seconds)), c.ticks) << c.seconds;
        EXPECT_EQ(FileTimeToUnix(FromTicks(c.ticks)), c.seconds) << c.seconds;
    }
    // Outside the FILETIME range the result is clamped, never wrapped.
    EXPECT_EQ(Ticks(UnixToFileTime(-kSecondsFrom1601To1970 - 1)), 0u);
    EXPECT_EQ(Ticks(UnixToFileTime(INT64_MAX)), UINT64_MAX);
}

TEST(EpochConversions, MinutesSince1601AndMacSeconds)
{
    EXPECT_EQ(UnixToMinutesSince1601(0), 11644473600LL / 60);
    EXPECT_EQ(MinutesValueSince1601ToUnix(static_cast<uint32_t>(11644473600LL / 60)), 0);
    uint32_t minutes = static_cast<uint32_t>(11644473600LL / 60) + 1;
    EXPECT_EQ(MinutesSince1601ToUnix(minutes), 60);
    uint32_t largest = UINT32_MAX;  // 9766-12-31: the product needs 64 bits
    EXPECT_EQ(MinutesSince1601ToUnix(largest), int64_t(UINT32_MAX) * 60 - 11644473600LL);
    EXPECT_EQ(UnixToMinutesSince1601(59), 11644473600LL / 60);
    int64_t mac = 2082844800;
    EXPECT_EQ(MacTimeToUnix(mac), 0);
}
