// The legacy manager database read at start-up: the manager uid, the upgrade of the oldest
// layout, profiles marked for deletion, rows that cannot be loaded, and the few changes the
// manager still makes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "profiles/legacy/LegacyProfileMigration.h"
#include "profiles/legacy/VMRLegacyProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace LegacyManagerTest {

constexpr const char* kPython = "/usr/bin/python3";

class LegacyManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VelmoorTest::RunCommand({kPython, "-c", "import sqlite3"}))
            GTEST_SKIP() << "python3 with sqlite3 is not installed";
    }
    void TearDown() override
    {
        if (manager)
            manager->Terminate();
    }
    void MakeLegacy(int count, const std::vector<std::string>& urls = {})
    {
        std::vector<std::string> argv {kPython, VELMOOR_LEGACY_PROFILE_SCRIPT, "manager", dir.Path().string(),
                                       std::to_string(count), (dir.Path() / "locations").string()};
        argv.insert(argv.end(), urls.begin(), urls.end());
        ASSERT_TRUE(VelmoorTest::RunCommand(argv));
    }
    fs::path File() const { return dir.Path() / "orvane.profile.mgr.legacy"; }
    std::shared_ptr<VMRLegacyProfileManager> Start()
    {
        manager = std::make_shared<VMRLegacyProfileManager>(DVPlatform::FromHostPath(File().string()));
        return manager;
    }
    // Rows of a query on a database file, columns joined by "|".
    static std::vector<std::string> Query(const fs::path& file, const std::string& sql)
    {
        sqlite3* db = nullptr;
        std::vector<std::string> rows;
        if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) {
            sqlite3_close(db);
            return {"<open failed>"};
        }
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int columns, char** values, char**) {
                std::string row;
                for (int i = 0; i < columns; ++i)
                    row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }

    VelmoorTest::TempDir dir;
    std::shared_ptr<VMRLegacyProfileManager> manager;
};

TEST_F(LegacyManager, TheOldestLayoutIsUpgradedAndItsUidTrimmed)
{
    MakeLegacy(2);
    ASSERT_EQ(Start()->Initialize(), 0);
    EXPECT_EQ(manager->GetUID(), "6f1c1c52-7d7e-4b0e-9a57-3f4f0c1e2d3a");
    EXPECT_EQ(manager->GetDataDirectory(), DVPlatform::FromHostPath(dir.Path().string()));
    EXPECT_EQ(manager->GetProfileCount(), 2u);
    EXPECT_TRUE(manager->GetAdditionalProfiles().empty());

    const auto usb = manager->GetUSBConfigurations("legacy-0");
    ASSERT_EQ(usb.size(), 2u);
    EXPECT_EQ(usb[1].ConfigurationUID, "Config-b");
    EXPECT_EQ(usb[1].USBLabel, "Stick B");
    EXPECT_TRUE(usb[1].AgentUID.empty());
    EXPECT_TRUE(manager->GetUSBConfigurations("it's").empty());
    manager->Terminate();

    EXPECT_EQ(Query(File(), "SELECT ROWID, CONFIGURATIONUID, AUTOSTARTCOPY FROM USBSnapshotProfileInfo_1"),
              (std::vector<std::string> {"7|Config-a|0", "9|Config-b|0"}));
    EXPECT_TRUE(Query(File(), "SELECT 1 FROM sqlite_master WHERE name='USBSnapshotProfileInfo'").empty());
    EXPECT_EQ(Query(File(), "SELECT KEY, VALUE FROM DBAttributes"),
              (std::vector<std::string> {"PROFILE_MANAGER_UID|  6f1c1c52-7d7e-4b0e-9a57-3f4f0c1e2d3a \n"}))
        << "the stored row keeps its blanks; the old schema keys are gone";
    EXPECT_EQ(Query(File(), "SELECT VALUE FROM DBSchemaInfo"), std::vector<std::string> {"220530"});
}

TEST_F(LegacyManager, ANewDatabaseGetsAUidAndNothingElse)
{
    const fs::path nested = dir.Path() / "made" / "here";
    manager = std::make_shared<VMRLegacyProfileManager>(
        DVPlatform::FromHostPath((nested / "orvane.profile.mgr.legacy").string()));
    ASSERT_EQ(manager->Initialize(), 0);
    EXPECT_EQ(manager->GetUID().size(), 36u);
    EXPECT_EQ(manager->GetProfileCount(), 0u);
    const std::string uid = manager->GetUID();
    manager->Terminate();
    ASSERT_EQ(manager->Initialize(), 0);
    EXPECT_EQ(manager->GetUID(), uid);
}

// SQLite's file change counter (header bytes 24-27) grows by one per committed write transaction;
// each commit of a rollback journal waits for the disk several times.
uint32_t CommitsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[28] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (!in)
        return 0;
    return uint32_t(header[24]) << 24 | uint32_t(header[25]) << 16 | uint32_t(header[26]) << 8 | header[27];
}

// The start-up brings the manager database and each listed profile's database up to date in one
// commit each (tables made and moved, the profile's preference table included), and a later start
// writes nothing into the profiles and only the version into the list.
TEST_F(LegacyManager, EachDatabaseIsBroughtUpToDateInOneCommit)
{
    MakeLegacy(2);
    const std::vector<fs::path> files {File(), dir.Path() / "Legacy-0.orvane" / "orvane.profile",
                                       dir.Path() / "Legacy-1.orvane" / "orvane.profile"};
    std::vector<uint32_t> before;
    for (const fs::path& file : files)
        before.push_back(CommitsOf(file));
    ASSERT_EQ(Start()->Initialize(), 0);
    ASSERT_EQ(manager->GetProfileCount(), 2u);
    manager->Terminate();
    const std::vector<uint32_t> expectedFirst {before[0] + 1, before[1] + 1, before[2] + 1};
    std::vector<uint32_t> first;
    for (const fs::path& file : files)
        first.push_back(CommitsOf(file));
    EXPECT_EQ(first, expectedFirst);
    EXPECT_EQ(Query(files[1], "SELECT count(*) FROM sqlite_master WHERE name LIKE 'AppPreferences.%'"),
              std::vector<std::string> {"1"})
        << "the preference table the profile binds is there";

    manager.reset();
    ASSERT_EQ(Start()->Initialize(), 0);
    ASSERT_EQ(manager->GetProfileCount(), 2u);
    manager->Terminate();
    std::vector<uint32_t> second;
    for (const fs::path& file : files)
        second.push_back(CommitsOf(file));
    EXPECT_EQ(second, (std::vector<uint32_t> {first[0] + 1, first[1], first[2]}));
}

// A profile marked for deletion loses its data folder, its USB rows and its list row; rows that
// cannot be loaded are reported and keep everything.
TEST_F(LegacyManager, MarkedProfilesGoAndUnloadableOnesAreReported)
{
    MakeLegacy(3);
    ASSERT_EQ(Query(dir.Path() / "Legacy-1.orvane" / "orvane.profile",
                    "UPDATE 'VMRProfile.ProfileInfo' SET VALUE='4' WHERE KEY='Profile_Flags'"),
              std::vector<std::string> {});
    Query(File(), "INSERT INTO USBSnapshotProfileInfo VALUES(NULL, 'Config-c', 'legacy-1', 'Stick C', 1)");
    Query(File(), "UPDATE 'VMRProfileManager.ProfileInfo' SET PROFILETYPE='two' WHERE PROFILEUID='legacy-2'");
    ASSERT_EQ(Start()->Initialize(), 0);
    EXPECT_EQ(manager->GetProfileCount(), 1u);
    EXPECT_TRUE(manager->GetProfile("legacy-0"));
    EXPECT_FALSE(fs::exists(dir.Path() / "Legacy-1.orvane"));
    EXPECT_TRUE(manager->GetUSBConfigurations("legacy-1").empty());
    EXPECT_EQ(manager->GetUnloadedProfiles(), std::vector<std::string> {"legacy-2"});
    EXPECT_TRUE(fs::exists(dir.Path() / "Legacy-2.orvane" / "orvane.profile"));
    manager->Terminate();
    EXPECT_EQ(Query(File(), "SELECT PROFILEUID FROM 'VMRProfileManager.ProfileInfo'"),
              (std::vector<std::string> {"legacy-0", "legacy-2"}));
}

TEST_F(LegacyManager, SetUpAndRename)
{
    MakeLegacy(1);
    ASSERT_EQ(Start()->Initialize(), 0);
    auto setup = std::make_shared<VMRProfileSetupInfo>();
    setup->profileUID = "new-uid";
    setup->profileName = u"New";
    setup->dataFolder = DVPlatform::FromHostPath((dir.Path() / "New.orvane").string());
    ProfilePtr made;
    EXPECT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 2) << "no backup profiles";
    setup->profileName = u"Legacy 0";
    setup->profileType = ProfileKindImport;
    EXPECT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 2) << "name in use";
    EXPECT_FALSE(made);
    EXPECT_EQ(manager->GetProfileCount(), 1u);

    setup->profileName = u"New";
    ASSERT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::exists(dir.Path() / "New.orvane" / "orvane.profile"));
    EXPECT_EQ(manager->RenameProfile("legacy-0", u"Ren\u00e9'd"), 0);
    EXPECT_EQ(manager->RenameProfile("nobody", u"X"), 2);
    manager->Terminate();
    EXPECT_EQ(Query(File(), "SELECT PROFILENAME, PROFILETYPE, PROFILEUID, PROFILEURL FROM "
                            "'VMRProfileManager.ProfileInfo' ORDER BY ROWID"),
              (std::vector<std::string> {"Ren\u00e9'd|0|legacy-0|Legacy-0.orvane\\orvane.profile",
                                         "New|1|new-uid|New.orvane\\orvane.profile"}));
    ASSERT_EQ(manager->Initialize(), 0);
    EXPECT_TRUE(manager->GetProfile("new-uid")) << "the row names the file that was made";
}

// A list that cannot be read abandons the move with its log line and keeps every file.
TEST_F(LegacyManager, AnUnreadableListAbandonsTheMove)
{
    MakeLegacy(1);
    {
        std::ofstream garbage(File(), std::ios::binary | std::ios::trunc);
        garbage << std::string(4096, 'x');
    }
    VelmoorTest::ProfileTestDatabase agentDb;
    auto team = std::make_shared<VMRTeamProfileManager>(agentDb.Db(),
                                                        std::make_shared<TeamProfileTest::FixedAgent>("agent"),
                                                        DVPlatform::FromHostPath(agentDb.Dir().Path().string()));
    ASSERT_EQ(team->Initialize(), 0);
    LegacyMigrationContext context;
    context.agentDatabase = agentDb.Db();
    context.teamManager = team;
    context.agentUID = "agent";
    context.applicationDataFolder = DVPlatform::FromHostPath(dir.Path().string());
    EXPECT_EQ(MigrateLegacyProfiles(context), 2);
    EXPECT_EQ(fs::file_size(File()), 4096u);
    EXPECT_TRUE(fs::exists(dir.Path() / "Legacy-0.orvane" / "cache" / "blob-0.bin"));
    EXPECT_EQ(team->GetProfileCount(), 0u);
    team->Terminate();
}

}  // namespace LegacyManagerTest
