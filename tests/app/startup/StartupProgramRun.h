// Runs the real program (the start-up probe) to its end, one process per start, on the offscreen
// platform with every XDG folder in a temporary folder, and reads what it left behind.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <fcntl.h>
#include <signal.h>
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

#include "tests/support/TempDir.h"

// POSIX leaves the declaration of this list to the program; Run reads it to pass on the settings
// it does not set itself.
extern char** environ;

namespace StartupProgramRun {

namespace fs = std::filesystem;

// A file that cannot be opened gives "", the same as an empty one, so a caller that must tell them
// apart has to check for the file first.
inline std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    // The search resumes behind each hit, so hits do not overlap: "aa" is counted twice in "aaaa".
    // An empty text to look for would never move the position on, so callers must pass at least
    // one character.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// A query's first column of the first row; "" when the file, table or row is missing.
inline std::string QueryText(const fs::path& database, const std::string& sql)
{
    if (!fs::exists(database))
        return {};
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // SQLite hands out a null pointer for an SQL NULL, which a std::string must not be built
        // from; such a value therefore ends as "" as well.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    // SQLite hands out a handle even when opening fails, so the close stands outside the success
    // branch.
    sqlite3_close_v2(db);
    return value;
}

// Unlike QueryText this opens for writing and creates a missing database. A failed ASSERT leaves
// this function, not the test that called it.
inline void Execute(const fs::path& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

struct Start {
    // Stays -1, with an empty report, when the process could not be started at all.
    int exitCode = -1;
    std::string report;
};

// All runs within one test share the same home folder, so a later start finds the data an earlier
// one left.
class StartupProgram : public testing::Test {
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
        // The probe appends to its report, so each run gets a file name of its own: the first
        // writes report-1.txt, and its output goes to output-1.txt.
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
        // Added before the inherited settings are looked at, so that these names displace
        // inherited ones too.
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string setting = *entry;
            // The name keeps its '=', so that "HOME=" cannot match an own entry such as
            // "HOMEPAGE=x". An entry without '=' yields an empty name, which matches at once and
            // is dropped.
            const std::string name = setting.substr(0, setting.find('=') + 1);
            bool replaced = false;
            for (const auto& own : env)
                replaced = replaced || own.compare(0, name.size(), name) == 0;
            if (!replaced && name != "DISPLAY=" && name != "WAYLAND_DISPLAY=")
                env.push_back(setting);
        }
        std::vector<std::string> argv = {VELMOOR_STARTUP_PROBE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // These arrays point into the strings of argv and env, so neither vector may change from
        // here until the spawn.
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
        // File actions run in the order they were added: standard output must already be the file
        // when standard error is made a copy of it.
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
        // A bound for a program that hangs, not a measure: a loaded machine starts it slowly.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // This blocking wait reaps the killed process and fills in status, so the exit
                // code below becomes 128 + 9 = 137.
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
        // A runtime folder must belong to its owner alone; replacing the permissions gives exactly
        // 0700 whatever the umask was.
        fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }

    VelmoorTest::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it.
    fs::path home_ = temp_.Path();
    int runs_ = 0;
};

}  // namespace StartupProgramRun
