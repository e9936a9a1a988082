#include "core/time/ZoneArithmetic.h"

#include <gtest/gtest.h>

#include "tests/core/time/ZoneFixture.h"

namespace {

// The local midnights of the seven days up to a moment, in Berlin around both of its changes.
TEST(DayStarts, EachDayStartsAtItsOwnMidnightAcrossAClockChange)
{
    VelmoorTest::DefaultZone berlin("Europe/Berlin");
    struct Case {
        int64_t now;
        std::vector<int64_t> starts;
        std::vector<int64_t> ends;  // each day's next midnight
    };
    const Case cases[] = {
        // 1 April 2026, 12:00; the clocks went forward on 29 March (a 23-hour day).
        {1775037600,
         {1774479600, 1774566000, 1774652400, 1774738800, 1774821600, 1774908000, 1774994400},
         {1774566000, 1774652400, 1774738800, 1774821600, 1774908000, 1774994400, 1775080800}},
        // 28 October 2026, 12:00; the clocks went back on 25 October (a 25-hour day).
        {1793185200,
         {1792620000, 1792706400, 1792792800, 1792879200, 1792969200, 1793055600, 1793142000},
         {1792706400, 1792792800, 1792879200, 1792969200, 1793055600, 1793142000, 1793228400}},
        // Just after and just before midnight of the last day.
        {1774994400, {1774393200, 1774479600, 1774566000, 1774652400, 1774738800, 1774821600, 1774908000, 1774994400}, {}},
    };
    for (const Case& c : cases) {
        const int days = static_cast<int>(c.starts.size());
        EXPECT_EQ(Utilities::LastDayStarts(c.now, days, nullptr), c.starts) << c.now;
        EXPECT_EQ(Utilities::LastDayStarts(c.starts.back() + 86399, days, nullptr).back(),
                  c.starts.back());
        for (size_t at = 0; at < c.ends.size(); ++at)
            EXPECT_EQ(Utilities::NextDayStart(c.starts[at], nullptr), c.ends[at]) << c.starts[at];
    }
    EXPECT_TRUE(Utilities::LastDayStarts(1775037600, 0, nullptr).empty());
    // One zone given explicitly, the default left alone.
    auto tokyo = VelmoorTest::Zone("Asia/Tokyo");
    EXPECT_EQ(Utilities::LastDayStarts(1775037600, 1, tokyo.get()), std::vector<int64_t> {1774969200});
}

}  // namespace
