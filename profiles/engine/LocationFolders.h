// Whether one storage folder lies inside another: a store moved into one of its own sub-folders
// would copy into itself and then delete what it copied.
#pragma once

#include "streams/fs/DVPath.h"

namespace VMRAppCommon {

// True when both paths are on the same storage and the candidate lies strictly below the folder,
// compared element by element ("D:\\Backups2" is not inside "D:\\Backups"; "/" and "\\" both separate).
bool IsInsideLocationFolder(const DVFileSystem::DVPath& folder, const DVFileSystem::DVPath& candidate);

// Whether the local path text is the folder or lies below it, element by element and ignoring case
// as the system's disks compare names ("IMAP-1234" does not hold "IMAP-12345\x"). On true,
// remainder holds the candidate's own elements below the folder, joined by backslashes.
bool IsLocalPathWithinFolder(const std::u16string& folder, const std::u16string& candidate,
                             std::u16string& remainder);

}  // namespace VMRAppCommon
