// The start-up move of legacy profiles into team profiles over a real agent database, with legacy
// manager databases and profiles written by the independent Python writer: the rows and folders
// it makes, that legacy files go only after the commit, that an abandoned run leaves nothing and a
// later run completes, and that locations naming anything but a folder of its own delete nothing.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "profiles/legacy/LegacyProfileMigration.h"
#include "profiles/legacy/VMRLegacyProfileManager.h"
#include "assets/StorageLocation.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileSpaces.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "tests/profiles/legacy/LegacyLocalSpace.h"
#include "tests/profiles/legacy/ScriptedSecureStorage.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/TeamProfileFixture.h"
#include "tests/support/ChildProcess.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace LegacyMigrationTest {

constexpr const char* kPython = "/usr/bin/python3";
constexpr char kManagerUID[] = "6f1c1c52-7d7e-4b0e-9a57-3f4f0c1e2d3a";

// Every regular file below the folder with its bytes, by relative path.
std::map<std::string, std::string> Files(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        if (walk->is_regular_file())
            files[fs::relative(walk->path(), folder).string()] = VelmoorTest::ReadFile(walk->path());
    return files;
}

class LegacyMigration : public TeamProfileTest::TeamProfileFixture {
protected:
    void SetUp() override
    {
        if (!VelmoorTest::RunCommand({kPython, "-c", "import sqlite3"}))
            GTEST_SKIP() << "python3 with sqlite3 is not installed";
        TeamProfileFixture::SetUp();
        DraveneCommon::WriteDBSchemaVersion(db.Db());
        fs::create_directories(appData);
        fs::create_directories(outside);
        SetProfileSpaces(std::make_shared<LegacyLocalSpace>());
    }
    void TearDown() override
    {
        if (team)
            team->Terminate();
        SetProfileSpaces(nullptr);
    }
    void MakeLegacy(int count, const std::vector<std::string>& urls = {})
    {
        std::vector<std::string> argv {kPython, VELMOOR_LEGACY_PROFILE_SCRIPT, "manager", appData.string(),
                                       std::to_string(count), (scratch.Path() / "locations").string()};
        argv.insert(argv.end(), urls.begin(), urls.end());
        ASSERT_TRUE(VelmoorTest::RunCommand(argv));
    }
    // A team manager as the agent has it at start-up, over the fixture's database.
    std::shared_ptr<VMRTeamProfileManager> StartTeam()
    {
        if (team)
            team->Terminate();
        team = std::make_shared<VMRTeamProfileManager>(db.Db(), std::make_shared<TeamProfileTest::FixedAgent>("agent"),
                                                       ManagerFolder());
        EXPECT_EQ(team->Initialize(), 0);
        return team;
    }
    LegacyMigrationContext Context()
    {
        LegacyMigrationContext context;
        context.agentDatabase = db.Db();
        context.teamManager = team;
        context.agentUID = "agent";
        context.applicationDataFolder = DVPlatform::FromHostPath(appData.string());
        context.setManagerUID = [this](const std::string& uid) { managerUIDs.push_back(uid); };
        context.addProfileConfiguration = [this](const USBConfigInfo& info) { registrations.push_back(info); };
        return context;
    }
    std::vector<std::string> TeamUIDs() const
    {
        return db.Rows("SELECT PROFILEUID FROM 'VMRTeamProfileManager.ProfileInfoV1' ORDER BY PROFILEUID");
    }
    fs::path TeamFolderOf(int i) const
    {
        return agentFolder.Path() / ProfileDataDirName("legacy-" + std::to_string(i), 0, 19);
    }
    fs::path LegacyDatabase() const { return appData / "orvane.profile.mgr.legacy"; }

    VelmoorTest::TempDir scratch;
    fs::path appData = scratch.Path() / "appdata";
    fs::path outside = scratch.Path() / "outside";
    std::shared_ptr<VMRTeamProfileManager> team;
    std::vector<std::string> managerUIDs;
    std::vector<USBConfigInfo> registrations;
};

TEST_F(LegacyMigration, MovesEveryProfileIntoTeamProfilesAndThenDeletesTheLegacyFiles)
{
    constexpr int kProfiles = 4;
    MakeLegacy(kProfiles);
    const auto legacyFiles = Files(appData);
    AddRow("team-1", u"Legacy 1");
    StartTeam();

    ASSERT_EQ(MigrateLegacyProfiles(Context()), 0);
    EXPECT_EQ(managerUIDs, std::vector<std::string> {kManagerUID}) << "the stored blanks are not part of the uid";
    ASSERT_EQ(registrations.size(), 2u);
    for (const USBConfigInfo& info : registrations) {
        EXPECT_EQ(info.ProfileUID, "legacy-0");
        EXPECT_EQ(info.AgentUID, "agent");
        EXPECT_FALSE(info.AutoStartCopy) << "registrations from before the auto-start switch start off";
    }
    EXPECT_EQ(registrations[0].ConfigurationUID, "Config-a");
    EXPECT_EQ(registrations[0].USBLabel, "Stick A");

    EXPECT_FALSE(fs::exists(LegacyDatabase()));
    for (int i = 0; i < kProfiles; ++i)
        EXPECT_FALSE(fs::exists(appData / ("Legacy-" + std::to_string(i) + ".orvane"))) << i;
    EXPECT_FALSE(fs::exists(appData.string() + ".unmigrated"));

    // What the next start finds: the team profiles, with the legacy settings and data.
    StartTeam();
    EXPECT_EQ(team->GetProfileCount(), kProfiles + 1u);
    for (int i = 0; i < kProfiles; ++i) {
        const std::string uid = "legacy-" + std::to_string(i);
        auto profile = team->GetProfile(uid);
        ASSERT_TRUE(profile) << uid;
        EXPECT_EQ(profile->GetProfileName(),
                  i == 1 ? std::u16string(u"Legacy 1 (1)") : u"Legacy " + DraveneStringUtilities::UTF8ToWide(
                                                                              std::to_string(i)));
        EXPECT_EQ(profile->GetSourceType(), 19);
        EXPECT_EQ(profile->GetSourceInfo(), u"imap.example.org");
        EXPECT_EQ(profile->GetStoreRole("0d3c2b1a-0000-4000-8000-00000000000" + std::to_string(i)), StoreRoleBackup);
        const std::string blob = "cache/blob-" + std::to_string(i) + ".bin";
        EXPECT_EQ(VelmoorTest::ReadFile(TeamFolderOf(i) / blob),
                  legacyFiles.at("Legacy-" + std::to_string(i) + ".orvane/" + blob));
    }
    EXPECT_EQ(Cell("SELECT STATUS FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE PROFILEUID='legacy-2' AND "
                   "FOLDERUID='it''s'"),
              "0");
    // Nothing is left to migrate.
    EXPECT_EQ(MigrateLegacyProfiles(Context()), 0);
}

TEST_F(LegacyMigration, AnAbandonedRunLeavesNothingAndTheNextRunCompletes)
{
    constexpr int kProfiles = 3;
    MakeLegacy(kProfiles);
    const auto before = Files(appData);
    StartTeam();
    const struct {
        const char* step;
        int atCall;
    } stops[] = {{"profile", 2}, {"commit", 1}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.step);
        int calls = 0;
        auto context = Context();
        context.proceed = [&](const char* step) { return std::string(step) != stop.step || ++calls != stop.atCall; };
        EXPECT_EQ(MigrateLegacyProfiles(context), 2);
        EXPECT_TRUE(TeamUIDs().empty());
        EXPECT_TRUE(fs::is_empty(agentFolder.Path())) << "copies of an abandoned run are removed";
        EXPECT_FALSE(team->GetProfile("legacy-0"));
        const auto after = Files(appData);
        for (const auto& [path, bytes] : before)
            if (path.find("cache/") != std::string::npos)
                EXPECT_EQ(after.count(path) ? after.at(path) : "<gone>", bytes) << path;
        EXPECT_TRUE(fs::exists(LegacyDatabase()));
    }
    ASSERT_EQ(MigrateLegacyProfiles(Context()), 0);
    EXPECT_EQ(TeamUIDs(), (std::vector<std::string> {"legacy-0", "legacy-1", "legacy-2"}));
    EXPECT_FALSE(fs::exists(LegacyDatabase()));
}

// Inside a transaction of the caller the savepoint's release commits nothing: the legacy files
// stay, and the run after the commit skips the moved profiles and only cleans up.
TEST_F(LegacyMigration, LegacyFilesStayUntilTheMoveIsCommitted)
{
    MakeLegacy(2);
    StartTeam();
    ASSERT_EQ(db.Exec("BEGIN"), SQLITE_OK);
    ASSERT_EQ(MigrateLegacyProfiles(Context()), 0);
    EXPECT_TRUE(fs::exists(LegacyDatabase()));
    EXPECT_TRUE(fs::exists(appData / "Legacy-0.orvane" / "cache" / "blob-0.bin"));
    ASSERT_EQ(db.Exec("COMMIT"), SQLITE_OK);

    registrations.clear();
    ASSERT_EQ(MigrateLegacyProfiles(Context()), 0);
    EXPECT_TRUE(registrations.empty()) << "moved profiles are skipped";
    EXPECT_EQ(TeamUIDs(), (std::vector<std::string> {"legacy-0", "legacy-1"}));
    EXPECT_FALSE(fs::exists(LegacyDatabase()));
    EXPECT_FALSE(fs::exists(appData / "Legacy-0.orvane"));
    EXPECT_TRUE(fs::exists(TeamFolderOf(0) / "cache" / "blob-0.bin"));
}

// What the start is told while profiles move, and the account secrets of their server stores:
// an unreadable legacy storage stops the move without a message (the secret would be lost), a
// failing set-up is reported as the upgrade of the program failing.
TEST_F(LegacyMigration, ReportsProgressAndFailuresAndMovesSecretsBeforeTheSetUp)
{
    ASSERT_TRUE(VelmoorTest::RunCommand({kPython, (fs::path(VELMOOR_LEGACY_PROFILE_SCRIPT).parent_path() /
                                                   "legacy_start_tree.py").string(),
                                         appData.string(), (scratch.Path() / "locations").string()}));
    fs::rename(appData / "orvane.profile.mgr", LegacyDatabase());
    StartTeam();
    auto legacySecrets = std::make_shared<LegacyTestSupport::ScriptedSecureStorage>();
    LegacyTestSupport::ScriptedSecureStorage keychain;
    std::vector<std::string> splash, failures;
    LegacyMigrationContext context = Context();
    context.setSplashMessage = [&splash](const std::string& text) { splash.push_back(text); };
    context.showFailure = [&failures](const std::string& text) { failures.push_back(text); };
    context.legacySecureStorage = legacySecrets;
    context.keychain = &keychain;

    legacySecrets->readResult = 1;
    EXPECT_EQ(MigrateLegacyProfiles(context), 2);
    EXPECT_EQ(splash, std::vector<std::string> {"Upgrading Legacy Profile: Legacy 0"});
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(keychain.writes, 0);
    EXPECT_TRUE(TeamUIDs().empty());
    EXPECT_TRUE(fs::exists(LegacyDatabase()));

    legacySecrets->readResult = 0;
    legacySecrets->values["legacy-imap-key-0"] = "s3cret-0";
    context.proceed = [](const char* step) { return std::string(step) != "profile"; };
    splash.clear();
    EXPECT_EQ(MigrateLegacyProfiles(context), 2);
    EXPECT_EQ(splash, std::vector<std::string> {"Upgrading Legacy Profile: Legacy 0"});
    EXPECT_EQ(failures, std::vector<std::string> {"Failed to upgrade Velmoor."});
    // Moved before the set-up; it stays, as files already copied would.
    EXPECT_EQ(keychain.values, (std::map<std::string, std::string> {{"legacy-imap-key-0", "s3cret-0"}}));
    EXPECT_TRUE(TeamUIDs().empty());
    EXPECT_TRUE(fs::exists(LegacyDatabase()));
}

// A location must be one folder of its own below the application-data folder: the bare file name
// (which would make the application-data folder the profile's), "..", absolute paths and deeper
// paths are refused with a log line; nothing outside is deleted, and the list is kept aside because
// it names profiles that were not moved. A missing database is kept aside the same way.
TEST_F(LegacyMigration, HostileLocationsAreRefusedAndNothingOutsideIsDeleted)
{
    const std::string absolute = DraveneStringUtilities::WideToUTF8(
        DVPlatform::FromHostPath((outside / "orvane.profile").string()));
    MakeLegacy(2, {"orvane.profile", "..\\outside\\orvane.profile", absolute, "..\\orvane.profile",
                   "Legacy-0.orvane\\..\\..\\outside\\orvane.profile", "Legacy-0.orvane/orvane.profile",
                   "Missing.orvane\\orvane.profile"});
    // Where the hostile rows point: a profile database each, and what must survive next to it.
    for (const fs::path& folder : {appData, outside, scratch.Path()})
        ASSERT_TRUE(VelmoorTest::RunCommand(
            {kPython, VELMOOR_LEGACY_PROFILE_SCRIPT, "make", (folder / "orvane.profile").string(), "220530"}));
    VelmoorTest::ReadFile(appData / "orvane.profile");
    std::filesystem::copy_file(appData / "orvane.profile", appData / "orvane.keychain");
    std::filesystem::copy_file(appData / "orvane.profile", outside / "sentinel");
    const auto outsideBefore = Files(outside);
    StartTeam();

    ASSERT_EQ(MigrateLegacyProfiles(Context()), 0);
    EXPECT_EQ(TeamUIDs(), (std::vector<std::string> {"legacy-0", "legacy-1"}));
    EXPECT_EQ(Files(outside).size(), outsideBefore.size());
    EXPECT_TRUE(fs::exists(outside / "sentinel"));
    EXPECT_TRUE(fs::exists(outside / "orvane.profile"));
    EXPECT_TRUE(fs::exists(appData / "orvane.keychain"));
    EXPECT_TRUE(fs::exists(appData / "orvane.profile"));
    EXPECT_TRUE(fs::exists(scratch.Path() / "orvane.profile"));
    EXPECT_FALSE(fs::exists(appData / "Legacy-0.orvane")) << "moved profiles are still cleaned up";
    EXPECT_FALSE(fs::exists(LegacyDatabase()));
    EXPECT_TRUE(fs::exists(appData / "orvane.profile.mgr.legacy.unmigrated"));
}

TEST(LegacyProfileURL, OnlyOnePlainFolderNameAndTheProfileFile)
{
    const struct {
        std::u16string url;
        std::u16string folder;
    } cases[] = {
        {u"Mail.orvane\\orvane.profile", u"Mail.orvane"},
        {u"orvane.profile", u""},
        {u"\\orvane.profile", u""},
        {u"..\\orvane.profile", u""},
        {u".\\orvane.profile", u""},
        {u"a\\b\\orvane.profile", u""},
        {u"C:\\orvane.profile", u""},
        {u"a/orvane.profile", u""},
        {u"Mail.orvane\\orvane.profile2", u""},
        {u"Mail.orvane\\ORVANE.PROFILE", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VMRLegacyProfileManager::DataFolderNameOfURL(c.url), c.folder)
            << DraveneStringUtilities::WideToUTF8(c.url);
}

}  // namespace LegacyMigrationTest
