// Where the archive files of a store lie: one category folder per item type, split into
// sub-folders named after the digit pairs of the archive id, so that no folder holds more than
// 256 archive files and 256 sub-folders. Relative paths are texts of components joined by "/",
// below the data path of a storage location.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/StorageLocation.h"
#include "streams/fs/DVPath.h"

namespace ArchivedStorage {

// "Folders", "Mails", "Contacts", "Calenders", "Notes"; empty for any other type.
std::string GetItemTypeFolderName(int itemType);

// The location's data path joined with each component of a relative path.
DVFileSystem::DVPath CombineRelative(const DVFileSystem::DVPath& base, const std::string& relative);

class StoreHelper {
public:
    // Lower-case hexadecimal in whole digit pairs: 0 is "00", 256 is "0100".
    static std::string ArchiveIdToHex(uint64_t archiveId);
    static std::string MakeArchivePath(int itemType, uint8_t depth, uint64_t archiveId);
    // Descends the folders found on disk; the category path alone when the category is missing.
    static std::string FindArchivePath(const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location,
                                       const std::string& base, uint64_t archiveId);
    // 1 present with the expected kind, 0 absent or of the other kind, else the failing status.
    static int CheckFileExists(const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location,
                               const std::string& relative, bool expectFolder);
    // Moves the category folder's content one level down into "00"; on failure the folder is left
    // as it was.
    static bool SplitHeirarchy(const DVFileSystem::DVPath& category);
    static bool SplitHeirarchyForType(const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location,
                                      int itemType);
    // The largest archive id and the depth of the tree on disk; false when a scan failed (the
    // outputs are then untouched).
    static bool FindLastArchive(const DVFileSystem::DVPath& category, uint64_t* lastArchive, int* levels);
    // The ids whose files lie in the sub-folder (components below the category folder).
    static bool ArchiveIdRange(uint8_t depth, const std::string& subPath, uint64_t& lowest, uint64_t& highest);
};

}  // namespace ArchivedStorage
