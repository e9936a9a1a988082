/*
 * Checks the instance lock, the autostart entry, the crash report and the hiding of the password
 * argument against the real operating system. Where a second process is needed, or one that may
 * die, the test starts the probe program. The probe prints a line once it has reached its state,
 * and the test reads that line before it acts, which keeps the two in step; Finish then ends the
 * probe and gives its wait status. Files go into a temporary folder of each test. Checks that need
 * an outside tool are skipped where it is not installed.
 */
#include "app/ShellServices.h"
#include "platform/AutostartEntry.h"
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include "tests/app/shell/ProbeProcess.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

using VelmoorTest::ProbeProcess;

// Runs the command through the shell and returns what it printed, stderr included. The exit code
// is -1 when the command did not exit normally, for example when a signal ended it.
std::string ShellCommandOutput(const std::string& command, int* exitCode = nullptr)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string out;
    std::array<char, 512> buffer {};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    // The exit status comes only from pclose, so the stream is released first; otherwise the
    // unique_ptr would close it a second time.
    const int status = pclose(pipe.release());
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool HaveTool(const char* tool)
{
    // The shell's "command -v" prints the tool's path or name when it is found and nothing
    // otherwise.
    return ShellCommandOutput(std::string("command -v ") + tool).find(tool) != std::string::npos;
}

// A sanitizer's own fault handler would otherwise take the signal before the report is written.
const std::vector<std::string> kProbeEnv = {"ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0",
                                            "UBSAN_OPTIONS=handle_segv=0"};

TEST(InstanceLock, HeldFromOutsideMeansAlreadyRunningAndFreeAfterExit)
{
    VelmoorTest::TempDir dir;
    const auto lockFile = dir / "InstanceLock.lock";
    {
        // Another process (here: this one, through its own open file) holds the lock.
        const int outside = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(outside, 0);
        // A flock belongs to the open file, not to the process, so this lock stands in the probe's
        // way just as another program's would. LOCK_NB makes a conflict fail at once instead of
        // waiting.
        ASSERT_EQ(flock(outside, LOCK_EX | LOCK_NB), 0);
        ProbeProcess probe({VELMOOR_SHELL_PROBE, "lock", dir.Path().string()}, kProbeEnv);
        EXPECT_EQ(probe.ReadLine(), "already running");
        probe.Finish();
        close(outside);
    }
    {
        ProbeProcess first({VELMOOR_SHELL_PROBE, "lock", dir.Path().string()}, kProbeEnv);
        // Waiting for this line makes sure the first probe has the lock before the second one
        // tries.
        ASSERT_EQ(first.ReadLine(), "owned");
        ProbeProcess second({VELMOOR_SHELL_PROBE, "lock", dir.Path().string()}, kProbeEnv);
        EXPECT_EQ(second.ReadLine(), "already running");
        second.Finish();
        // A killed owner never blocks the next start, and the file stays.
        first.Kill();
    }
    // The lock file is still there from the killed owner. What counts is the flock on it, which
    // the kernel drops with the process, not whether the file exists.
    ProbeProcess next({VELMOOR_SHELL_PROBE, "lock", dir.Path().string()}, kProbeEnv);
    EXPECT_EQ(next.ReadLine(), "owned");
    next.Finish();
    EXPECT_TRUE(std::filesystem::exists(lockFile));
}

TEST(InstanceLock, AnotherCloseOfTheFileInsideTheProcessKeepsIt)
{
    VelmoorTest::TempDir dir;
    DVPlatform::InstanceLock lock;
    ASSERT_EQ(lock.Take(dir / "InstanceLock.lock"), DVPlatform::InstanceLock::Result::Owned);
    // With fcntl locks this close would drop the lock of the whole process.
    close(open((dir / "InstanceLock.lock").c_str(), O_RDONLY));
    ProbeProcess probe({VELMOOR_SHELL_PROBE, "lock", dir.Path().string()}, kProbeEnv);
    EXPECT_EQ(probe.ReadLine(), "already running");
    probe.Finish();
    lock.Release();
    EXPECT_FALSE(lock.IsHeld());
    DVPlatform::InstanceLock missing;
    // A folder that does not exist is an error and throws; it must not be mistaken for another
    // running instance.
    EXPECT_THROW(missing.Take(dir / "no" / "such" / "InstanceLock.lock"), std::system_error);
}

TEST(Autostart, EntryQuotesThePathAndPassesTheValidator)
{
    VelmoorTest::TempDir dir;
    // The path gathers characters that need care in an Exec line: a space, double quotes, a dollar
    // sign and a percent sign.
    const std::filesystem::path program = "/opt/Orvane Apps/Velmoor \"2\"/bin$x/velmoor%1";
    std::string error;
    ASSERT_TRUE(DVPlatform::WriteAutostartEntry(dir / "autostart", "VMRSoloApp", "Velmoor", program, error)) << error;
    const std::string text = VelmoorTest::ReadFile(dir / "autostart" / "VMRSoloApp.desktop");
    // Inside the quotes the space stays as it is, the double quote and the dollar sign get a
    // backslash, and the percent sign is doubled, since a single one starts a field code:
    // "velmoor%1" becomes "velmoor%%1".
    EXPECT_NE(text.find("Exec=\"/opt/Orvane Apps/Velmoor \\\"2\\\"/bin\\$x/velmoor%%1\" -autostart\n"), std::string::npos) << text;
    // One backslash in the path comes out as four in the file.
    EXPECT_EQ(DVPlatform::AutostartExecLine("/a\\b"), "\"/a\\\\\\\\b\" -autostart");
    // Written again over an older entry: one whole file, nothing left behind.
    ASSERT_TRUE(DVPlatform::WriteAutostartEntry(dir / "autostart", "VMRSoloApp", "Velmoor", "/usr/bin/velmoor", error));
    // A temporary file left over from the writing would make this count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "autostart"), {}), 1);
    if (!HaveTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-utils is not installed";
    // The plain path was written last, so the difficult one goes back in for the validator to
    // judge.
    ASSERT_TRUE(DVPlatform::WriteAutostartEntry(dir / "autostart", "VMRSoloApp", "Velmoor", program, error));
    int exitCode = -1;
    const std::string report = ShellCommandOutput("desktop-file-validate '" + (dir / "autostart" / "VMRSoloApp.desktop").string() + "'", &exitCode);
    EXPECT_EQ(exitCode, 0) << report;
    EXPECT_EQ(report.find("error"), std::string::npos) << report;
}

TEST(Autostart, ConfigureAutoStartPointsAtThisProgram)
{
    VelmoorTest::TempDir dir;
    // Leads the entry into the temporary folder, so the test leaves the user's real autostart
    // folder alone.
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    VMRAppCommon::ConfigureAutoStart();
    const std::string text = VelmoorTest::ReadFile(dir / "autostart" / "VMRSoloApp.desktop");
    // Compares the raw path, so it holds only while the test program's own path has no character
    // that the entry escapes.
    EXPECT_NE(text.find("Exec=\"" + DVPlatform::CurrentProgramPath().string() + "\" -autostart"), std::string::npos) << text;
    unsetenv("XDG_CONFIG_HOME");
}

// The word that tells the probe how to crash, the signal it must die of, and that signal's name as
// the report prints it.
struct CrashCase {
    const char* how;
    int signal;
    const char* name;
};

class CrashReport : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashReport, OneOwnerOnlyReportWithoutMemoryThenTheSameSignal)
{
    VelmoorTest::TempDir dir;
    const std::string secret = "planted-secret-7f3a9c1e-application-key";
    ProbeProcess probe({VELMOOR_SHELL_PROBE, "crash", dir.Path().string(), secret, GetParam().how}, kProbeEnv);
    // rfind with position 0 is a prefix test, so the line may go on after "ready".
    EXPECT_EQ(probe.ReadLine().rfind("ready", 0), 0u);
    const int status = probe.Finish();
    // The report must not swallow the crash: a probe that exits normally after writing it fails
    // here.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);

    const auto folder = dir / "CrashReports";
    struct stat folderInfo {};
    ASSERT_EQ(stat(folder.c_str(), &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
    std::vector<std::filesystem::path> reports(std::filesystem::directory_iterator(folder), {});
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].filename().string();
    // The time differs on each run, so only the length, 23 characters, and the ending are
    // compared.
    EXPECT_EQ(name.size(), std::string("2026-12-17 07-05-48.txt").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    struct stat fileInfo {};
    ASSERT_EQ(stat(reports[0].c_str(), &fileInfo), 0);
    EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);
    const std::string text = VelmoorTest::ReadFile(reports[0]);
    EXPECT_NE(text.find(std::string("(") + GetParam().name + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("Backtrace:\n"), std::string::npos);
    EXPECT_NE(text.find("app_shell_probe"), std::string::npos);  // frames and module map name the program
    // Two separate pieces of the key are looked for, so a report that holds just a part of it is
    // caught too.
    EXPECT_EQ(text.find("planted-secret"), std::string::npos);
    EXPECT_EQ(text.find("7f3a9c1e"), std::string::npos);
}

// "terminate" expects SIGABRT because std::terminate calls abort by default.
INSTANTIATE_TEST_SUITE_P(Signals, CrashReport,
                         testing::Values(CrashCase {"segv", SIGSEGV, "SIGSEGV"}, CrashCase {"terminate", SIGABRT, "SIGABRT"}));

TEST(PasswordOption, ValueNeverInTheProcessListNorTheLog)
{
    if (!HaveTool("ps"))
        GTEST_SKIP() << "procps is not installed";
    VelmoorTest::TempDir dir;
    const auto log = dir / "log.txt";
    ProbeProcess probe({VELMOOR_SHELL_PROBE, "password", log.string(), "-nomapi", "-password", "hunter2-xyzzy", "-autostart"},
                       kProbeEnv);
    // ps may look only after this line; earlier it could still see the value.
    ASSERT_EQ(probe.ReadLine(), "ready");
    const std::string args = ShellCommandOutput("ps -o args= -p " + std::to_string(probe.Pid()));
    // The option's name must still be listed, which proves that ps saw the probe's arguments and
    // that only the value is gone.
    EXPECT_NE(args.find("-password"), std::string::npos) << args;
    EXPECT_EQ(args.find("hunter2"), std::string::npos) << args;
    const std::string cmdline = VelmoorTest::ReadFile("/proc/" + std::to_string(probe.Pid()) + "/cmdline");
    EXPECT_EQ(cmdline.find("hunter2"), std::string::npos);
    // The probe is finished before its log is read, so the log is complete.
    probe.Finish();
    const std::string logText = VelmoorTest::ReadFile(log);
    // The parser did receive the password; the log records that it was given, but not its text.
    EXPECT_NE(logText.find("password given: 1"), std::string::npos) << logText;
    EXPECT_EQ(logText.find("hunter2"), std::string::npos);
}

}  // namespace
