// Item addresses and identifiers read back from their 36-character text form.
#pragma once

#include <cstdint>
#include <string>

#include "stores/archive/ArchiveFormat.h"

namespace ArchivedStorage {

// The address every top-level folder record names as its parent.
constexpr ArchiveItemAddress kRootFolderAddress {FolderRecord, ContentItem, 0, 0};

// 8-4-4-4-12 hexadecimal digits (either case), consumed completely; the bytes in memory order.
// False, with the output untouched, for anything else.
bool ParseUUIDText(const std::string& text, uint8_t* bytes);
bool ParseAddressText(const std::string& text, ArchiveItemAddress& address);
// The UUID that names a folder of archives: a UUID text other than the nil UUID.
bool ParseArchiveFolderName(const std::string& name, uint8_t* bytes);

// Orders addresses by their 16 bytes.
struct AddressBytesLess {
    bool operator()(const ArchiveItemAddress& a, const ArchiveItemAddress& b) const;
};

}  // namespace ArchivedStorage
