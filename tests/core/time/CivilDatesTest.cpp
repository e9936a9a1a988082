#include "core/time/CivilDates.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace Utilities;

bool Same(const CivilDate& a, const CivilDate& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The fast forms answer as the general ones on every day of four millennia around the present
// (each date there and back), at both ends of their range, and on days spread over all of it.
TEST(CivilDates, FastFormsAnswerAsTheGeneralOnes)
{
    for (int64_t days = -600000; days <= 1200000; ++days) {
        const CivilDate date = CivilDateFromDays(days);
        ASSERT_TRUE(Same(date, CivilDateFromDaysAnyDay(days))) << days;
        ASSERT_EQ(CivilDaysFromDate(date.year, date.month, date.day), days) << date.year << "-" << date.month;
    }
    const int64_t edges[] = {civil::kFirstFastDay, civil::kLastFastDay};
    for (const int64_t edge : edges)
        for (int64_t days = edge - 400; days <= edge + 400; ++days) {
            const CivilDate date = CivilDateFromDays(days);
            ASSERT_TRUE(Same(date, CivilDateFromDaysAnyDay(days))) << days;
            ASSERT_EQ(CivilDaysFromDate(date.year, date.month, date.day), days) << days;
        }
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const uint64_t span = static_cast<uint64_t>(civil::kLastFastDay - civil::kFirstFastDay) + 1;
    for (int k = 0; k < 200000; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const int64_t days = civil::kFirstFastDay + static_cast<int64_t>((state >> 16) % span);
        const CivilDate date = CivilDateFromDays(days);
        ASSERT_TRUE(Same(date, CivilDateFromDaysAnyDay(days))) << days;
        ASSERT_EQ(CivilDaysFromDate(date.year, date.month, date.day), days) << days;
    }
}

// Fields outside their ranges, and years outside the fast range, go on as the general form reads
// them: date arithmetic hands over a day past the month's end or a month of 0 or 13.
TEST(CivilDates, FieldsOutsideTheirRangesReadAsBefore)
{
    const int64_t years[] = {civil::kFirstFastYear - 1, civil::kFirstFastYear, -1, 0, 1600, 1969, 2000, 2100,
                             9999, civil::kLastFastYear, civil::kLastFastYear + 1};
    const int64_t months[] = {-13, -1, 0, 1, 2, 3, 12, 13, 25};
    const int64_t days[] = {-400, -1, 0, 1, 28, 29, 31, 32, 60, 400};
    for (const int64_t year : years)
        for (const int64_t month : months)
            for (const int64_t day : days)
                EXPECT_EQ(CivilDaysFromDate(year, month, day), CivilDaysFromDateAnyYear(year, month, day))
                    << year << " " << month << " " << day;
    EXPECT_TRUE(Same(CivilDateFromDays(civil::kLastFastDay + 1), CivilDateFromDaysAnyDay(civil::kLastFastDay + 1)));
    EXPECT_TRUE(Same(CivilDateFromDays(INT64_C(-100000000000)), CivilDateFromDaysAnyDay(INT64_C(-100000000000))));
}

}  // namespace
