// Small pieces shared by the journal writer and its import: entry names, record starts and the
// reading of one entry.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>

namespace DraveneMIMEEngineCommon {

// An entry is read whole only up to this size; a larger one counts as unreadable (a record is
// a few kilobytes, the largest a message's text).
inline constexpr uint64_t kMetaEntryReadLimit = 64ull << 20;

// The number of an entry named "<n>.xml"; raises the conversion error for any other name.
int64_t MetaEntryNumber(const std::string& name);
// Whether the text begins with the start, ignoring case.
bool MetaTextStartsWith(const std::string& text, const char* start);
// Reads the entry whole in pieces of the given size; false when it cannot be read or is too large.
bool ReadMetaZipEntry(zip_t* archive, zip_uint64_t index, size_t piece, std::string& text);

// The fields of an item record that the journal uses: the attributes of its element.
struct MetaRecordKeys {
    int64_t rowId = 0;
    int64_t folderId = 0;
    std::string sourceId;
    std::string backupId;
};
MetaRecordKeys ReadMetaRecordKeys(const std::string& text);

// The record kinds in the order the journal tries them: asset type, record start, detail table.
struct MetaRecordKind {
    int assetType;
    const char* start;
    const char* table;
    uint16_t archiveItemType;
};
inline constexpr MetaRecordKind kMetaRecordKinds[] = {
    {2, "<Email", "MessageDetailsV1", 101},
    {3, "<Contact", "ContactDetailsV1", 102},
    {4, "<Calendar", "CalendarDetailsV1", 103},
};

}  // namespace DraveneMIMEEngineCommon
