#include <gtest/gtest.h>

#include "core/text/StringConversions.h"
#include "core/timer/ScheduleSpec.h"

using namespace DraveneMIMEEngineCommon;

TEST(ScheduleSpec, ParsesTheStoredTextForm)
{
    struct Case {
        std::string text;
        int flags, kind, seconds, weekdays;
        std::string id;
    };
    const Case cases[] = {
        {"00030000859800", 0, 3, 34200, 0, ""},
        {"abc|00050000001E00|x", 0, 5, 30, 0, "abc"},  // parts after the second are ignored
        {"0002", 0, 2, 0, 0, ""},                      // unread fields keep their defaults
        {"", 1, 0, 0, 0, ""},
        {"id-1|0104000079E022", 1, 4, 31200, 0x22, "id-1"},
        {"|01020000003C00", 1, 2, 60, 0, ""},
        {"zz", 1, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        ScheduleSpec spec = ParseScheduleSpec(c.text);
        EXPECT_EQ(spec.flags, c.flags) << c.text;
        EXPECT_EQ(spec.kind, c.kind) << c.text;
        EXPECT_EQ(spec.seconds, c.seconds) << c.text;
        EXPECT_EQ(spec.weekdays, c.weekdays) << c.text;
        EXPECT_EQ(spec.id, c.id) << c.text;
    }
}

TEST(ScheduleSpec, FormatsWithAndWithoutIdAndRoundTrips)
{
    ScheduleSpec daily = ParseScheduleSpec("00030000859800");
    EXPECT_EQ(FormatScheduleSpec(daily, false), "00030000859800");
    EXPECT_EQ(FormatScheduleSpec(daily, true), "|00030000859800");

    ScheduleSpec weekly;
    weekly.flags = 0;
    weekly.kind = ScheduleWeekly;
    weekly.seconds = 8 * 3600;
    weekly.weekdays = 0x22;
    weekly.id = std::string(600, 'k');  // longer than any fixed buffer the text might go through
    std::string text = FormatScheduleSpec(weekly, true);
    EXPECT_EQ(text, weekly.id + "|00040000708022");
    ScheduleSpec back = ParseScheduleSpec(text);
    EXPECT_EQ(back.id, weekly.id);
    EXPECT_EQ(back.seconds, weekly.seconds);
    EXPECT_EQ(back.weekdays, weekly.weekdays);

    ScheduleSpec negative;
    negative.kind = ScheduleInterval;
    negative.seconds = -1;
    EXPECT_EQ(FormatScheduleSpec(negative, false), "0102FFFFFFFF00");
    EXPECT_EQ(ParseScheduleSpec("0102FFFFFFFF00").seconds, -1);
}

TEST(ScheduleSpec, DescribesSchedulesInEnglish)
{
    auto spec = [](int kind, int seconds, int weekdays = 0) {
        ScheduleSpec s;
        s.kind = static_cast<uint8_t>(kind);
        s.seconds = seconds;
        s.weekdays = static_cast<uint8_t>(weekdays);
        return s;
    };
    struct Case {
        ScheduleSpec spec;
        std::string text;
    };
    const Case cases[] = {
        {spec(2, 5400), "Every 1 Hours and 30 Minutes."},
        {spec(2, 7200), "Every 2 Hours."},
        {spec(2, 1800), "Every 30 Minutes."},
        {spec(2, 30), "Every ."},
        {spec(3, 13 * 3600 + 5 * 60), "Daily at  1:05 PM."},
        {spec(3, 12 * 3600), "Daily at 12:00 PM."},
        {spec(3, 15 * 60), "Daily at  0:15 AM."},
        {spec(4, 8 * 3600, 0x22), "Weekly on Mon, Fri at  8:00 AM."},
        {spec(4, 8 * 3600, 0), "Weekly on  at  8:00 AM."},
        {spec(4, 23 * 3600 + 59 * 60, 0x7F), "Weekly on Sun, Mon, Tue, Wed, Thu, Fri, Sat at 11:59 PM."},
        {spec(0, 0), "Automatically"},
        {spec(1, 0), "Manually."},
        {spec(5, 30), ""},
        {spec(9, 30), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DraveneStringUtilities::WideToUTF8(DescribeSchedule(c.spec)), c.text);
}
