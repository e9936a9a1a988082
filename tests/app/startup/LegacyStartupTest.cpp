// Data of older versions through the whole start of the real program: the back-up into the
// restore folder, the move of the legacy profiles with their locations, secrets and USB
// registrations, abandoned moves that leave the old data whole, and the MAPI steps.
#include "tests/app/startup/StartupProgramRun.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "agents/security/DVSecureKeychainStorage.h"
#include "platform/HostPath.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "streams/security/WinSecureRegStorage.h"
#include "tests/agents/AgentTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace LegacyStartupTest {

// Declared here, so that these names win over same-named helpers of other files of this program.
namespace fs = std::filesystem;
using StartupProgramRun::CountOf;
using StartupProgramRun::QueryText;
using StartupProgramRun::Slurp;
using StartupProgramRun::Start;
using StartupProgramRun::StartupProgram;

constexpr char kManagerUID[] = "6f1c1c52-7d7e-4b0e-9a57-3f4f0c1e2d3a";
constexpr const char* kRestoreExcluded[] = {"InstanceLock.lock", ".preferences", "com.orvane.standaloneagent",
                                            "orvane.vmragent", "KeyChain", "SecureStorage"};

// Every regular file below the folder with its bytes, by relative path.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        if (walk->is_regular_file())
            files[fs::relative(walk->path(), folder).string()] = Slurp(walk->path());
    return files;
}

std::set<std::string> TopEntries(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        names.insert(walk->path().filename().string());
    return names;
}

class LegacyStartup : public StartupProgram {
protected:
    void SetUp() override
    {
        StartupProgram::SetUp();
        if (!VelmoorTest::RunCommand({"/usr/bin/python3", "-c", "import sqlite3"}))
            GTEST_SKIP() << "python3 with sqlite3 is not installed";
        // The test reads and seeds the same registry and key chain as the program.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? std::optional<std::string>(config) : std::nullopt;
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (savedConfig_)
            setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    fs::path RestoreFolder() const { return DataFolder().string() + "_RESTORE"; }
    fs::path LegacyManager() const { return DataFolder() / "orvane.profile.mgr.legacy"; }
    std::vector<std::string> TeamProfiles() const
    {
        return AgentTest::SQLiteRows(AgentDatabase(),
                    "SELECT PROFILEUID, PROFILENAME FROM 'VMRTeamProfileManager.ProfileInfoV1' ORDER BY PROFILEUID");
    }
    std::unique_ptr<VMRAppCommon::DVSecureKeychainStorage> Keychain() const
    {
        return std::make_unique<VMRAppCommon::DVSecureKeychainStorage>(
            DVPlatform::FromHostPath((DataFolder() / "SecureStorage").string()), "com.orvane.velmoor.standalone");
    }
    std::string KeychainValue(const std::string& key) const
    {
        std::string name = key, secret;
        return Keychain()->GetValue(name, secret, nullptr, false, false, nullptr, nullptr) == 0 ? secret : "<none>";
    }
    // A first start, then the older version's data as its users have it.
    void PlantLegacyData()
    {
        ASSERT_NE(Run({}, "accept").report.find("started"), std::string::npos);
        fs::create_directories(DataFolder() / "com.orvane.standaloneagent");
        for (const char* entry : kRestoreExcluded)
            ASSERT_TRUE(fs::exists(DataFolder() / entry)) << entry;
        ASSERT_TRUE(VelmoorTest::RunCommand({"/usr/bin/python3", VELMOOR_LEGACY_START_TREE, DataFolder().string(),
                                             (home_ / "locations").string()}));
    }

    std::optional<std::string> savedConfig_;
};

TEST_F(LegacyStartup, AbandonedMovesKeepTheOldDataWholeAndTheNextStartCompletesIt)
{
    PlantLegacyData();
    DraveneMIMEEngineCommon::WinSecureRegStorage legacySecrets(u"Software\\Orvane\\Velmoor");
    ASSERT_EQ(legacySecrets.SetValue("legacy-imap-key-0", "s3cret-0"), 0);
    // What an earlier, interrupted move put into the key chain; the legacy storage has no longer.
    ASSERT_EQ(Keychain()->SetValue("legacy-imap-key-1", "moved earlier"), 0);
    const std::string manager = Slurp(DataFolder() / "orvane.profile.mgr");
    const auto profile0 = FilesBelow(DataFolder() / "Legacy-0.orvane");
    const auto profile1 = FilesBelow(DataFolder() / "Legacy-1.orvane");
    std::set<std::string> restorable = TopEntries(DataFolder());
    for (const char* entry : kRestoreExcluded)
        restorable.erase(entry);
    // Loading brings the legacy databases up to date in place, as it always did; every file stays,
    // the data files as they were, and the restore folder keeps the originals byte for byte.
    const auto oldDataWhole = [&](const char* when) {
        EXPECT_FALSE(fs::exists(DataFolder() / "orvane.profile.mgr")) << when;
        EXPECT_TRUE(fs::is_regular_file(LegacyManager())) << when;
        for (const auto& [folder, files] : {std::pair {"Legacy-0.orvane", profile0}, {"Legacy-1.orvane", profile1}}) {
            const auto now = FilesBelow(DataFolder() / folder);
            for (const auto& [path, bytes] : files) {
                ASSERT_EQ(now.count(path), 1u) << when << ": " << path;
                if (path != "orvane.profile")
                    EXPECT_EQ(now.at(path), bytes) << when << ": " << path;
            }
        }
        EXPECT_TRUE(TeamProfiles().empty()) << when;
        EXPECT_TRUE(AgentTest::SQLiteRows(AgentDatabase(), "SELECT * FROM USBSnapshotProfileInfo").empty()) << when;
        // The back-up: everything but the running program's own files, as it was.
        EXPECT_EQ(TopEntries(RestoreFolder()), restorable) << when;
        EXPECT_EQ(Slurp(RestoreFolder() / "orvane.profile.mgr"), manager) << when;
        EXPECT_EQ(FilesBelow(RestoreFolder() / "Legacy-0.orvane"), profile0) << when;
    };

    // Stopped before a profile is set up: the user is told, the start ends.
    const Start failed = Run({}, "", true, {"VELMOOR_PROBE_LEGACY_FAIL=profile"});
    EXPECT_EQ(failed.report.find("started"), std::string::npos) << failed.report;
    EXPECT_EQ(CountOf(failed.report, "launch error: Failed to upgrade Velmoor.\n\nPlease contact for support at "), 1u)
        << failed.report;
    EXPECT_NE(failed.report.find(" and provide application error log at following path:\n" +
                                 (DataFolder() / "APPLICATION_ERR_LOG.txt").string()),
              std::string::npos)
        << failed.report;
    oldDataWhole("after a stop before the set-up");

    // Stopped before the commit, in an automatic start: no window, the same state.
    const Start uncommitted = Run({"-autostart"}, "", true, {"VELMOOR_PROBE_LEGACY_FAIL=commit"});
    EXPECT_EQ(uncommitted.report.find("started"), std::string::npos) << uncommitted.report;
    EXPECT_EQ(uncommitted.report.find("launch error"), std::string::npos) << uncommitted.report;
    EXPECT_EQ(CountOf(Log(), "Legacy profile upgrade stopped before its commit"), 1u) << Log();
    oldDataWhole("after a stop before the commit");

    const Start completed = Run({}, "");
    ASSERT_NE(completed.report.find("started"), std::string::npos) << completed.report << Log();
    EXPECT_EQ(completed.report.find("launch error"), std::string::npos) << completed.report;
    for (const char* gone : {"orvane.profile.mgr", "orvane.profile.mgr.legacy", "Legacy-0.orvane", "Legacy-1.orvane"})
        EXPECT_FALSE(fs::exists(DataFolder() / gone)) << gone;
    EXPECT_FALSE(fs::exists(RestoreFolder()));
    // The clashing name made unique.
    EXPECT_EQ(TeamProfiles(), (std::vector<std::string> {"legacy-0|Legacy 0", "legacy-1|Legacy 0 (1)"}));

    // The data copied into the new folder.
    const std::string newName = VMRAppCommon::ProfileDataDirName("legacy-0", 0, 19);
    fs::path newFolder;
    for (const auto& entry : fs::recursive_directory_iterator(DataFolder()))
        if (entry.is_directory() && entry.path().filename() == newName)
            newFolder = entry.path();
    ASSERT_FALSE(newFolder.empty());
    EXPECT_EQ(Slurp(newFolder / "cache" / "blob-0.bin"), profile0.at("cache/blob-0.bin"));

    // Locations: the one inside the old folder (other letter case) moved along; the one in the
    // sibling whose name begins the same, and the one outside, kept; the cloud one dropped. The
    // FTP one is outside spaces, which team profiles do not store.
    const auto hostText = [](std::string path) {
        for (char& c : path)
            c = c == '\\' ? '/' : c;
        return path;
    };
    std::vector<std::string> locations;
    for (const std::string& row : AgentTest::SQLiteRows(AgentDatabase(),
                                                        "SELECT LOCATIONUID, SPACEUID, PATH FROM "
                                                        "'VMRTeamProfileManager.SpaceLocations' WHERE "
                                                        "PROFILEUID='legacy-0' ORDER BY LOCATIONUID"))
        locations.push_back(hostText(row));
    EXPECT_EQ(locations, (std::vector<std::string> {
                             "loc-inside|com.orvane.space.localdisk|" + (newFolder / "Store").string(),
                             "loc-legacy-0|com.orvane.space.localdisk|" + (home_ / "locations" / "legacy-0").string(),
                             "loc-sibling|com.orvane.space.localdisk|" +
                                 (DataFolder() / "Legacy-0.orvane5" / "Store").string(),
                         }));

    // Secrets: the found one moved; an absent one blanks nothing.
    EXPECT_EQ(KeychainValue("legacy-imap-key-0"), "s3cret-0");
    EXPECT_EQ(KeychainValue("legacy-imap-key-1"), "moved earlier");

    // The USB auto-copy manager goes on under the old manager's uid with the old registrations.
    EXPECT_EQ(QueryText(AgentDatabase(), "SELECT VALUE FROM DBAttributes WHERE KEY='USB_PROFILE_MANAGER_UID'"),
              kManagerUID);
    const auto usb = AgentTest::SQLiteRows(AgentDatabase(), "SELECT CONFIGURATIONUID, PROFILEUID, AGENTUID <> '' FROM "
                                           "USBSnapshotProfileInfo ORDER BY CONFIGURATIONUID");
    EXPECT_EQ(usb, (std::vector<std::string> {"Config-a|legacy-0|1", "Config-b|legacy-0|1"}));

    // Nothing is moved twice.
    const Start again = Run({"-autostart"}, "");
    EXPECT_NE(again.report.find("started"), std::string::npos) << again.report;
    EXPECT_EQ(TeamProfiles().size(), 2u);
}

TEST_F(LegacyStartup, AFailedBackUpIsShownAndTheStartGoesOnWithoutMoving)
{
    PlantLegacyData();
    // Links are not copied: the back-up fails on it.
    fs::create_directory_symlink(home_, DataFolder() / "a link");

    const Start byHand = Run({}, "");
    EXPECT_NE(byHand.report.find("started"), std::string::npos) << byHand.report << Log();
    EXPECT_EQ(CountOf(byHand.report, "launch error: Upgrade aborted as the application failed to create a save-point "
                                     "for legacy data. Please contact for support at "),
              1u)
        << byHand.report;
    const auto notMoved = [&](const char* when) {
        EXPECT_TRUE(fs::exists(DataFolder() / "orvane.profile.mgr")) << when;
        EXPECT_FALSE(fs::exists(LegacyManager())) << when;
        EXPECT_TRUE(TeamProfiles().empty()) << when;
        EXPECT_FALSE(fs::exists(RestoreFolder())) << when;
    };
    notMoved("by hand");

    const Start automatic = Run({"-autostart"}, "");
    EXPECT_NE(automatic.report.find("started"), std::string::npos) << automatic.report;
    EXPECT_EQ(automatic.report.find("launch error"), std::string::npos) << automatic.report;
    // The error log opens after this step: the line goes to standard error.
    const std::string output = Slurp(home_ / ("output-" + std::to_string(runs_) + ".txt"));
    EXPECT_EQ(CountOf(output, "ERROR: Unable to back up legacy data - " + (DataFolder() / "a link").string() +
                                  " not dir or file"),
              1u)
        << output;
    notMoved("automatic");

    fs::remove(DataFolder() / "a link");
    const Start moved = Run({"-autostart"}, "");
    EXPECT_NE(moved.report.find("started"), std::string::npos) << moved.report << Log();
    EXPECT_EQ(TeamProfiles().size(), 2u);
    EXPECT_FALSE(fs::exists(DataFolder() / "orvane.profile.mgr"));
    EXPECT_FALSE(fs::exists(RestoreFolder()));
}

TEST_F(StartupProgram, OnlyTheOutlookCheckRunsAndNomapiMakesNoMAPICall)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* agreement;
        bool checks;
    };
    // Outlook is not installed: the start finds no Outlook, says so once, and never reaches MAPI
    // itself (MAPIInitialize included); with -nomapi it does not even look.
    for (const Case& c : {Case {{}, "accept", true}, Case {{"-nomapi"}, "", false},
                          Case {{"-autostart", "-nomapi"}, "", false}}) {
        const size_t notInstalledBefore = CountOf(Log(), "It seems that Outlook is not installed on your system.");
        const size_t failedBefore = CountOf(Log(), "ERROR: MAPIInitialize failed.");
        const Start start = Run(c.arguments, c.agreement);
        EXPECT_NE(start.report.find("started"), std::string::npos) << start.report;
        EXPECT_EQ(CountOf(start.report, "mapi calls: 0\n"), 1u) << start.report;
        EXPECT_EQ(CountOf(Log(), "It seems that Outlook is not installed on your system.") > notInstalledBefore, c.checks)
            << Log();
        // One informational line: no error beside it on a host without Outlook.
        EXPECT_EQ(CountOf(Log(), "ERROR: MAPIInitialize failed."), failedBefore) << Log();
    }
}

}  // namespace LegacyStartupTest
