// The start-up's two steps for data of older versions: the back-up and rename before the error log
// opens, and the move of the legacy profiles once the agent database is open.
#pragma once

#include <functional>
#include <string>

namespace VMRAppCommon {

// When "orvane.profile.mgr" is in the data folder and "orvane.profile.mgr.legacy" is not: copies
// the data folder, without the files of the running program, into the restore folder beside it
// (the data folder's text followed by "_RESTORE") and renames the former to the latter. A failure
// is shown (not with autostart) and the start goes on; the next start tries again.
void PrepareLegacyData(const std::u16string& dataFolder, bool autostart);

// When "orvane.profile.mgr.legacy" is in the data folder: moves its profiles into the local
// agent's profile manager. False when the start must end (the agent database is as before and
// the legacy files stay for the next start).
bool MigrateLegacyData(const std::u16string& dataFolder);

// For the start-up tests only: asked before each profile is set up ("profile") and before the
// commit ("commit"); false abandons the move there.
void SetLegacyMigrationFailpoint(std::function<bool(const char* step)> failpoint);

}  // namespace VMRAppCommon
