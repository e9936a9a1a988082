// The activity centre's "N Active Backup Profiles" over profiles made through the engine and read
// through the program's own activity sources: archiving one of three leaves two counted, and the
// item's action backs up those two alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/EngineActivitySources.h"
#include "app/VMRApp.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "tests/app/gui/ActivityTestSupport.h"
#include "tests/app/gui/AppGuiTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/ActivitySources.h"
#include "ui/workflows/UIActivityHandler.h"

namespace ActiveBackupProfilesOverEngine {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorActivityTest::Deliver;
using VelmoorActivityTest::DrainNotifications;
using VelmoorActivityTest::Find;
using VelmoorAppTest::UntilTrue;

// Counts the backups a profile has begun by the start sentences in its own log, so a run that
// began and ended between two polls is still counted. A log that is not there yet gives 0, because
// the first getline fails at once.
int RunsIn(const ProfilePtr& profile)
{
    std::ifstream in(fs::path(DVPlatform::ToHostPath(profile->GetDataDirectory())) / "orvane.profile.log");
    int runs = 0;
    for (std::string line; std::getline(in, line);)
        runs += line.find("Backup started from following source") != std::string::npos ? 1 : 0;
    return runs;
}

class ActiveBackupProfiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine.Start(), 0);
        // Each round gives its profile a mail folder, a stores folder and ids of its own: n = 1
        // makes "Mail B" over mail1 and stores1, with both ids ending in 0001. The profiles
        // therefore share nothing on disk.
        for (int n = 0; n < 3; ++n) {
            const fs::path mail = temp.Path() / ("mail" + std::to_string(n));
            fs::create_directories(mail);
            std::ofstream(mail / "Inbox.mbox", std::ios::binary)
                << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nSubject: one\n"
                << "Message-ID: <one" << n << "@example.org>\n\nBody.\n\n";
            VelmoorTest::MBOXProfileOptions options;
            options.name = u"Mail " + std::u16string(1, static_cast<char16_t>(u'A' + n));
            options.profileUID = "3f2504e0-4f89-41d3-9a0c-00000000000" + std::to_string(n);
            options.backupStoreUID = "7c9e6679-7425-40de-944b-00000000000" + std::to_string(n);
            ProfilePtr profile;
            ASSERT_EQ(engine.ProfileManager()->SetupProfile(
                          VelmoorTest::MBOXProfileSetup(mail, temp.Path() / ("stores" + std::to_string(n)), options),
                          nullptr, nullptr, nullptr, true, profile),
                      0);
            // This first backup puts one start line into each log, which is why the test later
            // expects 2 for a profile backed up again and 1 for the archived one.
            ASSERT_EQ(profile->SyncWithSource(true), 0);
            profiles.push_back(profile);
        }
        SetActivitySources(MakeEngineActivitySources());
        UIActivityHandler::Create();
        handler = UIActivityHandler::GetInstance();
        ASSERT_TRUE(handler);
    }
    void TearDown() override
    {
        // Queued backups still use the profiles and the engine that are taken down below, so the
        // queue has to be empty first.
        EXPECT_TRUE(UntilTrue([] { return ProfileSyncQueue().PendingCount() == 0; }));
        // The centre leaves the application object as it found it: no items, no dashboard opener.
        auto closing = handler;
        // The posted lambda holds its own reference, so the handler stays alive until the closing
        // has run, and the drain after it waits for that. The test's two references go before
        // Shutdown.
        DraveneCommon::PostToNotificationThread([closing] { closing->CloseDashboard(); });
        DrainNotifications();
        handler.reset();
        closing.reset();
        UIActivityHandler::Shutdown();
        DrainNotifications();
        if (auto* tray = qobject_cast<ItemObjectList*>(VMRApp::Instance()->GetDashNotifications()))
            tray->Clear();
        VMRApp::Instance()->SetDashboardOpener(nullptr);
        VelmoorAppTest::DrainEvents();
        SetActivitySources(nullptr);
        profiles.clear();
        engine.Stop();
    }

    // The order of these members matters: the config home is in place before the engine is built,
    // and the engine takes its data folder from temp. Members are destroyed in reverse, so the
    // engine goes before the folder it writes to.
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::TempDir temp;
    VelmoorTest::EngineStart engine {temp.Path() / "data"};
    std::vector<ProfilePtr> profiles;
    std::shared_ptr<UIActivityHandler> handler;
};

TEST_F(ActiveBackupProfiles, AnArchivedProfileIsNeitherCountedNorBackedUp)
{
    Deliver(std::make_shared<NewVMRProfileNotification>(profiles[0]));
    auto item = Find(ActivityIds::kSyncAllLocal);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetTitle().toStdString(), "3 Active Backup Profiles");

    // Archived as the profile list archives: its status update makes the centre count again.
    ASSERT_EQ(engine.ProfileManager()->RemoveProfile(profiles[2]->GetProfileUID(), false), 0);
    // Bit 0x2 marks the profile as archived: RemoveProfile with false leaves the profile object
    // with this flag.
    ASSERT_TRUE(profiles[2]->GetFlags() & 0x2);
    // The new count follows from a status update handled on another thread, so the title is
    // polled, with a drain in each round.
    EXPECT_TRUE(UntilTrue([&] {
        DrainNotifications();
        return item->GetTitle().toStdString() == "2 Active Backup Profiles";
    })) << item->GetTitle().toStdString();

    item->handleActionInvoked();
    // The start line is written when a backup begins, so this wait proves two starts but not their
    // ends. The next wait covers the ends.
    EXPECT_TRUE(UntilTrue([&] { return RunsIn(profiles[0]) == 2 && RunsIn(profiles[1]) == 2; }));
    EXPECT_TRUE(UntilTrue([&] {
        return ProfileSyncQueue().PendingCount() == 0 && profiles[0]->GetStatus() == ProfileReady &&
               profiles[1]->GetStatus() == ProfileReady;
    }));
    // Counted once more after the queue is empty, so that a surplus third run would show here.
    EXPECT_EQ(RunsIn(profiles[0]), 2);
    EXPECT_EQ(RunsIn(profiles[1]), 2);
    EXPECT_EQ(RunsIn(profiles[2]), 1) << "the archived profile is not backed up";
}

}  // namespace ActiveBackupProfilesOverEngine
