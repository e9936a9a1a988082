// The whole start-up controller in the real program (the start-up probe), one process per start,
// on the offscreen platform with every XDG folder in a temporary folder.
#include "tests/app/startup/StartupProgramRun.h"

#include <sys/file.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "agents/security/AppSecurityManager.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/security/RSAEncryption.h"
#include "tests/support/engine/EngineStart.h"

namespace {

namespace fs = std::filesystem;
using StartupProgramRun::CountOf;
using StartupProgramRun::Execute;
using StartupProgramRun::QueryText;
using StartupProgramRun::Slurp;
using StartupProgramRun::Start;
using StartupController = StartupProgramRun::StartupProgram;

TEST_F(StartupController, FirstStartAsksForTheAgreementThenStartsTheWholeEngine)
{
    const Start start = Run({}, "accept");
    EXPECT_EQ(start.exitCode, 0) << start.report << Log();
    EXPECT_EQ(CountOf(start.report, "agreement shown: License Agreement ["), 1u) << start.report;
    EXPECT_EQ(CountOf(start.report, "[Accept|Decline] rich text: 1"), 1u) << start.report;
    // The splash comes only after the agreement.
    EXPECT_LT(start.report.find("agreement shown"), start.report.find("splash shown")) << start.report;
    EXPECT_NE(start.report.find("started"), std::string::npos) << start.report;
    EXPECT_NE(start.report.find("task agent manager: set"), std::string::npos) << start.report;

    EXPECT_EQ(Preference("com.orvane.licenseagreed"), "true");
    EXPECT_TRUE(fs::exists(DataFolder() / "InstanceLock.lock"));
    EXPECT_TRUE(fs::exists(DataFolder() / "KeyChain"));
    EXPECT_EQ(SchemaVersion(), "220530");
    EXPECT_TRUE(fs::exists(DataFolder() / "com.orvane.apptasks" / "orvane.tasks"));
    EXPECT_NE(QueryText(DataFolder() / "com.orvane.apptasks" / "orvane.tasks",
                        "SELECT name FROM sqlite_master WHERE name='AppTasks'"), "");
    EXPECT_TRUE(fs::exists(home_ / "config" / "autostart" / "VMRSoloApp.desktop"));
    const std::string log = Log();
    EXPECT_NE(log.find("VMRApp::Initialize - Complete"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    // The zone rules in use: those the build compiled from the system's tzdata.
    EXPECT_EQ(CountOf(log, "[Info] Time-zone rules: tz data "), 1u) << log;
    EXPECT_EQ(CountOf(log, "ICU's built-in"), 0u) << log;

    // The second start (automatic) needs no agreement and leaves the version as it is.
    const Start again = Run({"-autostart"}, "");
    EXPECT_EQ(again.exitCode, 0) << again.report << Log();
    EXPECT_EQ(CountOf(again.report, "agreement shown"), 0u) << again.report;
    EXPECT_NE(again.report.find("started"), std::string::npos) << again.report;
    EXPECT_EQ(SchemaVersion(), "220530");

    // With automatic start switched off, an automatic start ends silently; a start by hand runs.
    Execute(DataFolder() / ".preferences",
            "INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.autostart', '0')");
    const size_t completed = CountOf(Log(), "VMRApp::Initialize - Complete");
    const Start off = Run({"-autostart"}, "");
    EXPECT_EQ(off.exitCode, 0) << off.report;
    EXPECT_EQ(off.report.find("started"), std::string::npos) << off.report;
    EXPECT_EQ(CountOf(Log(), "VMRApp::Initialize - Complete"), completed);
    const Start byHand = Run({"-nomapi"}, "");
    EXPECT_NE(byHand.report.find("started"), std::string::npos) << byHand.report;
}

TEST_F(StartupController, DecliningOrAnAutomaticStartBeforeAcceptanceEnds)
{
    // A declined agreement ends the start unstarted, which its status says.
    const Start declined = Run({}, "decline");
    EXPECT_EQ(declined.exitCode, 1) << declined.report;
    EXPECT_EQ(CountOf(declined.report, "agreement shown"), 1u) << declined.report;
    EXPECT_EQ(declined.report.find("started"), std::string::npos) << declined.report;
    EXPECT_EQ(declined.report.find("splash shown"), std::string::npos) << declined.report;
    EXPECT_EQ(Preference("com.orvane.licenseagreed"), "");
    EXPECT_FALSE(fs::exists(AgentDatabase()));
    // The error log is not open yet: the line goes to standard error.
    EXPECT_NE(Slurp(home_ / "output-1.txt").find("ERROR: License must be accepted for application to launch"),
              std::string::npos);

    const Start automatic = Run({"-autostart"}, "accept");
    EXPECT_EQ(automatic.exitCode, 0) << automatic.report;
    EXPECT_EQ(CountOf(automatic.report, "agreement shown"), 0u) << automatic.report;
    EXPECT_EQ(automatic.report.find("started"), std::string::npos) << automatic.report;
    EXPECT_EQ(Slurp(home_ / "output-2.txt").find("License must be accepted"), std::string::npos);
    EXPECT_EQ(Preference("com.orvane.licenseagreed"), "");
}

// Refused starts end non-zero and claim nothing they did not do: the usage errors before any lock
// exists, a second copy while another holds the instance lock (it shows the launch error, and no
// tray icon of its own beside the running copy's).
TEST_F(StartupController, RefusedStartsEndNonZeroAndLogOnlyWhatTheyDid)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string usage;
    };
    const Case usageCases[] = {
        {{"-nomapi", "-delay"}, "Invalid usage -delay: Provide an integer value in seconds.\n"},
        {{"-loglevel"}, "Invalid usage -loglevel: Provide a level.\n"},
    };
    for (const Case& c : usageCases) {
        SCOPED_TRACE(c.usage);
        const Start start = Run(c.arguments, "");
        const std::string output = Slurp(home_ / ("output-" + std::to_string(runs_) + ".txt"));
        EXPECT_EQ(start.exitCode, 2) << start.report << output;
        // The usage is a line of its own: the next line starts after it, not on it.
        EXPECT_NE(output.find(c.usage), std::string::npos) << output;
        EXPECT_EQ(output.find("VMRSoloApp::Terminate"), std::string::npos) << output;
        EXPECT_EQ(start.report.find("started"), std::string::npos) << start.report;
    }

    // Another copy holds the instance lock (an operating-system lock on the file, as the
    // program's own).
    const int held = open((DataFolder() / "InstanceLock.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Start second = Run({"-nomapi"}, "");
    const std::string output = Slurp(home_ / ("output-" + std::to_string(runs_) + ".txt"));
    EXPECT_EQ(second.exitCode, 1) << second.report << output;
    EXPECT_EQ(CountOf(second.report, "launch error: Application is already running."), 1u) << second.report;
    EXPECT_EQ(CountOf(second.report, "tray icon at the launch error: hidden"), 1u) << second.report;
    EXPECT_EQ(output.find("instance lock released"), std::string::npos) << output;
    EXPECT_EQ(output.find("VMRSoloApp::Terminate"), std::string::npos) << output;
    close(held);

    // Once the other copy has gone, a start runs and ends as before.
    const Start running = Run({"-nomapi"}, "");
    EXPECT_EQ(running.exitCode, 0) << running.report;
    EXPECT_NE(running.report.find("started"), std::string::npos) << running.report;
}

TEST_F(StartupController, ANewerAgentDatabaseStopsTheStartAndStaysUntouched)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    Execute(AgentDatabase(), "UPDATE DBSchemaInfo SET VALUE='220531' WHERE KEY='DB_SCHEMA_MINOR'");
    const std::string before = Slurp(AgentDatabase());
    const auto modified = fs::last_write_time(AgentDatabase());

    // Neither start ran the program, automatic or by hand: both end non-zero.
    const Start automatic = Run({"-autostart"}, "");
    EXPECT_EQ(automatic.exitCode, 1) << automatic.report;
    EXPECT_EQ(automatic.report.find("started"), std::string::npos) << automatic.report;
    EXPECT_EQ(automatic.report.find("launch error"), std::string::npos) << automatic.report;
    const Start byHand = Run({}, "");
    EXPECT_EQ(byHand.exitCode, 1) << byHand.report;
    EXPECT_EQ(byHand.report.find("started"), std::string::npos) << byHand.report;
    EXPECT_EQ(CountOf(byHand.report, "launch error: ERROR: Application settings have been upgraded by a newer version "
                                     "of Velmoor but you are running an older version."), 1u) << byHand.report;

    EXPECT_EQ(CountOf(Log(), "ERROR: ERROR: Application downgraded. Required DB_SCHEMA_FREEZE: 220531"), 2u) << Log();
    EXPECT_EQ(Slurp(AgentDatabase()), before);
    EXPECT_EQ(fs::last_write_time(AgentDatabase()), modified);
    EXPECT_EQ(SchemaVersion(), "220531");
}

TEST_F(StartupController, AnOlderAgentDatabaseIsUpgradedToTheCurrentVersion)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    Execute(AgentDatabase(), "UPDATE DBSchemaInfo SET VALUE='220529' WHERE KEY='DB_SCHEMA_MINOR'");
    const Start start = Run({"-autostart"}, "");
    EXPECT_NE(start.report.find("started"), std::string::npos) << start.report << Log();
    EXPECT_EQ(SchemaVersion(), "220530");
}

// Backup profiles set up through the engine's own start in this process, as the program would;
// the data folder of each, by name. The key chain's own password lives under XDG_CONFIG_HOME,
// which must be the program's.
std::map<std::string, fs::path> SetUpBackupProfilesFor(const fs::path& home, const fs::path& dataFolder,
                                                     const std::vector<std::string>& names)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = config ? std::optional<std::string>(config) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::map<std::string, fs::path> folders;
    {
        VelmoorTest::EngineStart engine(dataFolder);
        EXPECT_EQ(engine.Start(), 0);
        auto manager = engine.ProfileManager();
        EXPECT_TRUE(manager);
        for (size_t i = 0; manager && i < names.size(); ++i) {
            auto setup = std::make_shared<VMRAppCommon::VMRProfileSetupInfo>();
            setup->profileUID = "upgrade-" + std::to_string(i);
            setup->profileName = std::u16string(names[i].begin(), names[i].end());
            setup->sourceType = 19;
            setup->sourceInfo = u"imap.example.org";
            VMRAppCommon::ProfilePtr profile;
            EXPECT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0) << names[i];
            if (profile)
                folders[names[i]] = DVPlatform::ToHostPath(profile->GetDataDirectory());
        }
    }
    if (saved)
        setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    return folders;
}

TEST_F(StartupController, AnOlderAgentDatabaseUpgradesEachProfileOnce)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    const auto folders = SetUpBackupProfilesFor(home_, DataFolder(), {"Work mail", "Home mail"});
    ASSERT_EQ(folders.size(), 2u);
    Execute(AgentDatabase(), "UPDATE DBSchemaInfo SET VALUE='220529' WHERE KEY='DB_SCHEMA_MINOR'");

    const Start start = Run({"-autostart"}, "");
    EXPECT_NE(start.report.find("started"), std::string::npos) << start.report << Log();
    EXPECT_EQ(SchemaVersion(), "220530");
    // Upgraded before the version is written, and not again when the profiles are opened after it.
    for (const auto& [name, folder] : folders)
        EXPECT_EQ(CountOf(Slurp(folder / "orvane.profile.log"), "Upgrading profile."), 1u) << name;

    // At the current version nothing is upgraded again.
    ASSERT_NE(Run({"-autostart"}, "").report.find("started"), std::string::npos);
    for (const auto& [name, folder] : folders)
        EXPECT_EQ(CountOf(Slurp(folder / "orvane.profile.log"), "Upgrading profile."), 1u) << name;
}

TEST_F(StartupController, AProfileThatCannotOpenLeavesTheOlderVersionInPlace)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    ASSERT_EQ(SetUpBackupProfilesFor(home_, DataFolder(), {"Work mail", "Home mail"}).size(), 2u);
    Execute(AgentDatabase(), "UPDATE DBSchemaInfo SET VALUE='220529' WHERE KEY='DB_SCHEMA_MINOR'");

    // The profile is closed after the version was written and before the profiles are opened.
    const Start failed = Run({"-autostart"}, "", true, {"VELMOOR_PROBE_CLOSE_PROFILE=Home mail"});
    EXPECT_EQ(CountOf(failed.report, "profile closed: Home mail"), 1u) << failed.report;
    EXPECT_EQ(failed.exitCode, 1) << failed.report;
    EXPECT_EQ(failed.report.find("started"), std::string::npos) << failed.report;
    EXPECT_EQ(failed.report.find("launch error"), std::string::npos) << failed.report;
    EXPECT_EQ(CountOf(Log(), "ERROR: VMRApp::Initialize - Unable to initialize app"), 1u) << Log();
    EXPECT_EQ(SchemaVersion(), "220529");

    // The next start completes the upgrade.
    const Start next = Run({"-autostart"}, "");
    EXPECT_EQ(next.exitCode, 0) << next.report;
    EXPECT_NE(next.report.find("started"), std::string::npos) << next.report << Log();
    EXPECT_EQ(SchemaVersion(), "220530");
}

// A start that throws has not started either: it ends non-zero, and the next start runs.
TEST_F(StartupController, AStartThatThrowsEndsNonZero)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    const Start thrown = Run({"-autostart"}, "", true, {"VELMOOR_PROBE_THROW_AT_OPEN=1"});
    EXPECT_EQ(CountOf(thrown.report, "throwing at open"), 1u) << thrown.report;
    EXPECT_EQ(thrown.exitCode, 1) << thrown.report << Log();
    EXPECT_EQ(thrown.report.find("started"), std::string::npos) << thrown.report;
    EXPECT_EQ(CountOf(Log(), "An Exception occurred during initialization, terminating"), 1u) << Log();

    const Start next = Run({"-autostart"}, "");
    EXPECT_EQ(next.exitCode, 0) << next.report << Log();
    EXPECT_NE(next.report.find("started"), std::string::npos) << next.report;
}

// The windows load while the start runs: a start refused before they have loaded still ends
// the program, with its status, through the event loop that only runs afterwards.
TEST_F(StartupController, AStartRefusedWhileTheWindowsLoadEndsTheProgram)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    for (const Case& c : {Case {{"-loglevel"}, 2}, Case {{"-autostart", "-loglevel"}, 2}}) {
        const Start refused = Run(c.arguments, "", true, {"VELMOOR_PROBE_HOLD_WINDOWS=1"});
        EXPECT_EQ(CountOf(refused.report, "windows held until the start ended: yes\n"), 1u) << refused.report;
        EXPECT_EQ(refused.report.find("started"), std::string::npos) << refused.report;
        EXPECT_EQ(refused.exitCode, c.exitCode) << refused.report;
        EXPECT_EQ(CountOf(refused.report, "exit " + std::to_string(c.exitCode) + "\n"), 1u) << refused.report;
    }
}

// Work handed to the GUI thread after its event loop has ended is dropped with the application,
// and the program ends: dropped while Qt held the queue's lock, a call holding the last reference
// to an item with queued work of its own waited on that lock for ever.
TEST_F(StartupController, WorkLeftQueuedAtTheEndDoesNotKeepTheProgramRunning)
{
    const Start start = Run({}, "accept", true, {"VELMOOR_PROBE_QUEUED_AT_END=1"});
    EXPECT_NE(start.report.find("started"), std::string::npos) << start.report;
    EXPECT_EQ(CountOf(start.report, "work left queued\n"), 1u) << start.report;
    EXPECT_EQ(CountOf(start.report, "exit 0\n"), 1u) << start.report;
    EXPECT_EQ(start.exitCode, 0) << start.report << Log();
}

TEST_F(StartupController, LaunchPasswordFromTheWindowOrTheRememberedKey)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    {
        auto security = std::make_shared<VMRAppCommon::AppSecurityManager>(
            DVPlatform::FromHostPath((DataFolder() / "KeyChain").string()));
        std::string publicPEM, privatePEM;
        ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
        ASSERT_EQ(security->SetPublicKey(publicPEM), 0);
        ASSERT_EQ(security->SetPassword("", "s3cret pass"), 0);
        // Only the launch asks; the dashboard's own lock is a separate matter.
        security->SetPasswordOnDashboard(false);
    }
    // Even an automatic start asks when no key is remembered; a wrong password ends the start.
    const Start wrong = Run({"-autostart"}, "", true, {"VELMOOR_PROBE_PASSWORD=not it"});
    EXPECT_EQ(CountOf(wrong.report, "password window"), 1u) << wrong.report;
    EXPECT_EQ(CountOf(wrong.report, "password refused: Please enter a valid password."), 1u) << wrong.report;
    EXPECT_EQ(wrong.report.find("started"), std::string::npos) << wrong.report;
    EXPECT_EQ(CountOf(Log(), "ERROR: Unable to unlock VMRApp with password"), 1u) << Log();

    const Start right = Run({"-autostart"}, "", true, {"VELMOOR_PROBE_PASSWORD=s3cret pass", "VELMOOR_PROBE_REMEMBER=1"});
    EXPECT_EQ(CountOf(right.report, "password window"), 1u) << right.report;
    EXPECT_NE(right.report.find("started"), std::string::npos) << right.report << Log();

    // Remembered: the next start unlocks without a window.
    const Start remembered = Run({}, "");
    EXPECT_EQ(CountOf(remembered.report, "password window"), 0u) << remembered.report << Log();
    EXPECT_NE(remembered.report.find("started"), std::string::npos) << remembered.report << Log();
    EXPECT_EQ(CountOf(Log(), "Unable to unlock VMRApp with password"), 1u);
}

}  // namespace
