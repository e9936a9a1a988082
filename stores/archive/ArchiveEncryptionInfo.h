// The copy of the root folder archive's header and encryption details that a store keeps in its
// side database ('ENCRYPTION_INFO'), so that an opening can check the store key without reading
// the archive: 56 header bytes then 352 detail bytes, as standard Base64 text.
#pragma once

#include <cstddef>
#include <string>

#include "stores/archive/ArchiveFormat.h"

namespace ArchivedStorage {

constexpr size_t kEncryptionInfoLength = 408;

// The details count only when the header says the archive is encrypted; otherwise the detail part
// is zero apart from its prefix.
std::string MakeEncryptionInfo(const ArchiveHeader& header, const EncryptionDetails& details);

// False unless the text decodes to exactly 408 bytes whose header block is intact and, for an
// encrypted archive, whose detail block is intact too.
bool ReadEncryptionInfo(const std::string& text, ArchiveHeader& header, EncryptionDetails& details);

}  // namespace ArchivedStorage
