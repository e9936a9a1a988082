// The whole start-up controller in the real program (the start-up probe), one process per start,
// on the offscreen platform with every XDG folder in a temporary folder.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agents/security/AppSecurityManager.h"
#include "platform/HostPath.h"
#include "streams/security/RSAEncryption.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// A query's first column of the first row; "" when the file, table or row is missing.
std::string QueryText(const fs::path& database, const std::string& sql)
{
    if (!fs::exists(database))
        return {};
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return value;
}

void Execute(const fs::path& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

struct Start {
    int exitCode = -1;
    std::string report;
};

class StartupController : public testing::Test {
protected:
    fs::path DataFolder() const { return home_ / "data" / "Orvane" / "Velmoor-AppData"; }
    fs::path AgentDatabase() const { return DataFolder() / "orvane.vmragent"; }
    std::string Log() const { return Slurp(DataFolder() / "APPLICATION_ERR_LOG.txt"); }
    std::string Preference(const std::string& key) const
    {
        return QueryText(DataFolder() / ".preferences", "SELECT VALUE FROM AppPreferences WHERE KEY='" + key + "'");
    }
    std::string SchemaVersion() const
    {
        return QueryText(AgentDatabase(), "SELECT VALUE FROM DBSchemaInfo WHERE KEY='DB_SCHEMA_MINOR'");
    }

    // Runs the program to its end (bounded); agreement: "accept", "decline" or "".
    Start Run(const std::vector<std::string>& arguments, const std::string& agreement, bool quit = true,
              const std::vector<std::string>& extraEnv = {})
    {
        const fs::path report = home_ / ("report-" + std::to_string(++runs_) + ".txt");
        std::vector<std::string> env = {
            "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen",
            "VELMOOR_DARK_MODE=0",
            "ASAN_OPTIONS=detect_leaks=0",
            "QTWEBENGINE_DISABLE_SANDBOX=1",
            "VELMOOR_PROBE_REPORT=" + report.string(),
            "VELMOOR_PROBE_AGREEMENT=" + agreement,
            std::string("VELMOOR_PROBE_QUIT=") + (quit ? "1" : "0"),
        };
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string setting = *entry;
            const std::string name = setting.substr(0, setting.find('=') + 1);
            bool replaced = false;
            for (const auto& own : env)
                replaced = replaced || own.compare(0, name.size(), name) == 0;
            if (!replaced && name != "DISPLAY=" && name != "WAYLAND_DISPLAY=")
                env.push_back(setting);
        }
        std::vector<std::string> argv = {VELMOOR_STARTUP_PROBE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args, envp;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = (home_ / ("output-" + std::to_string(runs_) + ".txt")).string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        Start result;
        const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << args[0];
            return result;
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end; output:\n" << Slurp(output);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.report = Slurp(report);
        return result;
    }

    void SetUp() override
    {
        fs::create_directories(home_ / "runtime");
        fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }

    VelmoorTest::TempDir temp_;
    fs::path home_ = temp_.Path();
    int runs_ = 0;
};

TEST_F(StartupController, FirstStartAsksForTheAgreementThenStartsTheWholeEngine)
{
    const Start start = Run({}, "accept");
    EXPECT_EQ(start.exitCode, 0) << start.report << Log();
    EXPECT_EQ(CountOf(start.report, "agreement shown: License Agreement ["), 1u) << start.report;
    EXPECT_EQ(CountOf(start.report, "[Accept|Decline] rich text: 1"), 1u) << start.report;
    // The splash comes only after the agreement.
    EXPECT_LT(start.report.find("agreement shown"), start.report.find("splash shown")) << start.report;
    EXPECT_NE(start.report.find("started"), std::string::npos) << start.report;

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
    const Start declined = Run({}, "decline");
    EXPECT_EQ(declined.exitCode, 0) << declined.report;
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

TEST_F(StartupController, ANewerAgentDatabaseStopsTheStartAndStaysUntouched)
{
    ASSERT_EQ(Run({}, "accept").exitCode, 0);
    Execute(AgentDatabase(), "UPDATE DBSchemaInfo SET VALUE='220531' WHERE KEY='DB_SCHEMA_MINOR'");
    const std::string before = Slurp(AgentDatabase());
    const auto modified = fs::last_write_time(AgentDatabase());

    const Start automatic = Run({"-autostart"}, "");
    EXPECT_EQ(automatic.report.find("started"), std::string::npos) << automatic.report;
    EXPECT_EQ(automatic.report.find("launch error"), std::string::npos) << automatic.report;
    const Start byHand = Run({}, "");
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
    EXPECT_EQ(CountOf(wrong.report, "password refused: Invalid password. Please try again."), 1u) << wrong.report;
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
