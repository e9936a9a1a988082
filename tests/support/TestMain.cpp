// The one main of every test program: process-wide set-up happens here exactly as the program
// does it, so tests see the same library state as users.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace

int main(int argc, char** argv)
{
    MakeTestVariablesPresent();
    DVPlatform::UseSystemZoneRules();
    DraveneMIMEEngineCommon::InitMimeLibrary();
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // As the program does at its end: the transfer thread is joined while OpenSSL is still whole.
    // Left to its idle linger, it can end during the exit handlers, after OpenSSL's own clean-up
    // has dropped the per-thread state's destructor, and that state is then never freed.
    CurlMultiW::Shutdown();
    return failed;
}
