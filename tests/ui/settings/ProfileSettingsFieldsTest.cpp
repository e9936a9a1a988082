// The schedule and source clean-up sections of the profile settings window: stored schedules to
// the window's fields and back, the weekly schedule without a day, and the clean-up filter with
// day counts, dates of the user's locale and stored dates that no longer read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/time/UserLocaleDates.h"
#include "core/time/ZoneArithmetic.h"
#include "ui/settings/ProfileScheduleFields.h"
#include "ui/settings/SourceCleanupFields.h"

namespace {

using DraveneMIMEEngineCommon::ScheduleSpec;
using namespace VMRAppCommon;

ScheduleSpec Spec(uint8_t kind, int32_t seconds, uint8_t weekdays = 0)
{
    ScheduleSpec spec;
    spec.kind = kind;
    spec.seconds = seconds;
    spec.weekdays = weekdays;
    return spec;
}

TEST(ProfileScheduleFields, StoredKindsToFieldsAndBack)
{
    const struct {
        ScheduleSpec stored;
        int backupSchedule, recurringMode, interval, time, days;
        // What saving the fields unchanged writes.
        uint8_t kind;
        int32_t seconds;
        uint8_t weekdays;
    } rows[] = {
        {Spec(0, 0), 0, 0, 0, 0, 0, 0, 0, 0},
        {Spec(1, 0), 1, 0, 0, 0, 0, 1, 0, 0},
        // Seconds below a minute truncate; an interval of 0 minutes is stored as one minute.
        {Spec(2, 3599), 2, 0, 59, 0, 0, 2, 3540, 0},
        {Spec(2, 30), 2, 0, 0, 0, 0, 2, 60, 0},
        {Spec(3, 77459), 2, 1, 0, 1290, 0, 3, 77400, 0},
        {Spec(4, 77400, 0x22), 2, 2, 0, 1290, 0x22, 4, 77400, 0x22},
        {Spec(4, 0, 0xFF), 2, 2, 0, 0, 0xFF, 4, 0, 0xFF},
        // A kind the window does not edit opens as automatic.
        {Spec(5, 600), 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.stored.kind) * 1000000 + row.stored.seconds);
        const auto fields = ScheduleFieldsFrom(0, &row.stored);
        EXPECT_EQ(fields.backupSchedule, row.backupSchedule);
        EXPECT_EQ(fields.recurringMode, row.recurringMode);
        EXPECT_EQ(fields.scheduleInterval, row.interval);
        EXPECT_EQ(fields.scheduleTime, row.time);
        EXPECT_EQ(fields.scheduleDays, row.days);
        const auto spec = ScheduleSpecFrom(fields);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->kind, row.kind);
        EXPECT_EQ(spec->seconds, row.seconds);
        EXPECT_EQ(spec->weekdays, row.weekdays);
        EXPECT_EQ(spec->flags, 1);
    }
}

TEST(ProfileScheduleFields, ImportsAndArchivesHaveNoScheduleAndANewBackupIsAutomatic)
{
    const auto weekly = Spec(4, 600, 1);
    for (int type : {1, 2}) {
        const auto fields = ScheduleFieldsFrom(type, &weekly);
        EXPECT_EQ(fields.backupSchedule, -1);
        EXPECT_EQ(ScheduleSpecFrom(fields), nullptr);
    }
    const auto fresh = ScheduleFieldsFrom(0, nullptr);
    EXPECT_EQ(fresh.backupSchedule, 0);
    EXPECT_EQ(ScheduleSpecFrom(fresh)->kind, 0);

    ProfileScheduleFields odd;
    odd.backupSchedule = 2;
    odd.recurringMode = 7;
    odd.scheduleInterval = 30;
    const auto spec = ScheduleSpecFrom(odd);
    EXPECT_EQ(spec->kind, 2);
    EXPECT_EQ(spec->seconds, 0);
    // Only the low eight bits of the mask are kept.
    odd.recurringMode = 2;
    odd.scheduleDays = 0x1FF;
    EXPECT_EQ(ScheduleSpecFrom(odd)->weekdays, 0xFF);
}

TEST(ProfileScheduleFields, AWeeklyScheduleNeedsADay)
{
    ProfileScheduleFields weekly;
    weekly.backupSchedule = 2;
    weekly.recurringMode = 2;
    EXPECT_TRUE(IsWeeklyWithoutDays(weekly));
    // The bit above Saturday is no day.
    weekly.scheduleDays = 0x80;
    EXPECT_TRUE(IsWeeklyWithoutDays(weekly));
    weekly.scheduleDays = 0x40;
    EXPECT_FALSE(IsWeeklyWithoutDays(weekly));
    ProfileScheduleFields daily = weekly;
    daily.recurringMode = 1;
    daily.scheduleDays = 0;
    EXPECT_FALSE(IsWeeklyWithoutDays(daily));
    EXPECT_STREQ(kNoWeekdayMessage, "Please select at least one day for the weekly backup.");
}

constexpr int64_t kNow = 1772668800;  // 2026-03-05 00:00:00 UTC
constexpr int64_t kMarch3 = 1772539200;  // 2026-03-03 12:00:00 UTC

TEST(SourceCleanupFields, StoredFiltersToTheSection)
{
    const auto notOffered = ReadSourceCleanup(false, 0, {{"before", "-30"}}, kNow);
    EXPECT_EQ(notOffered.mode, -1);
    EXPECT_TRUE(SourceCleanupFilter(notOffered).empty());

    const int64_t yearAgo = Utilities::StartOfDay(kNow - 31536000, nullptr);
    const struct {
        int result;
        CleanupFilter filter;
        int mode, days;
    } rows[] = {
        {0, {}, 0, 365},
        {0, {{"before", "-30"}}, 1, 30},
        {0, {{"before", "+0"}}, 1, 0},
        {0, {{"before", "12"}}, 1, -12},
        {0, {{"after", "-30"}}, 0, 365},
        {0, {{"before", "-30"}, {"before", "-40"}}, 0, 365},
        {2, {{"before", "-30"}}, 0, 365},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.filter.empty() ? std::string("none") : row.filter.front().second);
        const auto fields = ReadSourceCleanup(true, row.result, row.filter, kNow);
        EXPECT_EQ(fields.mode, row.mode);
        EXPECT_EQ(fields.days, row.days);
        EXPECT_EQ(fields.date, yearAgo);
    }
    SourceCleanupFields days;
    days.mode = 1;
    days.days = 365;
    EXPECT_EQ(SourceCleanupFilter(days), (CleanupFilter {{"before", "-365"}}));
    days.mode = 0;
    EXPECT_TRUE(SourceCleanupFilter(days).empty());
}

// In a process of its own the user's date format is the one the locale names: the formatter
// is fixed on first use.
void CheckDatesInLocale(const char* locale, char separator)
{
    setenv("LC_ALL", locale, 1);
    const std::string written = Utilities::FormatUserLocaleDate(kMarch3);
    // "3/3/26" and "03.03.26": the locale's own short form.
    if (written.find(separator) == std::string::npos)
        std::exit(3);
    const auto fields = ReadSourceCleanup(true, 0, {{"before", written}}, kNow);
    if (fields.mode != 2 || !fields.keptText.empty())
        std::exit(4);
    if (Utilities::StartOfDay(fields.date, nullptr) != Utilities::StartOfDay(kMarch3, nullptr))
        std::exit(5);
    if (SourceCleanupFilter(fields) != CleanupFilter {{"before", written}})
        std::exit(6);
    std::exit(0);
}

TEST(SourceCleanupFields, DatesOfTheUserLocaleRoundTrip)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckDatesInLocale("en_US.UTF-8", '/'), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(CheckDatesInLocale("de_DE.UTF-8", '.'), testing::ExitedWithCode(0), "");
}

TEST(SourceCleanupFields, AStoredDateThatDoesNotReadIsKeptAsItStands)
{
    // A date of another locale's format, or no date at all, opens at the start of the time count
    // but is written back unchanged: a save must not turn it into a clean-up before 1970.
    for (const char* stored : {"abc", "3. März 2026"}) {
        SCOPED_TRACE(stored);
        auto fields = ReadSourceCleanup(true, 0, {{"before", stored}}, kNow);
        EXPECT_EQ(fields.mode, 2);
        EXPECT_EQ(fields.date, 0);
        EXPECT_EQ(fields.keptText, stored);
        EXPECT_EQ(SourceCleanupFilter(fields), (CleanupFilter {{"before", stored}}));
        // Once the user picks a date, that date is written.
        fields.keptText.clear();
        fields.date = kMarch3;
        EXPECT_EQ(SourceCleanupFilter(fields), (CleanupFilter {{"before", Utilities::FormatUserLocaleDateFixed(kMarch3)}}));
    }
}

TEST(SourceCleanupFields, ACutOffOnANearDayIsWrittenAsADate)
{
    // The user's date style names today, yesterday and tomorrow in words; stored so, the cut-off
    // would move with every day the clean-up runs.
    const int64_t now = time(nullptr);
    for (int64_t offset : {-86400, 0, 86400}) {
        SourceCleanupFields fields;
        fields.mode = 2;
        fields.date = now + offset;
        const auto filter = SourceCleanupFilter(fields);
        ASSERT_EQ(filter.size(), 1u);
        const std::string& written = filter.front().second;
        EXPECT_NE(written.find_first_of("0123456789"), std::string::npos) << written;
        const auto read = ReadSourceCleanup(true, 0, filter, now);
        EXPECT_EQ(read.mode, 2);
        EXPECT_TRUE(read.keptText.empty());
        EXPECT_EQ(Utilities::StartOfDay(read.date, nullptr), Utilities::StartOfDay(fields.date, nullptr)) << written;
    }
}

}  // namespace
