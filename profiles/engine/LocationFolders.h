// Whether one storage folder lies inside another: a store moved into one of its own sub-folders
// would copy into itself and then delete what it copied.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "streams/fs/DVPath.h"

namespace DraveneMIMEEngineCommon {
class ILocationBase;
class StorageLocation;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

// True when both paths are on the same storage and the candidate lies strictly below the folder,
// compared element by element ("D:\\Backups2" is not inside "D:\\Backups"; "/" and "\\" both separate).
bool IsInsideLocationFolder(const DVFileSystem::DVPath& folder, const DVFileSystem::DVPath& candidate);

// Whether the local path text is the folder or lies below it, element by element and ignoring case
// as the system's disks compare names ("IMAP-1234" does not hold "IMAP-12345\x"). On true,
// remainder holds the candidate's own elements below the folder, joined by backslashes.
bool IsLocalPathWithinFolder(const std::u16string& folder, const std::u16string& candidate,
                             std::u16string& remainder);

// A store's storage locations against the list that replaces them, matched by location id: the
// pairs (current, replacement) kept, the new ones and, in id order, the current ones not listed.
struct StoreLocationChanges {
    using Location = std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>;
    std::vector<std::pair<Location, Location>> kept;
    std::vector<Location> added;
    std::vector<Location> removed;
};

// Fills the changes; false when a kept location would move into its own folder.
bool CompareStoreLocations(const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>>& current,
                           const std::vector<StoreLocationChanges::Location>& replacements,
                           StoreLocationChanges& changes);

}  // namespace VMRAppCommon
