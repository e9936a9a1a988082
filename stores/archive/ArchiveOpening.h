// Opening one archive file of a storage location, shared through the open-archive registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/StorageLocation.h"
#include "stores/archive/Archive.h"

namespace ArchivedStorage {

using WrappedStoreKey = std::shared_ptr<std::vector<uint8_t>>;

// The archive id is read from the file name (0 when it is not hexadecimal).
std::shared_ptr<Archive> OpenArchiveFile(const UUIDBytes& collectionId,
                                         const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location,
                                         const std::string& relative, uint16_t itemType, DVAESKey storeKey,
                                         WrappedStoreKey wrappedStoreKey, bool writable);

// Null for an unreadable file, for a missing or empty file opened read-only (which creates
// nothing) and when the archive cannot be read. A read-only open never writes to the file.
std::shared_ptr<Archive> ConstructArchive(const UUIDBytes& collectionId,
                                          const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location,
                                          const std::string& relative, uint32_t archiveId, uint16_t itemType,
                                          DVAESKey storeKey, WrappedStoreKey wrappedStoreKey, bool writable);

// The registry key: data path, "tmp" for a cache location's path, category folder, file name.
DVFileSystem::DVPath ArchiveRegistryKey(const DVFileSystem::DVPath& dataPath, const std::string& relative);

}  // namespace ArchivedStorage
