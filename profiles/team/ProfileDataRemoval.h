// Removal of one profile's data folder inside its manager's folder. Only a single plain folder
// name strictly inside the manager's folder is ever deleted; entries get their owner's rights
// back first (read-only files are common in backups), and no symbolic link is followed.
#pragma once

#include <string>

namespace VMRAppCommon {

// True for a non-empty single path element that is not "." or "..".
bool IsPlainFolderName(const std::u16string& name);

// 0 removed or not there; 2 the folder could not be removed (logged); 3 refused, because the
// name is not a plain folder name (logged, nothing touched).
int RemoveProfileDataFolder(const std::u16string& managerFolder, const std::u16string& folderName);

// The data folder of a profile: the manager's folder joined with the folder name.
std::u16string JoinProfileDataFolder(const std::u16string& managerFolder, const std::u16string& folderName);

}  // namespace VMRAppCommon
