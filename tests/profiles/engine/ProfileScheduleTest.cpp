#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/timer/TimerScheduler.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/core/timer/FakeTimerClock.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"

using namespace ProfileEngineTest;

namespace ProfileScheduleCases {

ScheduleSpec MakeSpec(uint8_t kind, int32_t seconds, const std::string& id, uint8_t weekdays = 0)
{
    ScheduleSpec spec;
    spec.kind = kind;
    spec.seconds = seconds;
    spec.id = id;
    spec.weekdays = weekdays;
    return spec;
}

// The scheduler over a clock that stands still, in a zone with a clock change, with one idle
// schedule that keeps the timer loop in its ticking waits.
class ProfileScheduleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? zone : "";
        hadZone_ = zone != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        Restart(Local(2026, 3, 27, 12, 0));
    }
    void TearDown() override
    {
        ShutdownTimerScheduler();
        StartTimerScheduler(SystemTimerClock(), 15);
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    void Restart(int64_t start)
    {
        ShutdownTimerScheduler();
        clock_ = std::make_shared<VelmoorTest::FakeTimerClock>(start);
        StartTimerScheduler(clock_, 15);
        keeper_ = std::make_shared<DVFuncInvocation>([] {});
        TimerScheduleRegister(MakeSpec(ScheduleInterval, 1'000'000, "keeper"), keeper_);
        ASSERT_TRUE(clock_->WaitUntilParked());
    }

    static int64_t Local(int year, int month, int day, int hour, int minute)
    {
        std::tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&tm));
    }

    // One timer pass at the time; returns the profile's runs once the queue is idle again.
    size_t RunsAfterPass(TestProfile& profile, int64_t at)
    {
        EXPECT_TRUE(clock_->PassAt(at));
        EXPECT_TRUE(WaitUntil([] { return ProfileSyncQueue().PendingCount() == 0; }));
        return profile.RunFlags().size();
    }

    std::shared_ptr<VelmoorTest::FakeTimerClock> clock_;
    std::shared_ptr<DVFuncInvocation> keeper_;
    std::string savedZone_;
    bool hadZone_ = false;
};

}  // namespace ProfileScheduleCases

using ProfileScheduleCases::MakeSpec;
using ProfileScheduleCases::ProfileScheduleTest;

TEST_F(ProfileScheduleTest, TheSameScheduleUnderAnotherIdChangesNothing)
{
    VelmoorTest::TempDir dir;
    auto profile = MakeProfile(dir, ProfileKindBackup, {});
    ASSERT_EQ(profile->Initialize(), 0);
    // No schedule means automatic already.
    profile->UpdateSchedule(MakeSpec(ScheduleAutomatic, 0, ""));
    EXPECT_EQ(profile->scheduleWrites.load(), 0);

    profile->UpdateSchedule(MakeSpec(ScheduleInterval, 3600, "first"));
    EXPECT_TRUE(IsTimerScheduleRegistered("first"));
    auto* invoker = profile->ScheduleInvoker();
    profile->UpdateSchedule(MakeSpec(ScheduleInterval, 3600, "second"));
    EXPECT_EQ(profile->scheduleWrites.load(), 1);
    EXPECT_EQ(profile->ScheduleInvoker(), invoker);
    EXPECT_TRUE(IsTimerScheduleRegistered("first"));
    EXPECT_FALSE(IsTimerScheduleRegistered("second"));
    EXPECT_EQ(profile->GetSchedule()->id, "first");

    // Another interval replaces the registration; a schedule without an id gets one.
    profile->UpdateSchedule(MakeSpec(ScheduleInterval, 7200, ""));
    EXPECT_FALSE(IsTimerScheduleRegistered("first"));
    const std::string id = profile->GetSchedule()->id;
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(IsTimerScheduleRegistered(id));
    profile->Terminate();
    EXPECT_FALSE(IsTimerScheduleRegistered(id));
}

TEST_F(ProfileScheduleTest, AScheduleSetAfterStartingWithoutOneIsRegistered)
{
    VelmoorTest::TempDir dir;
    auto profile = MakeProfile(dir, ProfileKindBackup, {});
    ASSERT_EQ(profile->Initialize(), 0);
    profile->StartSchedule();
    EXPECT_TRUE(profile->IsScheduleActive());
    profile->UpdateSchedule(MakeSpec(ScheduleDaily, 9 * 3600, "daily"));
    EXPECT_TRUE(profile->IsScheduleActive());
    EXPECT_TRUE(IsTimerScheduleRegistered("daily"));
    profile->Terminate();
}

TEST_F(ProfileScheduleTest, TimedSchedulesFireOnTheirTicksAcrossTheClockChange)
{
    struct Poll {
        int64_t at;
        size_t runs;
    };
    struct Case {
        const char* name;
        ScheduleSpec spec;
        int64_t start;
        std::vector<Poll> polls;
    };
    // 29 March 2026 is a Sunday; at 02:00 the clocks in Berlin go forward to 03:00.
    const int64_t change = Local(2026, 3, 29, 3, 0);
    const std::vector<Case> cases = {
        {"interval", MakeSpec(ScheduleInterval, 3600, "interval"), change - 1800,
         {{change - 1800 + 15, 1}, {change - 1800 + 1800, 1}, {change - 1800 + 3615, 2}, {change + 3615, 2},
          {change + 5415, 3}}},
        {"daily", MakeSpec(ScheduleDaily, 2 * 3600 + 1800, "daily"), Local(2026, 3, 28, 2, 0),
         {{Local(2026, 3, 28, 2, 29), 0},
          {Local(2026, 3, 28, 2, 30), 1},
          {Local(2026, 3, 29, 1, 59), 1},
          {change, 2},  // 02:30 never happens that day: the first local time past it
          {Local(2026, 3, 29, 4, 0), 2},
          {Local(2026, 3, 30, 2, 31), 3}}},
        {"weekly", MakeSpec(ScheduleWeekly, 9 * 3600, "weekly", 0x01), Local(2026, 3, 28, 12, 0),
         {{Local(2026, 3, 28, 23, 0), 0},
          {Local(2026, 3, 29, 8, 59), 0},
          {Local(2026, 3, 29, 9, 0), 1},
          {Local(2026, 3, 30, 9, 0), 1},
          {Local(2026, 4, 5, 9, 0), 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.start);
        VelmoorTest::TempDir dir;
        auto profile = MakeProfile(dir, ProfileKindBackup, {});
        ASSERT_EQ(profile->Initialize(), 0);
        profile->UpdateSchedule(c.spec);
        ASSERT_TRUE(IsTimerScheduleRegistered(c.spec.id));
        for (const auto& poll : c.polls)
            EXPECT_EQ(RunsAfterPass(*profile, poll.at), poll.runs) << poll.at - c.start;
        profile->Terminate();
    }
}

TEST_F(ProfileScheduleTest, ImportAndArchiveProfilesAndManualSchedulesNeverFire)
{
    VelmoorTest::TempDir dir;
    for (int kind : {ProfileKindImport, ProfileKindArchive}) {
        auto profile = MakeProfile(dir, kind, {}, kind == ProfileKindImport ? "import" : "archive");
        ASSERT_EQ(profile->Initialize(), 0);
        profile->UpdateSchedule(MakeSpec(ScheduleInterval, 60, "kind" + std::to_string(kind)));
        EXPECT_FALSE(profile->IsScheduleActive());
        EXPECT_FALSE(IsTimerScheduleRegistered("kind" + std::to_string(kind)));
        EXPECT_EQ(profile->GetSchedule(), nullptr);
        EXPECT_EQ(RunsAfterPass(*profile, clock_->Current() + 120), 0u);
        profile->Terminate();
    }
    auto manual = MakeProfile(dir, ProfileKindBackup, {}, "manual");
    ASSERT_EQ(manual->Initialize(), 0);
    manual->UpdateSchedule(MakeSpec(ScheduleManual, 60, "manual"));
    EXPECT_FALSE(manual->IsScheduleActive());
    EXPECT_FALSE(IsTimerScheduleRegistered("manual"));
    EXPECT_EQ(RunsAfterPass(*manual, clock_->Current() + 86400), 0u);
    manual->Terminate();
}

TEST_F(ProfileScheduleTest, AutomaticReactsOnlyToItsOwnOpenSource)
{
    VelmoorTest::QtThreads threads;
    VelmoorTest::TempDir dir;
    auto source = std::make_shared<ScriptedStore>(u"source");
    auto backup = std::make_shared<ScriptedStore>(u"backup");
    auto stranger = std::make_shared<ScriptedStore>(u"stranger");
    auto profile = MakeProfile(dir, ProfileKindBackup,
                               {{"a-source", StoreRoleSource, source}, {"c-backup", StoreRoleBackup, backup}});
    ASSERT_EQ(profile->Initialize(), 0);
    profile->UpdateSchedule(MakeSpec(ScheduleManual, 0, "m"));
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 0);
    profile->UpdateSchedule(MakeSpec(ScheduleAutomatic, 0, "a"));
    EXPECT_TRUE(profile->IsScheduleActive());
    EXPECT_TRUE(source->autoupdate.load());

    auto post = [&](const std::shared_ptr<ScriptedStore>& sender) {
        DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<AssetStoreUpdateContentNotification>(sender));
        threads.DrainNotificationThread();
        EXPECT_TRUE(WaitUntil([] { return ProfileSyncQueue().PendingCount() == 0; }));
        return profile->RunFlags().size();
    };
    EXPECT_EQ(post(stranger), 0u);
    EXPECT_EQ(post(backup), 0u);
    EXPECT_EQ(post(source), 1u);
    EXPECT_EQ(profile->RunFlags().front(), false);

    // Switched to manual: the handler is gone and the source stops reporting.
    profile->UpdateSchedule(MakeSpec(ScheduleManual, 0, "m2"));
    EXPECT_FALSE(source->autoupdate.load());
    EXPECT_EQ(post(source), 1u);
    profile->CloseStores();
    profile->Terminate();
}
