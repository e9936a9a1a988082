// The one main of every test program: process-wide set-up happens here exactly as the program
// does it, so tests see the same library state as users.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ZoneRules.h"
#include "streams/MimeLibrary.h"
#include "streams/transfer/CurlMultiW.h"

namespace {

// Tests point these variables at folders of their own while the engine's and Qt's threads are
// running, and those threads read the environment (a new QThread asks for QT_NO_GLIB). glibc's
// setenv of a name not yet present grows the environment array and frees the old one under any
// reader; the value of a name already present is swapped in place. So every name a test sets is
// made present here, before any thread exists, with the value its absence means.
void MakeTestVariablesPresent()
{
    const char* home = std::getenv("HOME");
    const std::string base = home && *home == '/' ? home : "/tmp";
    const std::pair<const char*, std::string> defaults[] = {
        {"XDG_CONFIG_HOME", base + "/.config"},
        {"XDG_DATA_HOME", base + "/.local/share"},
        {"XDG_CACHE_HOME", base + "/.cache"},
        {"TMPDIR", "/tmp"},
        // Empty asks the desktop, as when the name is absent.
        {"VELMOOR_DARK_MODE", ""},
    };
    for (const auto& [name, value] : defaults)
        ::setenv(name, value.c_str(), 0);
}

// The threads of this process now.
size_t ThreadCount()
{
    std::error_code error;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// LeakSanitizer's check at exit stops every thread and reads its stack; a detached worker of the
// last test that is ending just then can take its stack away under the reader, and the check dies
// ("Tracer caught signal 11"), failing a run whose tests all passed. So the end waits until the
// number of threads has held for a moment (three seconds at most: some threads never end).
void LetEndingThreadsEnd()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    size_t last = ThreadCount();
    auto heldSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until &&
           std::chrono::steady_clock::now() - heldSince < std::chrono::milliseconds(200)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const size_t now = ThreadCount();
        if (now != last) {
            last = now;
            heldSince = std::chrono::steady_clock::now();
        }
    }
}

// Tests that listen on a fixed loopback port (the OAuth redirect's) run one at a time within a
// ctest run by its resource lock; VELMOOR_TEST_HOST_LOCK names a file whose lock they also hold
// across runs on one machine, which would otherwise take the port from each other. Held until the
// program ends; the name is taken out of the environment (no thread runs yet), so that the
// program's own child processes do not wait for the lock their parent holds.
void HoldHostLock()
{
    const char* path = std::getenv("VELMOOR_TEST_HOST_LOCK");
    if (path == nullptr || *path == '\0')
        return;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    ::unsetenv("VELMOOR_TEST_HOST_LOCK");
}

}  // namespace

int main(int argc, char** argv)
{
    HoldHostLock();
    MakeTestVariablesPresent();
    DVPlatform::UseSystemZoneRules();
    DraveneMIMEEngineCommon::InitMimeLibrary();
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // As the program does at its end: the transfer thread is joined while OpenSSL is still whole.
    // Left to its idle linger, it can end during the exit handlers, after OpenSSL's own clean-up
    // has dropped the per-thread state's destructor, and that state is then never freed.
    CurlMultiW::Shutdown();
    LetEndingThreadsEnd();
    return failed;
}
