// A profile set up in one process and backed up in the next, as a user's first and second day:
// its storage locations must be there again when the engine starts anew, and a profile that has
// lost them must not report a backup that copied nothing as a success.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/engine/StoreInfo.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"

namespace ProfileSetupAcrossProcessesTest {

namespace fs = std::filesystem;
using namespace VMRAppCommon;

constexpr char kProfileUID[] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
constexpr char kNoSourceLine[] = "[Error] Backup failed as the profile has no source store to back up from.";

std::string Message(const std::string& name)
{
    return "From ann@example.org Tue Dec  1 10:00:00 2026\nFrom: Ann <ann@example.org>\nTo: Bob <bob@example.org>\n"
           "Subject: " + name + "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + name +
           "@example.org>\n\nBody of " + name + ".\n\n";
}

class ProfileSetupAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(mail / "Projects");
        std::ofstream(mail / "Inbox.mbox", std::ios::binary) << Message("one") << Message("two");
        std::ofstream(mail / "Projects.mbox", std::ios::binary) << Message("three");
        std::ofstream(mail / "Projects" / "P0.mbox", std::ios::binary) << Message("four") << Message("five");
    }

    // The first day, in a process of its own.
    std::string SetUpInChild(const std::string& where)
    {
        VelmoorTest::ChildProcess child({PROFILE_SETUP_CHILD, appData.string(), mail.string(),
                                         (temp.Path() / "stores").string(), where});
        EXPECT_TRUE(child.Started());
        std::string line, last;
        while (child.ReadLine(line))
            last = line;
        return last;
    }

    void Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((appData / "orvane.vmragent").string().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    static std::string ProfileLog(const ProfilePtr& profile) { return VelmoorTest::ProfileLogText(profile); }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    fs::path mail = temp.Path() / "mail";
    fs::path appData = temp.Path() / "AppData";
};

TEST_F(ProfileSetupAcrossProcesses, LocationsSetUpInOneProcessAreThereInTheNext)
{
    // In the local-disk space as the program sets them up, and named without a space (as tools
    // that set profiles up directly did): both come back in the next process.
    for (const std::string where : {"space", "outside"}) {
        SCOPED_TRACE(where);
        fs::remove_all(appData);
        fs::remove_all(temp.Path() / "stores");
        ASSERT_EQ(SetUpInChild(where), "SETUP 0");

        VelmoorTest::EngineStart engine(appData);
        ASSERT_EQ(engine.Start(), 0);
        auto profile = engine.ProfileManager()->GetProfile(kProfileUID);
        ASSERT_TRUE(profile);
        for (int role : {StoreRoleSource, StoreRoleBackup, StoreRoleViewCache})
            EXPECT_EQ(profile->GetStores(role).size(), 1u) << "role " << role;
        EXPECT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
        EXPECT_EQ(profile->GetTotalAssetCount(), 5u) << ProfileLog(profile);
    }
}

TEST_F(ProfileSetupAcrossProcesses, ARunWithoutItsStoresFailsAndSaysWhy)
{
    ASSERT_EQ(SetUpInChild("space"), "SETUP 0");
    // The profile's locations are gone from the agent database (as those of profiles set up
    // outside any space were): the next process builds none of its stores.
    Exec("DELETE FROM 'VMRTeamProfileManager.SpaceLocations';");

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = engine.ProfileManager()->GetProfile(kProfileUID);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->GetStores(StoreRoleSource).empty());
    EXPECT_EQ(profile->SyncWithSource(true), 2);
    const std::string log = ProfileLog(profile);
    EXPECT_NE(log.find(kNoSourceLine), std::string::npos) << log;
    EXPECT_EQ(log.find("Last backup successfully completed"), std::string::npos) << log;
    EXPECT_EQ(profile->GetLastSyncStatus().status, 2);
    EXPECT_EQ(profile->GetTotalAssetCount(), 0u);
}

}  // namespace ProfileSetupAcrossProcessesTest
