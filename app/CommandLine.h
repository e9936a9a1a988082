// The program's command line: options begin with "-" or "/", names compared ignoring case:
// "autostart", "delay" <seconds>, "password" <text>, "loglevel" <level>, "nomapi".
#pragma once

#include <functional>

namespace VMRAppCommon {

struct StartOptions {
    bool autostart = false;
    bool noMapi = false;
    // "password" was given. Its value is never kept: it would sit in memory for nothing, since
    // no step of the start-up reads it.
    bool passwordGiven = false;
};

struct CommandLineHooks {
    // Sleeps the start-up thread for a valid "delay" (called only for a value above zero).
    std::function<void(int seconds)> sleepSeconds;
    // The preference "com.orvane.autostart" at the moment "autostart" is met (absent: true).
    std::function<bool()> autostartAllowed;
};

enum class CommandLineResult {
    Proceed,
    UsageError,    // an option without its value: the usage text is on standard error
    AutostartOff,  // an automatic start while the user switched automatic start off
};

// Walks every argument, the program path included. Usage texts go to standard error as whole
// lines; "delay" and "loglevel" are logged at severity 600 as they take effect.
CommandLineResult ParseCommandLine(int argc, char** argv, StartOptions& options, const CommandLineHooks& hooks);

// Overwrites, in the process's own argument vector, the bytes of every value that follows a
// "password" option, so the launch password never shows in the process list (other users read
// /proc/<pid>/cmdline). The argument stays (empty), so the grammar is unchanged.
void ScrubPasswordArguments(int argc, char** argv);

}  // namespace VMRAppCommon
