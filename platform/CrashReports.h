// Crash reports: on a fatal signal (or std::terminate) one text file in the crash folder with the
// signal, the fault address, a backtrace and the map of executable modules; never any memory
// content, so no key or credential of the process can end up in it. The file is owner-only
// (0600), the folder 0700, the name the local time "%Y-%m-%d %H-%M-%S" + ".txt". Afterwards the
// process dies by the same signal, so the system's own crash handling still runs.
#pragma once

#include <filesystem>

namespace DVPlatform {

// Sets the folder and installs the handlers (once per process; later calls only change the
// folder). Everything the handler needs is prepared here, so the handler itself only makes
// async-signal-safe calls.
bool InstallCrashReporter(const std::filesystem::path& folder);

}  // namespace DVPlatform
