// The start-up's small host services: the crash-report filter, the start at log-on and the
// single-instance lock, each on the data folder the application information names.
#pragma once

#include <string>

namespace VMRAppCommon {

// The data folder in host form, created with its missing parents (owner-only where new).
std::string PrepareDataFolder();

// Reports of fatal signals go to <data folder>/CrashReports (owner-only).
bool InstallTopLevelExceptionFilter(const std::string& hostDataFolder);

// Points the desktop's autostart entry "VMRSoloApp" at this program with "-autostart"; written
// on every start, failures only logged.
void ConfigureAutoStart();

enum class InstanceLockResult { Owned, AlreadyRunning };
// "InstanceLock.lock" in the data folder; a lock error throws std::system_error.
InstanceLockResult TakeInstanceLock(const std::string& hostDataFolder);
void ReleaseInstanceLock();
bool HoldsInstanceLock();

}  // namespace VMRAppCommon
