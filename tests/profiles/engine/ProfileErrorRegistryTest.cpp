/*
 * Drives one profile through raising and clearing errors and setting its status, and checks that
 * listeners hear only of changes while repeated messages still reach the log. A recorder
 * subscribes to the shared notification center before the calls under test and turns what arrives
 * into strings and a count. The notification thread has to be drained before the recorder is read.
 */
#include <gtest/gtest.h>

#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"

using namespace ProfileEngineTest;

namespace ProfileErrorRegistryCases {

// Every error notification and status change of the profiles, in delivery order.
class Recorder {
public:
    Recorder()
    {
        handler_ = std::make_shared<DVNotificationHandler>([this](std::shared_ptr<IDVNotification> notification) {
            std::lock_guard<std::mutex> hold(lock_);
            // Only two types are subscribed, so what is not an error is a status change. An error
            // is kept as its id, a colon, and 1 for raised or 0 for cleared.
            if (auto error = std::dynamic_pointer_cast<VMRProfileErrorReportedNotification>(notification))
                errors_.push_back(error->errorId + ":" + std::to_string(error->reported));
            else
                ++statusUpdates_;
        });
        DVNotificationCenter::Instance()->AddHandler(
            {VMRProfileErrorReportedNotification::TypeId(), SenderStatusUpdateNotification::TypeId()}, handler_);
    }
    // The handler holds a plain pointer to this object, so it has to be taken out before the
    // members go.
    ~Recorder() { DVNotificationCenter::Instance()->RemoveHandler(handler_); }
    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return errors_;
    }
    int StatusUpdates()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return statusUpdates_;
    }

private:
    std::shared_ptr<DVNotificationHandler> handler_;
    std::mutex lock_;
    std::vector<std::string> errors_;
    int statusUpdates_ = 0;
};

}  // namespace ProfileErrorRegistryCases

TEST(ProfileErrorRegistryTest, EachRaiseAndClearIsPostedOnceAndEveryMessageLogged)
{
    // Declared first so that it is destroyed last, after the recorder and the profile.
    VelmoorTest::QtThreads threads;
    ProfileErrorRegistryCases::Recorder recorder;
    VelmoorTest::TempDir dir;
    auto profile = MakeProfile(dir, ProfileKindBackup, {});
    ASSERT_EQ(profile->Initialize(), 0);

    EXPECT_EQ(profile->ReportError("com.orvane.errors.purge.s1", u"[Error] first"), 0);
    EXPECT_EQ(profile->ReportError("com.orvane.errors.purge.s1", u"[Error] second"), 0);
    EXPECT_EQ(profile->ReportError("com.orvane.errors.purge.s2", u""), 0);
    EXPECT_EQ(profile->ClearError("com.orvane.errors.purge.s1"), 0);
    EXPECT_EQ(profile->ClearError("com.orvane.errors.purge.s1"), 4);
    EXPECT_EQ(profile->ReportError("com.orvane.errors.purge.s1", u"[Error] third"), 0);
    std::set<std::string> reported;
    profile->GetReportedErrors(reported);
    EXPECT_EQ(reported, (std::set<std::string> {"com.orvane.errors.purge.s1", "com.orvane.errors.purge.s2"}));

    threads.DrainNotificationThread();
    // Six calls give four entries: the second report of s1 and its second clear, answered with 4,
    // post nothing, while the report after the clear counts as a new raise.
    EXPECT_EQ(recorder.Errors(),
              (std::vector<std::string> {"com.orvane.errors.purge.s1:1", "com.orvane.errors.purge.s2:1",
                                         "com.orvane.errors.purge.s1:0", "com.orvane.errors.purge.s1:1"}));
    const std::string log = VelmoorTest::ReadFile(dir / "profile" / "orvane.profile.log");
    for (const char* line : {"[Error] first", "[Error] second", "[Error] third"})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    // A status set twice is announced once.
    const int before = recorder.StatusUpdates();
    // The earlier drain comes before the count was taken, so status changes from Initialize are
    // already in it.
    EXPECT_EQ(profile->SetSenderStatus(ProfileReady), 0);
    EXPECT_EQ(profile->SetSenderStatus(ProfileReady), 2);
    threads.DrainNotificationThread();
    EXPECT_EQ(recorder.StatusUpdates(), before + 1);
    profile->Terminate();
}
