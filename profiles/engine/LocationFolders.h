// Whether one storage folder lies inside another: a store moved into one of its own sub-folders
// would copy into itself and then delete what it copied.
#pragma once

#include "streams/fs/DVPath.h"

namespace VMRAppCommon {

// True when both paths are on the same storage and the candidate lies strictly below the folder,
// compared element by element ("D:\\Backups2" is not inside "D:\\Backups"; "/" and "\\" both separate).
bool IsInsideLocationFolder(const DVFileSystem::DVPath& folder, const DVFileSystem::DVPath& candidate);

}  // namespace VMRAppCommon
